#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quorvane {

// What a save dialog is opened with: the proposed file name and the name
// filters ("PNG image (*.png)") offered, in order.
struct SaveFileRequest {
    QString proposedName;
    QStringList nameFilters;
};

// Asks the user where to save. The application shows a non-blocking save
// dialog; tests answer at once. `done` receives the chosen absolute path, or
// none when the user cancelled; it runs on the main thread.
class SaveFileChooser {
public:
    virtual ~SaveFileChooser() = default;
    virtual void chooseSaveFile(const SaveFileRequest& request,
                                std::function<void(std::optional<QString> path)> done) = 0;
};

} // namespace quorvane
