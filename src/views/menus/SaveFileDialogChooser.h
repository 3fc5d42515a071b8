#pragma once

#include "viewmodels/export/SaveFileChooser.h"

#include <QFileDialog>
#include <QPointer>

#include <functional>

class QWidget;

namespace quorvane {

// Asks where to save a card's content with a non-blocking save dialog. The
// filter that matches the proposed name is selected first; a name typed
// without an extension gets the selected filter's first one. The dialog
// starts in the folder of the previous save.
class SaveFileDialogChooser final : public SaveFileChooser {
public:
    // `parent` gives the window the dialog belongs to; none: a free window.
    explicit SaveFileDialogChooser(std::function<QWidget*()> parent = {});
    ~SaveFileDialogChooser() override;

    void chooseSaveFile(const SaveFileRequest& request, std::function<void(std::optional<QString> path)> done) override;

    // The dialog shown now, if any (tests answer it).
    QFileDialog* openDialog() const { return m_dialog.data(); }
    QString lastFolder() const { return m_lastFolder; }

    // The first extension a name filter lists ("PNG image (*.png)" → "png").
    static QString firstExtension(const QString& nameFilter);
    // The filter whose patterns match the name, else the first one.
    static QString filterForName(const QStringList& nameFilters, const QString& name);

private:
    std::function<QWidget*()> m_parent;
    QPointer<QFileDialog> m_dialog;
    QString m_lastFolder;
};

} // namespace quorvane
