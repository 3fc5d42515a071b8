/*
 * Decides whether an unpacked board may go live, and adjusts the staged store on the way. The
 * file's header is tested before the store is opened, because opening can already change it. One
 * pass over the cards then drops palettes if asked, counts absent media and rebases managed paths.
 * The edits are saved only when no media is missing, and the store is checked again afterwards.
 */
#include "viewmodels/boardfiles/StagedBoardCheck.h"

#include "models/BoardSchema.h"
#include "models/QorCard.h"
#include "platform/archive/StoreSnapshot.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace quorvane::StagedBoardCheck {

namespace {

const QString kManagedFolderName = QStringLiteral(".Quorvane_SUPPORT");

// Only a store this application wrote is opened at all: an empty file or
// another program's database would otherwise become a new, empty board.
bool carriesBoardMark(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(100);
    // The length is given explicitly so that the terminating zero byte, part of the 16-byte
    // signature, is compared too.
    static const QByteArray magic("SQLite format 3\0", 16);
    // Requiring all 100 bytes also keeps the four-byte read at offset 68 inside the buffer.
    if (header.size() < 100 || !header.startsWith(magic))
        return false;
    const auto* bytes = reinterpret_cast<const uchar*>(header.constData()) + 68;
    return qFromBigEndian<quint32>(bytes) == BoardSchema::kApplicationID;
}

bool isManagedPath(const QString& path)
{
    // Only the immediate parent folder's name counts, so a path from any machine qualifies
    // wherever its support folder lay.
    const QString parent = QFileInfo(path).dir().dirName();
    return parent == kManagedFolderName;
}

} // namespace

Result<Outcome> check(const QString& stagedStore, const QString& stagedMediaFolder, const QString& liveMediaFolder,
                      bool removeLegacyPalettes)
{
    if (stagedStore.isEmpty() || !QFileInfo(stagedStore).isFile())
        return failure(QStringLiteral("The file holds no board."));
    if (!carriesBoardMark(stagedStore))
        return failure(QStringLiteral("The file does not hold a Quorvane board store."));
    if (auto checked = StoreSnapshot::quickCheck(stagedStore); !checked.ok())
        return checked.error();

    Outcome outcome;
    {
        // Lives only in this block, so the container is released before the final check reads the
        // file.
        auto opened = ModelContainer::open(stagedStore);
        if (!opened.ok())
            return opened.error();
        ModelContext& context = *opened.value()->mainContext();
        auto cards = context.fetch<QorCard>();
        if (!cards.ok())
            return failure(QStringLiteral("The board's cards cannot be read: %1").arg(cards.errorString()));

        const QDir media(stagedMediaFolder);
        int missing = 0;
        for (const auto& card : cards.value()) {
            // Comes before the media test, so a palette about to be removed cannot fail the board
            // over a missing file.
            if (removeLegacyPalettes && card->typeString() == QLatin1String("palette")) {
                context.remove(card);
                ++outcome.removedPaletteCards;
                continue;
            }
            const auto path = card->sourceFilePath();
            if (!path || path->isEmpty() || !isManagedPath(*path))
                continue;
            const QString fileName = QFileInfo(*path).fileName();
            const QFileInfo staged(media.filePath(fileName));
            // A symbolic link counts as missing even if its target exists, since the media must be
            // in the staged folder itself.
            if (!staged.isFile() || staged.isSymLink()) {
                ++missing;
                continue;
            }
            // Only the file name is kept: "/old/.Quorvane_SUPPORT/a.png" becomes "a.png" inside
            // the live folder. The staged folder proves the file exists, but the live one is where
            // it will be read.
            const QString rebased = QDir(liveMediaFolder).filePath(fileName);
            if (*path != rebased) {
                card->setSourceFilePath(rebased);
                ++outcome.rebasedPaths;
            }
        }
        // Reported after the loop so the message gives the full count, and before the save so the
        // edits above are not saved.
        if (missing > 0)
            return failure(QStringLiteral("%1 card(s) name media files that the board file does not hold.").arg(missing));
        if (auto saved = context.save(); !saved.ok())
            return failure(QStringLiteral("The board cannot be prepared: %1").arg(saved.errorString()));
    }
    // Once more after the upgrade and the edits above.
    if (auto checked = StoreSnapshot::quickCheck(stagedStore); !checked.ok())
        return checked.error();
    return outcome;
}

} // namespace quorvane::StagedBoardCheck
