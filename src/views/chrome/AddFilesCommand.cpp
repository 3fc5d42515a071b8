#include "views/chrome/AddFilesCommand.h"

#include "import/FileImportLoading.h"

#include <QFileDialog>
#include <QMimeDatabase>
#include <QSet>

#include <algorithm>

namespace quorvane {

std::optional<QList<QUrl>> DialogFileChooser::chooseFiles(QWidget* parent, const QStringList& nameFilters)
{
    std::unique_ptr<QFileDialog> dialog(makeDialog(parent, nameFilters));
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog->selectedUrls();
}

QFileDialog* DialogFileChooser::makeDialog(QWidget* parent, const QStringList& nameFilters)
{
    auto* dialog = new QFileDialog(parent);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilters(nameFilters);
    if (!nameFilters.isEmpty())
        dialog->selectNameFilter(nameFilters.first());
    return dialog;
}

AddFilesCommand::AddFilesCommand(FileChooser& chooser, Importer importer)
    : m_chooser(chooser), m_importer(std::move(importer))
{
}

bool AddFilesCommand::run(QWidget* parent, bool includeTextTypes)
{
    const std::optional<QList<QUrl>> chosen = m_chooser.chooseFiles(parent, nameFilters(includeTextTypes));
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
    // Media by the import's own table: the system's MIME database lacks some
    // of them (WebM here and there) and lists others the import refuses.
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
    return {QStringLiteral("Supported files (%1)").arg(patterns.join(QLatin1Char(' '))), allFilesFilter()};
}

} // namespace quorvane
