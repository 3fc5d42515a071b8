#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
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

    CardCloning(QuorvaneViewModel& board, ModalAlertRunner& alerts, SoundEffectsService* sounds,
                std::function<QString()> mediaFolder, CanvasLayoutTools* layoutTools = nullptr);

    bool duplicateCards(const CardList& cards, std::optional<QPointF> atCanvasPoint);
    // The referenced cards among those the sidebar view shows.
    bool cloneCardsFromInternalRefs(const QList<QUuid>& ids, std::optional<QPointF> atCanvasPoint);
    bool cloneCards(const CardList& cards, std::optional<QPointF> atCanvasPoint);

private:
    struct Media {
        bool skip = false;
        QByteArray content;
        std::optional<QString> sourceFilePath;
    };
    Media mediaFor(const QorCard& source, const QUuid& cloneID) const;

    QuorvaneViewModel& m_board;
    ModalAlertRunner& m_alerts;
    SoundEffectsService* m_sounds;
    std::function<QString()> m_mediaFolder;
    CanvasLayoutTools* m_layoutTools;
};

} // namespace quorvane
