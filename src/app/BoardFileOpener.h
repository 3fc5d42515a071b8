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

// Until board files can be opened: says so in the log and changes nothing.
class NotYetBoardFileOpener final : public BoardFileOpener {
public:
    void openBoardFile(const QString& path) override;
};

} // namespace quorvane
