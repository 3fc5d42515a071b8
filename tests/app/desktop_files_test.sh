#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the desktop
# integration: the entry validates and opens board files, the icon is an SVG,
# and the MIME database built from our XML maps *.qor to the board type.
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

entry="$prefix/share/applications/quorvane.desktop"
icon="$prefix/share/icons/hicolor/scalable/apps/quorvane.svg"
mime="$prefix/share/mime/packages/quorvane-board.xml"
for f in "$prefix/bin/quorvane" "$entry" "$icon" "$mime"; do
  [ -f "$f" ] || { echo "not installed: $f"; exit 1; }
done
desktop-file-validate "$entry"
grep -qx 'Exec=quorvane %f' "$entry" || { echo "the entry does not pass the file on"; exit 1; }
grep -qx 'MimeType=application/x-quorvane-board;' "$entry" || { echo "the entry does not name the board type"; exit 1; }
grep -q '<svg' "$icon" || { echo "the icon is not an SVG"; exit 1; }
xmllint --noout "$mime"
update-mime-database "$prefix/share/mime" >/dev/null 2>&1
grep -qx 'application/x-quorvane-board:\*.qor' "$prefix/share/mime/globs" || { echo "*.qor is not mapped"; exit 1; }
echo "1 passed, 0 failed"
