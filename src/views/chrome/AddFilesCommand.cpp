#include "views/chrome/AddFilesCommand.h"

#include "import/FileImportLoading.h"
#include "views/chrome/FileDialogCompletion.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace quorvane {

namespace {

// Raises the dialog over any other window of ours that is shown while it is
// up: the toolbar islands are kept on top too, and one that a passing
// pointer brings up would otherwise be stacked over the dialog's rows. The
// dialog's own popups and a modal window (an alert) stay over it.
class KeepInFront final : public QObject {
public:
    explicit KeepInFront(QWidget& dialog) : QObject(&dialog), m_dialog(dialog)
    {
        qApp->installEventFilter(this);
    }

private:
    bool covers(const QWidget& window) const
    {
        if (&window == &m_dialog || window.isModal() || window.windowType() == Qt::Popup
            || window.windowType() == Qt::ToolTip)
            return false;
        for (const QWidget* up = window.parentWidget(); up; up = up->parentWidget()) {
            if (up == &m_dialog)
                return false;
        }
        return true;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && m_dialog.isVisible()) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->isWindow() && covers(*widget)) {
                // After the other window is mapped, or it lands on top again.
                QPointer<QWidget> dialog(&m_dialog);
                QTimer::singleShot(0, &m_dialog, [dialog] {
                    if (dialog && dialog->isVisible())
                        dialog->raise();
                });
            }
        }
        return false;
    }

private:
    QWidget& m_dialog;
};

} // namespace

std::optional<QList<QUrl>> DialogFileChooser::chooseFiles(QWidget* parent, const QStringList& nameFilters)
{
    std::unique_ptr<QFileDialog> dialog(makeDialog(parent, nameFilters));
    const int result = dialog->exec();
    closeCompletionList(*dialog);
    if (result != QDialog::Accepted)
        return std::nullopt;
    if (auto typed = typedNames(*dialog))
        return typed;
    return dialog->selectedUrls();
}

std::optional<QList<QUrl>> DialogFileChooser::typedNames(const QFileDialog& dialog)
{
    // Several names are typed quoted ("a.txt" "/elsewhere/b.png"). The
    // dialog answers with the files its list has selected while they were
    // typed, which can lose some of them: the names typed are what was chosen.
    const auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit || !edit->text().contains(QLatin1Char('"')))
        return std::nullopt;
    const QStringList parts = edit->text().split(QLatin1Char('"'));
    const QDir folder = dialog.directory();
    QList<QUrl> urls;
    for (qsizetype i = 1; i < parts.size(); i += 2) {
        QString name = parts.at(i);
        if (name.isEmpty())
            continue;
        if (name == QLatin1String("~") || name.startsWith(QLatin1String("~/")))
            name = QDir::homePath() + name.mid(1);
        const QString path = QDir::cleanPath(QDir::isAbsolutePath(name) ? name : folder.filePath(name));
        // A name that is no file: the dialog's own answer stands.
        if (!QFileInfo(path).isFile())
            return std::nullopt;
        const QUrl url = QUrl::fromLocalFile(path);
        if (!urls.contains(url))
            urls << url;
    }
    if (urls.isEmpty())
        return std::nullopt;
    return urls;
}

QFileDialog* DialogFileChooser::makeDialog(QWidget* parent, const QStringList& nameFilters)
{
    auto* dialog = new QFileDialog(parent);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilters(nameFilters);
    if (!nameFilters.isEmpty())
        dialog->selectNameFilter(nameFilters.first());
    // Application-modal and in front of every window of ours while it is up.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    new KeepInFront(*dialog);
    return dialog;
}

AddFilesCommand::AddFilesCommand(FileChooser& chooser, Importer importer)
    : m_chooser(chooser), m_importer(std::move(importer))
{
}

bool AddFilesCommand::run(QWidget* parent, bool includeTextTypes)
{
    const QStringList filters = nameFilters(includeTextTypes);
    std::optional<QList<QUrl>> chosen = m_chooser.chooseFiles(parent, filters);
    if (chosen && !includeTextTypes) {
        // Without text types the dialog lists no other file, but a name typed
        // into it is taken as it is: what the filter leaves out stays out.
        const QStringList patterns = patternsOf(filters.first());
        chosen->removeIf([&patterns](const QUrl& url) { return !QDir::match(patterns, url.fileName()); });
    }
    if (!chosen || chosen->isEmpty())
        return false;
    if (m_importer)
        m_importer(*chosen);
    return true;
}

QString AddFilesCommand::allFilesFilter()
{
    return QStringLiteral("All files (*)");
}

QStringList AddFilesCommand::nameFilters(bool includeTextTypes)
{
    QStringList patterns;
    QSet<QString> seen;
    auto add = [&](const QStringList& globs) {
        for (const QString& glob : globs) {
            // A filter is a space-separated list: a pattern with a space
            // (or none at all) cannot be written into it.
            if (glob.isEmpty() || glob.contains(QLatin1Char(' ')) || seen.contains(glob))
                continue;
            seen.insert(glob);
            patterns << glob;
        }
    };
    const auto globsOf = [](const QStringList& extensions) {
        QStringList globs;
        for (const QString& extension : extensions)
            globs << QStringLiteral("*.") + extension;
        return globs;
    };
    // Media by the import's own lists: every extension of each picture and
    // video type it takes, so the dialog shows no file the import would take
    // and none it would refuse.
    add(globsOf(FileImportLoading::supportedImageFileExtensions()));
    add(globsOf(FileImportLoading::supportedVideoFileExtensions()));
    if (includeTextTypes) {
        add(globsOf(FileImportLoading::supportedTextFileExtensions()));
        // Any file that reads as text is taken, so every kind of plain text
        // the database knows is listed too (CSV, logs, …).
        QMimeDatabase database;
        const QString plainText = QStringLiteral("text/plain");
        QList<QMimeType> derived{database.mimeTypeForName(plainText)};
        for (const QMimeType& other : database.allMimeTypes()) {
            if (other.name() != plainText && other.inherits(plainText))
                derived << other;
        }
        std::sort(derived.begin() + 1, derived.end(),
                  [](const QMimeType& a, const QMimeType& b) { return a.name() < b.name(); });
        for (const QMimeType& type : std::as_const(derived))
            add(type.globPatterns());
    }
    const QString supported = QStringLiteral("Supported files (%1)").arg(patterns.join(QLatin1Char(' ')));
    // Any file may be tried where text is taken, since any file that reads as
    // text is; pictures and videos alone offer nothing else.
    if (!includeTextTypes)
        return {supported};
    return {supported, allFilesFilter()};
}

QStringList AddFilesCommand::patternsOf(const QString& filter)
{
    const qsizetype open = filter.indexOf(QLatin1Char('('));
    const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close <= open)
        return {};
    return filter.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace quorvane
