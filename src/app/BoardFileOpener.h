#pragma once

#include <QString>

namespace quorvane {

// Opens a board file (.qor) in place of the current board: the open path of
// the board files. Given by the application a board file was passed to (a
// double click in the file manager, `quorvane FILE.qor`, a second start).
class BoardFileOpener {
public:
    virtual ~BoardFileOpener() = default;
    virtual void openBoardFile(const QString& path) = 0;
};

} // namespace quorvane
