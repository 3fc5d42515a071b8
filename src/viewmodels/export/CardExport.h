#pragma once

#include "models/CardType.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QMimeData>
#include <QString>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace quorvane {

class QorCard;

// One card as a file: its export name and extension, the writer, the
// temporary export used by copies and drags, and the drag item itself.
// Snapshots are taken on the main thread; everything that takes a snapshot
// touches only files and may run on a worker.
namespace CardExport {

// The card fields the writer needs, copied so that a file written later
// reflects the card as it was when the export was asked for.
struct Snapshot {
    QUuid id;
    CardType type = CardType::text; // an unknown kind text reads as text
    QByteArray content;
    QDateTime createdAt;
    std::optional<QString> sourceFileName;
    std::optional<QString> sourceFilePath;
    std::optional<QString> stringContent;
};

Snapshot snapshot(const QorCard& card);

// Extension without the dot, sniffed from the stored bytes where the kind
// allows; empty for a group card.
QString fileExtension(const Snapshot& card);

// The name the card is exported and proposed under: its source file name
// made safe, or a generated one ("quorvane_image_20240131_120000_ABCD.png").
// The time is formatted in `zone`.
QString fileName(const Snapshot& card, const QTimeZone& zone = QTimeZone::systemTimeZone());
QString generatedFileName(const Snapshot& card, const QTimeZone& zone = QTimeZone::systemTimeZone());

// A name that stays one entry of its folder: the last path component, with
// NUL and control characters replaced by '_', `fallback` for an empty name,
// "." or "..", and at most 255 UTF-8 bytes, keeping the extension.
QString sanitizedFileName(const QString& name, const QString& fallback);

// Writes the card to `destination` (absolute) through a temporary file
// renamed over it, so a failure never destroys what was there. A source
// file that already is the destination counts as written. Fails with
// "Group cards cannot be exported as files" and, for a text or comment card
// without text, "Cannot extract text content".
Result<void> writeFile(const Snapshot& card, const QString& destination);

// Writes the card into its own folder of the private temporary folder,
// <temp>/export/<CARD-UUID>/<name>: two cards with one name give two files,
// one card exported twice overwrites its own file. Logs "Failed to export
// card to temp file: ..." on failure.
Result<QString> exportToTempFile(const Snapshot& card);

// Exports on a worker and hands `done` one entry per card, in order (none
// where that card failed), through a queued call on `receiver`'s thread;
// nothing is delivered once the receiver is gone.
void exportToTempFilesInBackground(std::vector<Snapshot> cards, QObject* receiver,
                                   std::function<void(std::vector<std::optional<QString>>)> done);

// Writes what "Save As" of one card saves: a text card's text as UTF-8
// (none is "Cannot extract text content"), an image or video card's media
// file or stored bytes, any other card its stored bytes unchanged (a group
// card: an empty file). Atomic as `writeFile`; an image card whose write
// fails is written once more as PNG decoded from its stored bytes.
Result<void> saveContent(const Snapshot& card, const QString& destination);

// The save dialog's name filters for the card's kind.
QStringList saveNameFilters(CardType type);

} // namespace CardExport

} // namespace quorvane
