#pragma once

#include <functional>
#include <memory>

namespace quorvane {

class QorCard;

// Board operations the shell's keys, menus and tray call but other layers
// carry out (board files, the clipboard, new notes). An empty entry is not
// built yet: the caller says so in the log.
struct BoardCommands {
    std::function<void()> createNew;
    std::function<void()> createNewNote;
    std::function<void()> open;
    std::function<void()> saveData;
    std::function<void()> saveAsData;
    std::function<void()> pasteFromClipboard;
    std::function<void(const std::shared_ptr<QorCard>&)> copyCard;
    // Screen capture's toolbar (a second call closes it) and the colour picker.
    std::function<void()> startCapture;
    std::function<void()> startPickColor;
};

} // namespace quorvane
