#pragma once

#include "viewmodels/services/ManagedMediaService.h"
#include "viewmodels/services/MediaCacheServices.h"
#include "viewmodels/services/SoundEffects.h"
#include "viewmodels/services/WindowManagerService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvane::test {

// A window manager that holds a search text and a preview card, and counts
// what the board asked of it.
class RecordingWindowManager final : public WindowManagerService {
public:
    const void* notificationSender() const override { return this; }

    QString sidebarSearchQuery() const override { return searchQuery; }
    void resetSidebarSearch(bool notify) override
    {
        searchQuery.clear();
        // The flag is kept in call order, so a test can tell a silent reset from a notifying one
        // as well as count them.
        searchResets.push_back(notify);
    }

    std::optional<QUuid> currentPreviewCardID() const override { return previewCardID; }
    void closePreview() override
    {
        ++closePreviewCalls;
        // The hook runs before the card is cleared, so it still sees the open preview. It may also
        // change closesPreview, which is read only after it returns.
        if (onClosePreview)
            onClosePreview();
        if (closesPreview)
            previewCardID.reset();
    }
    void discardPreview() override
    {
        // Unlike closePreview, this ignores closesPreview and does not run the hook: discarding
        // cannot be cancelled.
        ++discardPreviewCalls;
        previewCardID.reset();
    }
    void closeAllPerCardSmartViews() override { ++closeAllPerCardCalls; }
    void closePerCardSmartView(const QUuid& cardID) override { closedPerCardViews.push_back(cardID); }
    void showTextZoomIndicator(const QUuid& cardID, double scale) override
    {
        zoomIndicators.push_back({cardID, scale});
    }
    void showSaveProgress() override { ++showProgressCalls; }
    void hideSaveProgress() override { ++hideProgressCalls; }
    void saveWindowState() override { ++saveWindowStateCalls; }
    bool usesDarkPanelTheme() const override { return darkTheme; }

    struct ZoomIndicator {
        QUuid cardID;
        double scale;
    };

    QString searchQuery;
    std::optional<QUuid> previewCardID;
    bool closesPreview = true; // false: the user cancels the "Save Changes?" question
    bool darkTheme = false;
    std::function<void()> onClosePreview;
    std::vector<bool> searchResets;
    std::vector<ZoomIndicator> zoomIndicators;
    int closePreviewCalls = 0;
    int discardPreviewCalls = 0;
    std::vector<QUuid> closedPerCardViews;
    int closeAllPerCardCalls = 0;
    int showProgressCalls = 0;
    int hideProgressCalls = 0;
    int saveWindowStateCalls = 0;
};

class RecordingThumbnailCache final : public ThumbnailCacheService {
public:
    void flushPendingDeletes(const QSet<QUuid>& existingIDs) override
    {
        // The IDs are stored as passed and not compared with the pending ones, which are dropped
        // whatever the set holds.
        flushes.push_back(existingIDs);
        pending.clear();
    }
    // A set union, so queuing the same ID twice before a flush leaves one entry.
    void queuePendingDeletes(const QSet<QUuid>& ids) override { pending.unite(ids); }
    std::vector<QSet<QUuid>> flushes;
    QSet<QUuid> pending;
};

class RecordingSoundEffects final : public SoundEffectsService {
public:
    void play(SoundEffect effect) override { played.push_back(effect); }
    std::vector<SoundEffect> played;
};

class RecordingTextPreviews final : public TextPreviewService {
public:
    // The shared pointer keeps a warmed card alive for as long as this recorder exists.
    void warmUpPreview(const std::shared_ptr<QorCard>& card) override { warmed.push_back(card); }
    std::vector<std::shared_ptr<QorCard>> warmed;
};

// A managed media folder in a test's own folder, counting what it wrote.
class FolderMediaService final : public ManagedMediaService {
public:
    QString baseFolder() const override { return folder; }
    Result<QString> storeMediaData(const QByteArray& data, const QString& extension, const QUuid& cardID) override
    {
        const QString trimmed = extension.trimmed();
        // A slash or two dots could lead the path out of the folder. The refusal comes before
        // anything is created, so neither the disk nor the written list changes.
        if (trimmed.contains(u'/') || trimmed.contains(QStringLiteral("..")))
            return failure(QStringLiteral("the file extension is not allowed"));
        QDir().mkpath(folder);
        // The name depends only on the card ID, so storing again for the same card and extension
        // replaces the earlier file. An extension of " png " gives the upper-case ID followed by
        // .png, and an empty one the bare ID.
        const QString name = cardID.toString(QUuid::WithoutBraces).toUpper();
        const QString path = QDir(folder).filePath(trimmed.isEmpty() ? name : name + u'.' + trimmed);
        QSaveFile file(path);
        // QSaveFile writes to a temporary file and puts it in place on commit, so a failed or
        // short write leaves an existing file as it was. The path is recorded only after the
        // commit.
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
            return failure(QStringLiteral("could not write %1").arg(path));
        written.push_back(path);
        return path;
    }
    void removeMediaFile(const QString& path) override
    {
        // Only a file lying directly in the folder is deleted; one in a subfolder or elsewhere
        // stays on disk. The request is recorded in both cases, so the removed list shows what was
        // asked, not what was deleted.
        if (QFileInfo(path).absolutePath() == QFileInfo(folder).absoluteFilePath())
            QFile::remove(path);
        removed.push_back(path);
    }
    QString folder;
    std::vector<QString> written;
    std::vector<QString> removed;
};

} // namespace quorvane::test
