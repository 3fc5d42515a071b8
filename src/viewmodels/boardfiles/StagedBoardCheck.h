#pragma once

#include "platform/Result.h"

#include <QString>
#include <QStringList>

namespace quorvane {

// Checks an unpacked board file before it may replace the live board, on the
// staged copy only (runs on a worker): the store must be ours and readable
// by this version (it is upgraded in place), pass `quick_check` and have the
// board's tables. A board is damaged when a card names a managed media file
// the file does not hold; managed paths written on another machine are
// rebased onto the live media folder by file name. With `removeLegacyPalettes`
// the palette cards of an old board file are deleted.
namespace StagedBoardCheck {

struct Outcome {
    int rebasedPaths = 0;
    int removedPaletteCards = 0;
};

Result<Outcome> check(const QString& stagedStore, const QString& stagedMediaFolder, const QString& liveMediaFolder,
                      bool removeLegacyPalettes);

} // namespace StagedBoardCheck

} // namespace quorvane
