#pragma once

#include "platform/Result.h"

#include <QSet>
#include <QString>

namespace quorvane {

// The file names of the media that the cards of a store name (their file and
// the original it was made from), read on the calling thread through a
// read-only connection. Names only, wherever a path points: a board opened
// from another machine's file names the same files under another folder.
namespace CardMediaNames {

struct Named {
    QSet<QString> fileNames;
    qint64 cards = 0;
};

Result<Named> read(const QString& storePath);

} // namespace CardMediaNames

} // namespace quorvane
