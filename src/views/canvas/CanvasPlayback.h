#pragma once

#include "platform/notifications/NotificationCenter.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPainterPath>
#include <QRectF>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace quorvane {

class GifEngine;
class QorCard;
class Scheduler;
class VideoCardPlayer;
class VideoPlaybackRegistry;
struct CanvasViewport;

// Plays animated images and videos on the canvas with the engines the
// sidebar uses (GifEngine, VideoCardPlayer). Cards on screen and large
// enough get a play button; a smaller unlocked card gets a compact one in
// its middle while the pointer is on it, and keeps playing once started
// while it stays on screen. An engine exists from the first play on and goes
// when its card leaves the screen (or, unplayed, gets too small). Frames are
// handed to the canvas, which draws them in the card's place like any image,
// so cards in front stay in front.
class CanvasPlayback final : public QObject {
    Q_OBJECT
public:
    using CardPtr = std::shared_ptr<QorCard>;

    // A card's shorter side on screen, in points, from which it plays.
    static constexpr double minimumPlayingSide = 96.0;

    struct Candidate {
        CardPtr card;
        bool video = false;
        QRectF frame;      // canvas rectangle before rotation
        double angle = 0;  // radians, about the frame's centre
        bool controls = true; // neither the card nor the canvas is locked
    };

    struct Host {
        // A new picture for the card (mirroring is the canvas's business).
        std::function<void(const QUuid&, const QImage&)> showFrame;
        // The card stopped showing frames: its still image is due again.
        std::function<void(const QUuid&)> released;
        // Something the canvas draws changed (a button, a frame).
        std::function<void()> repaint;
    };

    CanvasPlayback(Host host, NotificationCenter& notifications, VideoPlaybackRegistry& registry,
                   Scheduler* scheduler = nullptr, QObject* parent = nullptr);
    ~CanvasPlayback() override;

    // Whether a card of this kind plays at all (animated GIF or WebP, video).
    static bool isPlayable(const QorCard& card, bool* video = nullptr);
    // Whether a card this size on screen plays.
    static bool isLargeEnough(QSizeF frame, double scale);

    // The cards that may play now; every other card stops and lets go of
    // its engine.
    void setCandidates(std::vector<Candidate> candidates, double scale);

    // The card under the pointer (front-most), for the hover rules.
    void setHovered(std::optional<QUuid> id);
    // The pointer at a view point over `frontCard`: a compact button larger
    // than its small card keeps that card hovered while the pointer is on it.
    void hover(QPointF viewPoint, const CanvasViewport& viewport, std::optional<QUuid> frontCard);
    // Adds one card that may play now (a small card under the pointer)
    // without touching the others.
    void include(Candidate candidate);
    std::optional<QUuid> hovered() const { return m_hovered; }
    // Whether the card has an engine (it was played while a candidate).
    bool hasEngine(const QUuid& id) const;
    // The cards that stay candidates at any size: those playing and the one
    // under the pointer.
    std::vector<QUuid> engagedCards() const;
    // The compact button of a card whose shorter side on screen is this many
    // points: centred on the card, never smaller than the pointer can reach.
    static QRectF compactButton(QSizeF shown);
    // A press on a play/pause button of the card at the front there:
    // toggles it and returns true.
    bool pressAt(QPointF viewPoint, const CanvasViewport& viewport, std::optional<QUuid> frontCard);
    // The buttons shown now, over everything the canvas drew, each hidden
    // where `coveredAbove` (in view points) says cards in front of its card lie.
    void paint(QPainter& painter, const CanvasViewport& viewport,
               const std::function<QPainterPath(const QUuid&)>& coveredAbove = {}) const;

    bool isCandidate(const QUuid& id) const { return m_entries.contains(id); }
    bool isPlaying(const QUuid& id) const;
    // Whether the card shows frames of an engine rather than its still.
    bool showsFrames(const QUuid& id) const;
    bool isButtonShown(const QUuid& id) const;
    // The button's rectangle in view points before the card's rotation.
    std::optional<QRectF> buttonRect(const QUuid& id, const CanvasViewport& viewport) const;
    GifEngine* gifEngine(const QUuid& id) const;
    VideoCardPlayer* videoPlayer(const QUuid& id) const;
    void toggle(const QUuid& id);

private:
    struct Entry {
        Candidate candidate;
        std::unique_ptr<GifEngine> gif;
        QString gifPath;
        VideoCardPlayer* video = nullptr; // never shown: its surface feeds the canvas
        qint64 shownKey = 0;              // the picture handed over last
        bool framesShown = false;
        bool ended = false;               // at its end, not played since
    };

    void release(Entry& entry);
    void gifChanged(const QUuid& id);
    void videoFrame(const QUuid& id);
    // Frames stop at the end of a video: the card's still is due again.
    void showStill(const QUuid& id);
    bool playing(const Entry& entry) const;
    bool buttonShown(const Entry& entry) const;
    bool isSmall(const Entry& entry) const;
    bool buttonContains(const Entry& entry, QPointF viewPoint, const CanvasViewport& viewport) const;
    QRectF localButton(const Entry& entry, const CanvasViewport& viewport) const;
    void resizeVideo(Entry& entry) const;

    Host m_host;
    NotificationCenter& m_notifications;
    VideoPlaybackRegistry& m_registry;
    Scheduler* m_scheduler = nullptr;
    QHash<QUuid, std::shared_ptr<Entry>> m_entries;
    std::optional<QUuid> m_hovered;
    double m_scale = 1.0;
};

} // namespace quorvane
