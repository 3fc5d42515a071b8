/*
 * Runs the save dialog without blocking and passes its outcome to a callback. chooseSaveFile
 * cancels a dialog still open, then sets up a new one with folder, filters, default suffix and
 * proposed name before opening it. The finished signal leads to the single reply: an absolute
 * path, or nullopt when no file was chosen. Between calls the object keeps the last folder used
 * and a guarded pointer to the dialog, which deletes itself on close.
 */
#include "views/menus/SaveFileDialogChooser.h"

#include "views/chrome/FileDialogCompletion.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace quorvane {

namespace {

// Takes the patterns from the first pair of parentheses: "Image (*.png *.jpg)" gives "*.png" and
// "*.jpg". A filter without parentheses is read as a bare pattern list.
QStringList filterPatterns(const QString& nameFilter)
{
    static const QRegularExpression inParentheses(QStringLiteral("\\(([^)]*)\\)"));
    const QRegularExpressionMatch match = inParentheses.match(nameFilter);
    const QString list = match.hasMatch() ? match.captured(1) : nameFilter;
    return list.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

SaveFileDialogChooser::SaveFileDialogChooser(std::function<QWidget*()> parent) : m_parent(std::move(parent)) {}

SaveFileDialogChooser::~SaveFileDialogChooser()
{
    delete m_dialog.data();
}

QString SaveFileDialogChooser::firstExtension(const QString& nameFilter)
{
    for (const QString& pattern : filterPatterns(nameFilter)) {
        // Skips patterns that name no definite extension: "*" lacks the dot, and "*.*" has a
        // second star at index 2. "*.png" passes and yields "png".
        if (pattern.startsWith(QLatin1String("*.")) && pattern.size() > 2 && pattern.indexOf(QLatin1Char('*'), 1) < 0)
            return pattern.mid(2);
    }
    return {};
}

// Compares only the part after the last dot, ignoring case, so "card.PNG" finds the filter with
// "*.png". With no filters at all the result is an empty string.
QString SaveFileDialogChooser::filterForName(const QStringList& nameFilters, const QString& name)
{
    const QString suffix = QFileInfo(name).suffix();
    if (!suffix.isEmpty()) {
        for (const QString& filter : nameFilters) {
            for (const QString& pattern : filterPatterns(filter)) {
                if (pattern.compare(QLatin1String("*.") + suffix, Qt::CaseInsensitive) == 0)
                    return filter;
            }
        }
    }
    return nameFilters.value(0);
}

void SaveFileDialogChooser::chooseSaveFile(const SaveFileRequest& request,
                                           std::function<void(std::optional<QString> path)> done)
{
    // One save at a time: a second request ends the first as cancelled.
    if (m_dialog)
        m_dialog->reject();

    // The parent is asked for at each request, so the dialog belongs to the window that is current
    // then.
    auto* dialog = new QFileDialog(m_parent ? m_parent() : nullptr, QStringLiteral("Save Card"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The remembered folder is checked again each time, since it may have been removed or
    // unmounted. Documents comes next, then the home folder.
    if (m_lastFolder.isEmpty() || !QFileInfo(m_lastFolder).isDir()) {
        m_lastFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (m_lastFolder.isEmpty() || !QFileInfo(m_lastFolder).isDir())
            m_lastFolder = QDir::homePath();
    }
    dialog->setDirectory(m_lastFolder);
    if (!request.nameFilters.isEmpty()) {
        dialog->setNameFilters(request.nameFilters);
        const QString filter = filterForName(request.nameFilters, request.proposedName);
        dialog->selectNameFilter(filter);
        dialog->setDefaultSuffix(firstExtension(filter));
        // The default suffix does not follow the filter by itself; without this a name typed after
        // switching filters would get the old extension.
        QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
                         [dialog](const QString& chosen) { dialog->setDefaultSuffix(firstExtension(chosen)); });
    }
    dialog->selectFile(request.proposedName);

    // Exactly one answer, whether the dialog is accepted, cancelled or closed.
    auto answer = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(done));
    closeCompletionListWhenFinished(*dialog);
    QObject::connect(dialog, &QDialog::finished, dialog, [this, dialog, answer](int result) {
        // The callback is moved out before it is called, so another finished signal finds it empty
        // and returns.
        auto reply = std::exchange(*answer, {});
        if (!reply)
            return;
        // The typed name with the default suffix added where it had none.
        const QString path = result == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
        if (path.isEmpty()) {
            reply(std::nullopt);
            return;
        }
        const QFileInfo chosen(path);
        // Only an accepted path moves the remembered folder: "/a/b/card.png" makes it "/a/b". It
        // is stored before the reply, so a new request made from the callback already starts
        // there.
        m_lastFolder = chosen.absolutePath();
        reply(chosen.absoluteFilePath());
    });
    m_dialog = dialog;
    dialog->open();
    // The windows it blocks may still be given the keys by a click on them:
    // the dialog comes forward and takes them back, as the person meant.
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, dialog, [dialog](QWindow* focus) {
        QWindow* own = dialog->windowHandle();
        if (!focus || !own || focus == own || !dialog->isVisible())
            return;
        // Only windows above the dialog in its transient chain count; focus going to an unrelated
        // window of the application is left alone.
        for (QWindow* blocked = own->transientParent(); blocked; blocked = blocked->transientParent()) {
            if (blocked != focus)
                continue;
            // Runs after the current focus change has been delivered. The dialog may close before
            // then, hence the second visibility check; if it is deleted, the timer's call is
            // dropped.
            QTimer::singleShot(0, dialog, [dialog] {
                if (!dialog->isVisible())
                    return;
                dialog->raise();
                dialog->activateWindow();
            });
            return;
        }
    });
}

} // namespace quorvane
