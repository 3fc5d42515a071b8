/*
 * Decides when a card's picture or text preview is fetched, from which source, and whether the
 * result still counts. A changed identity or thumbnail size in update leads to restart, which
 * waits out the settle delay before runTask picks the loads by card type. Delayed steps pass
 * through after and image futures through whenReady, and both compare the generation they were
 * started with to the current one. One timer serves the settle delay, the wait for the store and
 * the retry, so setting one replaces the other. Accepted results are stored and announced with
 * contentChanged.
 */
#include "views/cards/CardContentLoader.h"

#include "media/images/ImageCropping.h"
#include "models/QorCard.h"
#include "platform/time/Scheduler.h"
#include "views/cards/CardContentSources.h"

#include <QFileInfo>
#include <QFutureWatcher>

#include <cmath>

namespace quorvane {

namespace {

QString flagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Judged by the file name or the path alone, in either letter case; the content is not looked at.
bool isVectorImage(const QorCard& card)
{
    return card.sourceFileName().value_or(QString()).toLower().endsWith(QLatin1String(".svg"))
        || card.sourceFilePath().value_or(QString()).toLower().endsWith(QLatin1String(".svg"));
}

bool belongsToStore(const QorCard& card)
{
    return card.modelContext() != nullptr && !card.isDeleted();
}

ImageCropping::UnitCrop cropOf(const QorCard& card)
{
    return {card.cropX(), card.cropY(), card.cropWidth(), card.cropHeight()};
}

} // namespace

// The card must not be null, as the snapshot reads it here. It reads m_card because the parameter
// has already been moved from.
CardContentLoader::CardContentLoader(std::shared_ptr<QorCard> card, bool isCompact, CardContentSources& sources,
                                     Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_card(std::move(card)), m_snapshot(CardSnapshot::from(*m_card, isCompact)),
      m_isCompact(isCompact), m_sources(sources), m_scheduler(scheduler)
{
}

// Starts no load by itself: a new card size changes pixels(), which the next update compares.
void CardContentLoader::refreshSnapshot()
{
    m_snapshot = CardSnapshot::from(*m_card, m_isCompact);
}

CardContentLoader::~CardContentLoader()
{
    // The pending callback holds this object, so it must not outlive it. The scheduler in turn has
    // to outlive the loader.
    m_scheduler.cancel(m_timer);
}

int CardContentLoader::maxPixel(double screenScale)
{
    // A scale that is zero, negative or not finite counts as 2, which gives 540 pixels; a scale of
    // 1.5 gives 405.
    const double scale = std::isfinite(screenScale) && screenScale > 0 ? screenScale : 2.0;
    return std::max(1, int(scale * basePoints));
}

int CardContentLoader::maxPixel(double screenScale, QSizeF tile, QSizeF picture)
{
    const int least = maxPixel(screenScale);
    if (tile.isEmpty() || picture.isEmpty())
        return least;
    const double scale = std::isfinite(screenScale) && screenScale > 0 ? screenScale : 2.0;
    // The larger ratio is the one that covers the tile. A 1600 by 900 picture in a 400 by 300 tile
    // gives 1/3, so at scale 2 its long side needs about 1067 pixels, rounded up to 9 steps of
    // 128, or 1152.
    const double fill = std::max(tile.width() / picture.width(), tile.height() / picture.height());
    const double needed = fill * std::max(picture.width(), picture.height()) * scale;
    if (!std::isfinite(needed) || needed <= least)
        return least;
    // Steps, so that a tile a few points wider keeps its thumbnail.
    return std::max(least, int(std::ceil(needed / thumbnailStep)) * thumbnailStep);
}

int CardContentLoader::pixels() const
{
    return maxPixel(m_conditions.screenScale, m_conditions.tileSize, QSizeF(m_snapshot.width, m_snapshot.height));
}

QString CardContentLoader::identity() const
{
    // The update time is written in seconds with three decimals, so an edit one millisecond later
    // already gives a new identity.
    const qint64 updated = m_card->updatedAt().toMSecsSinceEpoch();
    return flagText(m_conditions.isVisible) + QLatin1Char('-') + flagText(m_conditions.isWindowResizing)
        + QLatin1Char('-') + QString::number(double(updated) / 1000.0, 'f', 3) + QLatin1Char('-')
        + flagText(m_conditions.isCanvasZoomingOrPanning);
}

void CardContentLoader::update(const CardLoadConditions& conditions)
{
    // The old values are read before the conditions are overwritten, since the tests below look
    // for a change.
    const bool wasVisible = m_conditions.isVisible;
    const bool previewWasOn = m_conditions.textCardPreview;
    m_conditions = conditions;
    if (wasVisible && !conditions.isVisible) {
        m_image = QImage();
        m_textPreview = QImage();
        emit contentChanged();
    } else if (previewWasOn != conditions.textCardPreview && m_snapshot.type == CardType::text) {
        // Painting tests the setting itself; the repaint shows the change at once.
        emit contentChanged();
    }
    // A tile grown past its thumbnail loads a larger one too.
    const QString next = identity();
    // The stored identity starts empty and the built text never is, so the first update always
    // gets here.
    if (next != m_identity || pixels() != m_identityPixels) {
        m_identity = next;
        m_identityPixels = pixels();
        restart();
    }
}

void CardContentLoader::restart()
{
    // Raising the generation makes results still on their way stale. They return without touching
    // m_pending, which is why it is set to zero here. A hidden or resizing view then schedules
    // nothing; showing it or ending the resize changes the identity and restarts.
    ++m_generation;
    m_scheduler.cancel(m_timer);
    m_timer = 0;
    m_pending = 0;
    if (!m_conditions.isVisible || m_conditions.isWindowResizing)
        return;
    const quint64 generation = m_generation;
    after(settleDelay, generation, [this, generation] { runTask(generation); });
}

void CardContentLoader::after(double seconds, quint64 generation, std::function<void()> step)
{
    m_scheduler.cancel(m_timer);
    m_timer = m_scheduler.scheduleOnce(seconds, [this, generation, step = std::move(step)] {
        // Cleared before the step runs, because the step may set a new timer whose id must not be
        // wiped.
        m_timer = 0;
        if (generation == m_generation)
            step();
    });
}

void CardContentLoader::whenReady(QFuture<QImage> future, quint64 generation, std::function<void(QImage)> deliver)
{
    // A watcher rather than a continuation: it also reports a future that
    // finished before it was attached.
    ++m_pending;
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation, deliver] {
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        // Counted down only for the current generation, as restart has already zeroed the count
        // for older ones.
        --m_pending;
        const QFuture<QImage> done = watcher->future();
        // A future that was cancelled or gave no result delivers a null image, so each caller
        // handles failure in one place.
        deliver(done.resultCount() > 0 ? done.result() : QImage());
    });
    watcher->setFuture(std::move(future));
}

// Zooming or panning holds back new loads but keeps the picture shown. Its end changes the
// identity, and the restart then loads.
bool CardContentLoader::mayLoad() const
{
    return m_conditions.isVisible && !m_conditions.isWindowResizing && !m_conditions.isCanvasZoomingOrPanning;
}

void CardContentLoader::setImage(QImage image)
{
    m_image = std::move(image);
    emit contentChanged();
}

void CardContentLoader::runTask(quint64 generation)
{
    // A text card gets its preview here; loadGridImage returns for it without doing anything.
    if (m_snapshot.type == CardType::text)
        loadTextPreview(generation);
    // The noted file is kept while the card stays the same; an edited card
    // (a new updatedAt) may have a new file, so it is looked up again.
    const qint64 stamp = m_card->updatedAt().toMSecsSinceEpoch();
    if (m_localImageURL && stamp != m_localImageStamp)
        m_localImageURL.reset();
    if ((m_snapshot.isAnimatedImage || m_snapshot.type == CardType::video) && !m_localImageURL) {
        m_localImageURL = m_card->imageURL();
        m_localImageStamp = stamp;
    }
    loadGridImage(generation);
}

void CardContentLoader::loadTextPreview(quint64 generation)
{
    if (!mayLoad())
        return;
    if (m_snapshot.type != CardType::text || !m_conditions.textCardPreview) {
        // With the setting off, an earlier preview is dropped, and the signal is sent only if
        // there was one.
        if (!m_textPreview.isNull()) {
            m_textPreview = QImage();
            emit contentChanged();
        }
        return;
    }
    // A cached preview is shown at once, without a future.
    const QImage cached = m_sources.cachedTextPreview(*m_card);
    if (!cached.isNull()) {
        m_textPreview = cached;
        emit contentChanged();
        return;
    }
    whenReady(m_sources.textPreview(*m_card), generation, [this](QImage preview) {
        // A failed render keeps the previous preview.
        if (preview.isNull())
            return;
        m_textPreview = std::move(preview);
        emit contentChanged();
    });
}

void CardContentLoader::loadGridImage(quint64 generation)
{
    if (!mayLoad())
        return;
    const QorCard& card = *m_card;
    // Read once, so the picture is remembered under the size it was requested at even if
    // refreshSnapshot changes pixels() meanwhile.
    const int pixels = this->pixels();
    const bool isImage = m_snapshot.type == CardType::image;

    if (isImage && m_snapshot.isAnimatedImage) {
        // The first frame; a cell that is played shows its engine's frames.
        if (m_localImageURL && m_localImageURL->isLocalFile())
            whenReady(m_sources.uncachedThumbnailFromFile(m_localImageURL->toLocalFile(), pixels), generation,
                      [this](QImage frame) { setImage(std::move(frame)); });
        return;
    }
    if (!isImage && m_snapshot.type != CardType::video)
        return;

    // Vector images are taken whole, with no pixel size, and this comes before the isLocal test so
    // saved and unsaved cards are treated alike.
    if (isImage && isVectorImage(card)) {
        whenReady(m_sources.fullImage(card), generation, [this](QImage image) { setImage(std::move(image)); });
        return;
    }
    if (!m_conditions.isLocal) {
        // A card that is deleted or has no model context has nothing to ask the store for, so its
        // picture is cleared.
        if (!belongsToStore(card)) {
            setImage(QImage());
            return;
        }
        waitForStore(generation, 0);
        return;
    }
    if (m_snapshot.type == CardType::video) {
        // A video not yet saved: its poster comes from its own file.
        requestThumbnail(generation, false);
        return;
    }
    // Cards not yet saved are read from their own bytes or file, crop applied.
    // The picture is kept with the thumbnails too: a preview opened on the
    // card, by a click or an arrow key, shows it until its own decode is done.
    const ImageCropping::UnitCrop crop = cropOf(card);
    // The crop is the one the card had at the request, so an edit during the decode does not alter
    // it.
    auto cropped = [this, crop, pixels](QImage image) {
        image = ImageCropping::applyThumbnailCrop(image, crop);
        m_sources.rememberThumbnail(*m_card, pixels, image);
        setImage(std::move(image));
    };
    // The card's own bytes come before its file. With neither at hand, the picture is cleared.
    const QByteArray bytes = card.content();
    const QString path = card.sourceFilePath().value_or(QString());
    if (!bytes.isEmpty())
        whenReady(m_sources.uncachedThumbnail(bytes, pixels), generation, cropped);
    else if (!path.isEmpty() && QFileInfo(path).isFile())
        whenReady(m_sources.uncachedThumbnailFromFile(path, pixels), generation, cropped);
    else
        setImage(QImage());
}

void CardContentLoader::waitForStore(quint64 generation, int step)
{
    // Looks again every 0.05 s while the store is in transition. Steps 0 to 29 wait; at step 30
    // the thumbnail is requested anyway, so the wait always ends.
    if (m_sources.isStoreTransitioning() && step < transitionMaxSteps) {
        after(transitionStep, generation, [this, generation, step] { waitForStore(generation, step + 1); });
        return;
    }
    if (!m_conditions.isVisible)
        return;
    requestThumbnail(generation, false);
}

void CardContentLoader::requestThumbnail(quint64 generation, bool isRetry)
{
    const int pixels = this->pixels();
    whenReady(m_sources.gridThumbnail(*m_card, pixels), generation, [this, generation, isRetry](QImage image) {
        // A first empty result leaves the old picture in place and asks once more after 0.1 s. The
        // second answer is final, and if it is empty too the picture is cleared.
        if (!image.isNull() || isRetry || !m_conditions.isVisible) {
            setImage(std::move(image));
            return;
        }
        after(retryDelay, generation, [this, generation] { requestThumbnail(generation, true); });
    });
}

} // namespace quorvane
