#pragma once

#include <QString>

namespace quorvane {

// A media file some undo or redo step could still bring a card back with, by
// file name: while any hold on a name lives, a removed card's file of that
// name stays on disk. A history entry that re-creates cards from snapshots
// carries one per file, so a name is held exactly as long as that entry lives.
class MediaFileHold {
public:
    MediaFileHold() = default;
    explicit MediaFileHold(QString fileName);
    MediaFileHold(const MediaFileHold& other);
    MediaFileHold& operator=(const MediaFileHold& other);
    ~MediaFileHold();

    static bool isHeld(const QString& fileName);

private:
    static void take(const QString& fileName);
    static void release(const QString& fileName);

    QString m_name;
};

} // namespace quorvane
