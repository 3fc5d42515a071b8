#!/usr/bin/env bash
# Installs every Debian package the build, the application, the tests and the
# benchmarks need, skipping what is already there, then the pinned npm package.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  # build
  qt6-base-dev qt6-webengine-dev qt6-multimedia-dev qt6-svg-dev qt6-declarative-dev
  qt6-image-formats-plugins libsqlite3-dev libzip-dev zlib1g-dev zipcmp zipmerge ziptool
  libcmark-gfm-dev libcmark-gfm-extensions-dev libexiv2-dev libavformat-dev
  libavcodec-dev libswscale-dev libavutil-dev libcanberra-dev libsodium-dev
  libheif-dev libpng-dev libtiff-dev libwebp-dev libx11-dev libxcb1-dev libxcb-shape0-dev libxcb-xfixes0-dev libxcb-xinput-dev libxcb-xtest0-dev libxcb-shm0-dev libxcb-composite0-dev libxcb-render0-dev libgtest-dev libgmock-dev libbenchmark-dev
  pkg-config cmake ninja-build g++ lld sqlite3 ccache libglib2.0-dev
  # run time
  gstreamer1.0-plugins-good gstreamer1.0-libav sound-theme-freedesktop
  libqt6svg6 qt6-qpa-plugins
  # the preview's page link opens the browser through xdg-open
  xdg-utils
  # tests, tools and benchmarks
  xvfb xauth xdotool x11-apps imagemagick ffmpeg exiv2 openbox trayer zip unzip
  libvips-tools python3 libimage-exiftool-perl webp libheif-examples
  x11-utils dbus-daemon desktop-file-utils shared-mime-info libxml2-utils
  x11-xserver-utils xcompmgr
  # the X11 clipboard peer of the copy and paste tests
  xclip
  # a real X server with two monitors for the two-screen window and capture tests
  xserver-xorg-core xserver-xorg-video-dummy
  # comment widths are measured against an installed family
  fonts-dejavu-core
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Node.js may come from elsewhere than Debian (with its own npm): only ask for
# Debian's packages when the commands are missing.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ ! -f node_modules/@highlightjs/cdn-assets/highlight.min.js ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
