#include "views/chrome/AddFilesCommand.h"

#include <QFileDialog>
#include <QMimeDatabase>
#include <QSet>

#include <algorithm>

namespace quorvane {

namespace {

const QString plainTextType = QStringLiteral("text/plain");

bool databaseKnows(const QString& name)
{
    return QMimeDatabase().mimeTypeForName(name).isValid();
}

} // namespace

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

QList<QMimeType> AddFilesCommand::contentTypes(bool includeTextTypes, const TypeProbe& knows)
{
    const TypeProbe probe = knows ? knows : TypeProbe(databaseKnows);
    QMimeDatabase database;
    QList<QMimeType> result;
    auto append = [&](const QString& name) {
        const QMimeType type = database.mimeTypeForName(name);
        if (type.isValid())
            result << type;
    };
    for (const char* name : {"image/png", "image/jpeg", "image/tiff", "image/gif", "image/svg+xml", "image/webp",
                             "image/bmp", "video/quicktime", "video/mp4", "video/x-msvideo"})
        append(QString::fromLatin1(name));
    if (probe(QStringLiteral("image/avif")))
        append(QStringLiteral("image/avif"));
    if (includeTextTypes)
        append(plainTextType);
    if (probe(QStringLiteral("image/vnd.microsoft.icon")))
        append(QStringLiteral("image/vnd.microsoft.icon"));
    return result;
}

QString AddFilesCommand::allFilesFilter()
{
    return QStringLiteral("All files (*)");
}

QStringList AddFilesCommand::nameFilters(bool includeTextTypes, const TypeProbe& knows)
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
    for (const QMimeType& type : contentTypes(includeTextTypes, knows)) {
        add(type.globPatterns());
        if (type.name() == plainTextType) {
            // Source code, Markdown, CSV …: the database lists them as kinds of plain text.
            QList<QMimeType> derived;
            for (const QMimeType& other : QMimeDatabase().allMimeTypes()) {
                if (other.name() != plainTextType && other.inherits(plainTextType))
                    derived << other;
            }
            std::sort(derived.begin(), derived.end(),
                      [](const QMimeType& a, const QMimeType& b) { return a.name() < b.name(); });
            for (const QMimeType& other : std::as_const(derived))
                add(other.globPatterns());
        }
    }
    return {QStringLiteral("Supported files (%1)").arg(patterns.join(QLatin1Char(' '))), allFilesFilter()};
}

} // namespace quorvane
