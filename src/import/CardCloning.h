#pragma once

#include "models/CardType.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvane {

class CanvasLayoutTools;
class SoundEffectsService;
class ModalAlertRunner;
class QorCard;
class QuorvaneViewModel;

// Duplicate and clone: independent copies of cards with new identifiers,
// their own media files, the same settings, moved to a canvas point or
// placed beside the canvas content. A clone never shares a managed media
// file with its source (removing one would delete the other's media), and an
// animated image keeps its stored bytes as they are.
class CardCloning {
public:
    using CardPtr = std::shared_ptr<QorCard>;
    using CardList = std::vector<CardPtr>;

    // Files larger than this are not read into a clone's content.
    static constexpr qint64 kMaxReadBytes = qint64(256) << 20;

    // `boardGeneration` names the open board; clones finished for another
    // board are dropped. None: the store context alone decides.
    CardCloning(QuorvaneViewModel& board, ModalAlertRunner& alerts, SoundEffectsService* sounds,
                std::function<QString()> mediaFolder, CanvasLayoutTools* layoutTools = nullptr,
                std::function<quint64()> boardGeneration = {});
    ~CardCloning();

    // Each returns whether clones are being made: the media files are copied
    // or read on a worker and the clones inserted on the main thread later.
    // False when nothing qualifies (every media card lost its media: the
    // warning is shown at once).
    bool duplicateCards(const CardList& cards, std::optional<QPointF> atCanvasPoint);
    // The referenced cards among those the sidebar view shows.
    bool cloneCardsFromInternalRefs(const QList<QUuid>& ids, std::optional<QPointF> atCanvasPoint);
    bool cloneCards(const CardList& cards, std::optional<QPointF> atCanvasPoint);

    // Batches whose clones are not inserted yet.
    int pendingCount() const { return m_pending; }
    // The identifiers their clones will have.
    const QSet<QUuid>& arrivingIDs() const { return m_arriving; }

private:
    struct Media {
        bool skip = false;
        QByteArray content;
        std::optional<QString> sourceFilePath;
        bool copiedIntoMediaFolder = false;
    };
    // One source card, read on the main thread for the worker.
    struct Job {
        CardPtr source;
        QUuid cloneID;
        CardType kind = CardType::text;
        QString typeString;
        std::optional<QString> sourceFilePath;
        QByteArray stored;
    };
    struct Batch {
        std::vector<Job> jobs;
        std::vector<Media> media;
        int skipped = 0;
        std::optional<QPointF> atCanvasPoint;
        QPointF corner;
        quint64 generation = 0;
        void* context = nullptr; // the store context asked of; compared only
        QString mediaFolder;
    };
    static Media mediaFor(const Job& job, const QString& mediaFolder);
    void finishClones(Batch batch);
    void reportSkipped(int skipped);

    QuorvaneViewModel& m_board;
    ModalAlertRunner& m_alerts;
    SoundEffectsService* m_sounds;
    std::function<QString()> m_mediaFolder;
    CanvasLayoutTools* m_layoutTools;
    std::function<quint64()> m_boardGeneration;
    // Results are delivered through it; none arrive once it is gone.
    std::unique_ptr<QObject> m_receiver;
    int m_pending = 0;
    QSet<QUuid> m_arriving;
};

} // namespace quorvane
