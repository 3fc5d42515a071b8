#include "views/canvas/CanvasPlayback.h"

#include "media/animated/GifEngine.h"
#include "models/QorCard.h"
#include "platform/Log.h"
#include "views/canvas/CanvasRenderer.h"
#include "views/cards/CardSnapshot.h"
#include "views/players/GifPlayback.h"
#include "views/players/VideoCardPlayer.h"
#include "views/players/VideoSurface.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quorvane {

namespace {

// The card's rectangle on screen before rotation, and the turn about its centre.
QTransform cardTransform(const CanvasPlayback::Candidate& c, const CanvasViewport& vp)
{
    const QPointF centre = vp.toView(c.frame.center());
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotateRadians(c.angle);
    t.translate(-c.frame.width() * vp.scale / 2, -c.frame.height() * vp.scale / 2);
    return t;
}

} // namespace

CanvasPlayback::CanvasPlayback(Host host, NotificationCenter& notifications, VideoPlaybackRegistry& registry,
                               Scheduler* scheduler, QObject* parent)
    : QObject(parent), m_host(std::move(host)), m_notifications(notifications), m_registry(registry),
      m_scheduler(scheduler)
{
}

CanvasPlayback::~CanvasPlayback()
{
    for (auto& entry : m_entries)
        release(*entry);
}

bool CanvasPlayback::isPlayable(const QorCard& card, bool* video)
{
    const bool isVideo = card.type() == CardType::video;
    if (video)
        *video = isVideo;
    return isVideo || (card.type() == CardType::image && CardSnapshot::from(card, false).isAnimatedImage);
}

bool CanvasPlayback::isLargeEnough(QSizeF frame, double scale)
{
    return std::min(frame.width(), frame.height()) * scale >= minimumPlayingSide;
}

void CanvasPlayback::setCandidates(std::vector<Candidate> candidates, double scale)
{
    m_scale = scale;
    QHash<QUuid, std::shared_ptr<Entry>> next;
    next.reserve(qsizetype(candidates.size()));
    for (auto& candidate : candidates) {
        const QUuid id = candidate.card->id();
        auto entry = m_entries.take(id);
        if (!entry)
            entry = std::make_shared<Entry>();
        entry->candidate = std::move(candidate);
        // Unlocking or locking changes nothing under way, only the buttons.
        resizeVideo(*entry);
        next.insert(id, std::move(entry));
    }
    // What is left is off screen or too small now.
    for (auto& gone : m_entries)
        release(*gone);
    m_entries = std::move(next);
    if (m_hovered && !m_entries.contains(*m_hovered))
        m_hovered.reset();
    if (m_host.repaint)
        m_host.repaint();
}

void CanvasPlayback::release(Entry& entry)
{
    const bool hadFrames = entry.framesShown;
    if (entry.gif) {
        entry.gif->pause();
        entry.gif.reset();
    }
    if (entry.video) {
        // At once: a late deletion could outlive the notification centre it observes.
        entry.video->setCardVisible(false);
        delete std::exchange(entry.video, nullptr);
    }
    entry.framesShown = false;
    entry.shownKey = 0;
    if (hadFrames && m_host.released && entry.candidate.card)
        m_host.released(entry.candidate.card->id());
}

void CanvasPlayback::toggle(const QUuid& id)
{
    const auto it = m_entries.constFind(id);
    if (it == m_entries.constEnd())
        return;
    Entry& entry = **it;
    const CardPtr& card = entry.candidate.card;
    if (entry.candidate.video) {
        static bool first = true;
        QElapsedTimer started;
        started.start();
        if (!entry.video) {
            entry.video = new VideoCardPlayer(card, VideoDisplayMode::canvas, m_notifications, m_registry);
            resizeVideo(entry);
            connect(entry.video->surface(), &VideoSurface::pictureChanged, this, [this, id] { videoFrame(id); });
            connect(entry.video, &VideoCardPlayer::playingChanged, this, [this, id](bool playing) {
                if (const auto it = m_entries.constFind(id); playing && it != m_entries.constEnd())
                    (*it)->ended = false;
                if (m_host.repaint)
                    m_host.repaint();
            });
            // The rewound pipeline does not always hand over its first frame
            // again, and the last one would stay: the card shows its still.
            connect(entry.video, &VideoCardPlayer::ended, this, [this, id] { showStill(id); });
        }
        entry.video->togglePlayback();
        // The figure to watch: the media backend, when not readied, is built here.
        if (std::exchange(first, false))
            logInfo(QStringLiteral("First video play on the canvas took %1 ms").arg(started.elapsed()));
    } else {
        // The card's file as it is now; an engine is made on the first play
        // only, since opening reads every frame's delay.
        const std::optional<QUrl> url = card->imageURL();
        const QString path = url && url->isLocalFile() ? url->toLocalFile() : QString();
        if (path.isEmpty())
            return;
        if (entry.gif && entry.gifPath != path)
            entry.gif.reset();
        if (!entry.gif) {
            entry.gif = std::make_unique<GifEngine>(path, m_scheduler);
            entry.gifPath = path;
            connect(entry.gif.get(), &GifEngine::changed, this, [this, id] { gifChanged(id); });
        }
        entry.gif->togglePlay();
        gifChanged(id);
    }
    if (m_host.repaint)
        m_host.repaint();
}

void CanvasPlayback::gifChanged(const QUuid& id)
{
    const auto it = m_entries.constFind(id);
    if (it == m_entries.constEnd() || !(*it)->gif)
        return;
    Entry& entry = **it;
    const QImage& frame = entry.gif->currentFrame();
    if (!frame.isNull() && frame.cacheKey() != entry.shownKey) {
        entry.shownKey = frame.cacheKey();
        entry.framesShown = true;
        if (m_host.showFrame)
            m_host.showFrame(id, frame);
    }
    // The button follows the playing state.
    if (m_host.repaint)
        m_host.repaint();
}

void CanvasPlayback::videoFrame(const QUuid& id)
{
    const auto it = m_entries.constFind(id);
    if (it == m_entries.constEnd() || !(*it)->video)
        return;
    Entry& entry = **it;
    if (entry.ended)
        return;
    const QImage picture = entry.video->surface()->currentImage();
    if (picture.isNull() || picture.cacheKey() == entry.shownKey)
        return;
    entry.shownKey = picture.cacheKey();
    entry.framesShown = true;
    if (m_host.showFrame)
        m_host.showFrame(id, picture);
}

void CanvasPlayback::showStill(const QUuid& id)
{
    const auto it = m_entries.constFind(id);
    if (it == m_entries.constEnd())
        return;
    Entry& entry = **it;
    // Frames still on their way from the end are not shown over it.
    entry.ended = true;
    if (!entry.framesShown)
        return;
    entry.framesShown = false;
    if (m_host.released)
        m_host.released(id);
}

void CanvasPlayback::resizeVideo(Entry& entry) const
{
    if (!entry.video)
        return;
    // Frames are converted at the size they are shown at, on a worker.
    const QSize shown = (entry.candidate.frame.size() * m_scale).toSize().expandedTo(QSize(16, 16)).boundedTo(QSize(4096, 4096));
    entry.video->resize(shown);
    entry.video->surface()->resize(shown);
}

void CanvasPlayback::include(Candidate candidate)
{
    if (!candidate.card)
        return;
    const QUuid id = candidate.card->id();
    if (m_entries.contains(id))
        return;
    auto entry = std::make_shared<Entry>();
    entry->candidate = std::move(candidate);
    m_entries.insert(id, std::move(entry));
    if (m_host.repaint)
        m_host.repaint();
}

bool CanvasPlayback::hasEngine(const QUuid& id) const
{
    const auto it = m_entries.constFind(id);
    return it != m_entries.constEnd() && ((*it)->gif || (*it)->video);
}

std::vector<QUuid> CanvasPlayback::engagedCards() const
{
    std::vector<QUuid> ids;
    if (m_hovered)
        ids.push_back(*m_hovered);
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (playing(**it) && it.key() != m_hovered)
            ids.push_back(it.key());
    }
    return ids;
}

void CanvasPlayback::hover(QPointF viewPoint, const CanvasViewport& viewport, std::optional<QUuid> frontCard)
{
    // Over the part of a compact button that lies beyond its small card.
    if (m_hovered && frontCard != m_hovered) {
        const auto it = m_entries.constFind(*m_hovered);
        if (it != m_entries.constEnd() && isSmall(**it) && buttonShown(**it)
            && buttonContains(**it, viewPoint, viewport))
            return;
    }
    setHovered(frontCard);
}

void CanvasPlayback::setHovered(std::optional<QUuid> id)
{
    if (id && !m_entries.contains(*id))
        id.reset();
    if (id == m_hovered)
        return;
    m_hovered = id;
    if (m_host.repaint)
        m_host.repaint();
}

bool CanvasPlayback::playing(const Entry& entry) const
{
    if (entry.candidate.video)
        return entry.video && entry.video->isPlaying();
    return entry.gif && entry.gif->isPlaying();
}

bool CanvasPlayback::isSmall(const Entry& entry) const
{
    return !isLargeEnough(entry.candidate.frame.size(), m_scale);
}

bool CanvasPlayback::buttonShown(const Entry& entry) const
{
    const bool hovered = m_hovered && entry.candidate.card && *m_hovered == entry.candidate.card->id();
    // A small card shows its compact button under the pointer only.
    if (isSmall(entry))
        return hovered && entry.candidate.controls;
    // A video shows its control under the pointer only, and none when locked.
    if (entry.candidate.video)
        return hovered && entry.candidate.controls;
    // The canvas set stays while an animation is paused; a locked card shows
    // the small set under the pointer only.
    return hovered || (entry.candidate.controls && !playing(entry));
}

QRectF CanvasPlayback::compactButton(QSizeF shown)
{
    // As large as the card allows up to the canvas button, never under 20
    // points: on a card smaller than that it stands out past the edges.
    const double largest = GifPlayButton::rect(shown, true).width();
    const double side = std::clamp(std::min(shown.width(), shown.height()) - 8.0, 20.0, largest);
    return QRectF((shown.width() - side) / 2, (shown.height() - side) / 2, side, side);
}

QRectF CanvasPlayback::localButton(const Entry& entry, const CanvasViewport& vp) const
{
    const QSizeF shown = entry.candidate.frame.size() * vp.scale;
    if (!isLargeEnough(entry.candidate.frame.size(), vp.scale))
        return compactButton(shown);
    return GifPlayButton::rect(shown, entry.candidate.controls || entry.candidate.video);
}

bool CanvasPlayback::buttonContains(const Entry& entry, QPointF viewPoint, const CanvasViewport& viewport) const
{
    const QPointF local = cardTransform(entry.candidate, viewport).inverted().map(viewPoint);
    return localButton(entry, viewport).contains(local);
}

bool CanvasPlayback::isPlaying(const QUuid& id) const
{
    const auto it = m_entries.constFind(id);
    return it != m_entries.constEnd() && playing(**it);
}

bool CanvasPlayback::showsFrames(const QUuid& id) const
{
    const auto it = m_entries.constFind(id);
    return it != m_entries.constEnd() && (*it)->framesShown;
}

bool CanvasPlayback::isButtonShown(const QUuid& id) const
{
    const auto it = m_entries.constFind(id);
    return it != m_entries.constEnd() && buttonShown(**it);
}

std::optional<QRectF> CanvasPlayback::buttonRect(const QUuid& id, const CanvasViewport& viewport) const
{
    const auto it = m_entries.constFind(id);
    if (it == m_entries.constEnd())
        return std::nullopt;
    return cardTransform((*it)->candidate, viewport).mapRect(localButton(**it, viewport));
}

GifEngine* CanvasPlayback::gifEngine(const QUuid& id) const
{
    const auto it = m_entries.constFind(id);
    return it == m_entries.constEnd() ? nullptr : (*it)->gif.get();
}

VideoCardPlayer* CanvasPlayback::videoPlayer(const QUuid& id) const
{
    const auto it = m_entries.constFind(id);
    return it == m_entries.constEnd() ? nullptr : (*it)->video;
}

bool CanvasPlayback::pressAt(QPointF viewPoint, const CanvasViewport& viewport, std::optional<QUuid> frontCard)
{
    // The compact button of the hovered small card may stand out past it,
    // over another card or none.
    for (const std::optional<QUuid>& target : {m_hovered, frontCard}) {
        if (!target)
            continue;
        const auto it = m_entries.constFind(*target);
        if (it == m_entries.constEnd() || (target != frontCard && !isSmall(**it)))
            continue;
        if (buttonShown(**it) && buttonContains(**it, viewPoint, viewport)) {
            toggle(*target);
            return true;
        }
    }
    return false;
}

void CanvasPlayback::paint(QPainter& painter, const CanvasViewport& viewport,
                           const std::function<QPainterPath(const QUuid&)>& coveredAbove) const
{
    for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it) {
        const auto& entry = it.value();
        if (!buttonShown(*entry))
            continue;
        painter.save();
        // The button belongs to its card: a card in front hides it too.
        if (coveredAbove) {
            if (const QPainterPath covered = coveredAbove(it.key()); !covered.isEmpty()) {
                QPainterPath open;
                open.addRect(QRectF(QPointF(0, 0), QSizeF(viewport.size)));
                painter.setClipPath(open.subtracted(covered), Qt::IntersectClip);
            }
        }
        painter.setTransform(cardTransform(entry->candidate, viewport), true);
        const bool large = entry->candidate.controls || entry->candidate.video;
        const QRectF button = localButton(*entry, viewport);
        // The compact button's symbol keeps the canvas button's proportions.
        const double full = GifPlayButton::rect(QSizeF(), true).width();
        const double symbol = isSmall(*entry) ? GifPlayButton::symbolSize(true) * button.width() / full
                                              : GifPlayButton::symbolSize(large);
        GifPlayButton::paint(painter, button, playing(*entry), symbol);
        painter.restore();
    }
}

} // namespace quorvane
