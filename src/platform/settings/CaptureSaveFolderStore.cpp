/*
 * Remembers which folder captures go to and checks whether a folder can take them. Loading,
 * persisting and resolving a bookmark each build a short-lived FolderLocationStore over the same
 * pair of settings keys, so the class itself holds just a pointer to the Defaults object, which
 * must outlive it. The check stands apart: it reads no settings and is not run by load or persist
 * here, so a caller that wants a checked folder calls it itself.
 */
#include "platform/settings/CaptureSaveFolderStore.h"

#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/settings/FolderLocationStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

namespace quorvane {
namespace {

FolderLocationStore captureFolderLocation(Defaults& defaults)
{
    return FolderLocationStore(defaults, {SettingsKeys::captureSaveFolder, SettingsKeys::captureSaveFolderBookmark,
                                          QStringLiteral("restore save folder bookmark")});
}

} // namespace

CaptureSaveFolderStore::CaptureSaveFolderStore(Defaults& defaults) : m_defaults(&defaults) {}

std::optional<QString> CaptureSaveFolderStore::loadPersistedSaveFolderURL() const
{
    return captureFolderLocation(*m_defaults).load();
}

void CaptureSaveFolderStore::persistSaveFolderURL(const QString& folder) const
{
    captureFolderLocation(*m_defaults).persist(folder);
}

Result<QString> CaptureSaveFolderStore::resolveBookmarkURL(const QByteArray& bookmark, bool refreshIfStale) const
{
    return captureFolderLocation(*m_defaults).resolveBookmark(bookmark, refreshIfStale);
}

std::optional<CaptureSaveFolderValidationIssue> CaptureSaveFolderStore::validate(const QString& folder,
                                                                                   bool requiresWritableProbe)
{
    // Standardise: "/tmp/../" and "//" are the root as well.
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    if (path == QLatin1String("/"))
        return CaptureSaveFolderValidationIssue::rootFolder;

    const QFileInfo info(path);
    if (!info.exists() || !info.isDir())
        return CaptureSaveFolderValidationIssue::notAFolder;
    if (!requiresWritableProbe)
        return std::nullopt;

    // A fresh UUID in the name keeps the probe from replacing a file of the user's or clashing
    // with another probe running at the same time.
    const QString probe = QDir(path).filePath(QStringLiteral(".quorvane_capture_probe_")
                                              + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    QSaveFile file(probe);
    const QByteArray bytes("probe");
    // QSaveFile writes a temporary file and renames it on commit, so success shows that the folder
    // allows both.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!written)
        return CaptureSaveFolderValidationIssue::notWritable;
    QFile::remove(probe); // a probe left behind is harmless
    return std::nullopt;
}

} // namespace quorvane
