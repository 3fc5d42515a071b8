#pragma once

#include "views/cards/CardSnapshot.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class CardContentSources;
class QorCard;
class Scheduler;

// What a card view's loading depends on besides the card.
struct CardLoadConditions {
    bool isVisible = false;
    bool isWindowResizing = false;         // any of the window-resize flags
    bool isCanvasZoomingOrPanning = false;
    double screenScale = 2.0;              // of the main window's screen
    bool isLocal = false;                  // inserted since the last successful save
    bool textCardPreview = true;           // "TextCardPreview"
    QSizeF tileSize;                       // the cell in points; empty: not known
};

// The loading task of one card view in the grid: keyed by an identity text
// (visibility, window resize, update time, canvas zoom or pan), it starts 50 ms
// after the identity last changed and fetches the still picture or the text
// preview through the media caches. Every restart raises a generation, and a
// result that arrives for an older generation is dropped: a superseded load
// never overwrites a newer picture, and a hidden view keeps no decoded image.
class CardContentLoader : public QObject {
    Q_OBJECT
public:
    static constexpr double settleDelay = 0.05;
    static constexpr double retryDelay = 0.1;
    static constexpr double transitionStep = 0.05;
    static constexpr int transitionMaxSteps = 30; // 1.5 s
    static constexpr double basePoints = 270.0;

    CardContentLoader(std::shared_ptr<QorCard> card, bool isCompact, CardContentSources& sources,
                      Scheduler& scheduler, QObject* parent = nullptr);
    ~CardContentLoader() override;

    // Takes the conditions; restarts the task when the identity changed.
    // Hiding drops the loaded images at once.
    void update(const CardLoadConditions& conditions);

    const std::shared_ptr<QorCard>& card() const { return m_card; }
    const CardSnapshot& snapshot() const { return m_snapshot; }
    // The card's fields changed (a flip, grayscale, a new size): the values
    // painted are read again.
    void refreshSnapshot();
    const QImage& image() const { return m_image; }
    const QImage& textPreview() const { return m_textPreview; }
    const std::optional<QUrl>& localImageURL() const { return m_localImageURL; }
    QString identity() const;
    quint64 generation() const { return m_generation; }
    // A load is waiting or running.
    bool isLoading() const { return m_pending > 0 || m_timer != 0; }

    static int maxPixel(double screenScale);
    // The thumbnail size asked for under the current conditions.
    int pixels() const;
    // The longest side of the thumbnail a tile of `tile` points needs at the
    // screen's scale to show a picture of `picture` proportions filled, never
    // magnified; at least maxPixel(screenScale), in steps of thumbnailStep.
    static int maxPixel(double screenScale, QSizeF tile, QSizeF picture);
    static constexpr int thumbnailStep = 128;

signals:
    void contentChanged();

private:
    void restart();
    void runTask(quint64 generation);
    void loadTextPreview(quint64 generation);
    void loadGridImage(quint64 generation);
    void waitForStore(quint64 generation, int step);
    void requestThumbnail(quint64 generation, bool isRetry);
    void after(double seconds, quint64 generation, std::function<void()> step);
    void whenReady(QFuture<QImage> future, quint64 generation, std::function<void(QImage)> deliver);
    bool mayLoad() const;
    void setImage(QImage image);

    std::shared_ptr<QorCard> m_card;
    CardSnapshot m_snapshot;
    bool m_isCompact = false;
    CardContentSources& m_sources;
    Scheduler& m_scheduler;
    CardLoadConditions m_conditions;
    QString m_identity;
    int m_identityPixels = 0;
    quint64 m_generation = 0;
    quint64 m_timer = 0;
    int m_pending = 0;
    QImage m_image;
    QImage m_textPreview;
    std::optional<QUrl> m_localImageURL;
    qint64 m_localImageStamp = 0; // the card's updatedAt when the file was noted
};

} // namespace quorvane
