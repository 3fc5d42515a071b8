#pragma once

#include "canvas/CanvasLevelOfDetail.h"
#include "media/async/WorkerDelivery.h"
#include "platform/time/Scheduler.h"
#include "views/canvas/CanvasTurnBudget.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QRectF>
#include <QSet>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;
class QThreadPool;

namespace quorvane {

class CanvasImageProvider;
class CanvasLayerTree;
class CanvasSpatialIndex;
class CanvasState;
class QorCard;
class QuorvaneViewModel;
struct CanvasLayerNode;
struct CanvasNodeImage;
struct CanvasViewport;

// The canvas cards' images at the level of detail each card's size on screen
// asks for: a pass over the cards (on-screen first, a long one spread over
// turns), loads from the provider with warm-ups for cards about the view,
// micro pictures and small fallbacks shown at once, loaded images prepared
// on a worker and taken in bursts, and the off-screen byte budget. Writes
// the images into the layer tree's nodes; the view draws them.
class CanvasImageLoader {
public:
    static constexpr qint64 defaultBudgetBytes = 96LL * 1024 * 1024;
    // The fewest cards a turn of the pass sees.
    static constexpr size_t passSlice = 256;

    struct Host {
        // The viewport drawn now, and the canvas rectangle counted as visible.
        std::function<CanvasViewport()> viewport;
        std::function<QRectF()> visibleCanvasRect;
        std::function<int()> viewWidth;
        // Runs work in a later turn, not before the first frame after showing.
        std::function<void(std::function<void()>)> afterFirstFrame;
        // Whether an animation's frames stand in for the card's still.
        std::function<bool(const QUuid&)> showsFrames;
        // A node's image changed (its index known or not).
        std::function<void(const QUuid&)> imageChanged;
        std::function<void(const QUuid&, size_t)> imageChangedAt;
        std::function<void()> repaint;
        std::function<void()> scheduleSync;
    };

    // `owner` carries the timers and the worker deliveries; it outlives this.
    CanvasImageLoader(QObject* owner, QuorvaneViewModel& board, CanvasState& state, CanvasLayerTree& tree,
                      const CanvasSpatialIndex& index, CanvasImageProvider* images, const CanvasTurnBudget& budget,
                      QThreadPool& pool, Scheduler& scheduler, Host host);
    CanvasImageLoader(const CanvasImageLoader&) = delete;
    CanvasImageLoader& operator=(const CanvasImageLoader&) = delete;

    // Each sync: the cards seen visible in it are stamped with its number.
    void beginSync() { ++m_syncStamp; }
    // Starts the pass over the cards; `visible` per node.
    void updateImages(const std::vector<char>& visible);
    bool isPassRunning() const { return m_imagePass.active; }
    // Stopped by a pan or a zoom before its end: the end of the move syncs again.
    bool wasPassInterrupted() const { return m_imagePass.interrupted; }

    std::optional<int> loadedLevel(const QUuid& id) const;
    int loadsInFlight() const;
    int warmupsInFlight() const { return int(m_warmupInFlight.size()); }
    qint64 offscreenImageBytes() const;
    void setBudgetBytes(qint64 bytes) { m_imageBudget = bytes; }

    // A card left the canvas: its state goes, its loads are dropped.
    void forget(const QUuid& id);
    // Only the cards of the tree's nodes keep their state (after a build).
    void keepOnly(const CanvasLayerTree& tree);
    // The card's still is due again (its animation stopped).
    void forgetLevel(const QUuid& id);
    // Every state and every image on its way is dropped.
    void dropAll();
    // The view goes: no prepared image is delivered any more.
    void stop();
    // A frame was painted: loaded images wait their spacing from it.
    void noteFramePainted() { m_loadedImagesFrame.start(); }

private:
    struct LodState {
        std::optional<int> level;
        CanvasLevelOfDetail::Signature signature;
        quint64 generation = 0;     // of the current load; older loads are dropped
        bool loading = false;
        bool warmup = false;
        int loadingLevel = -1;
        CanvasLevelOfDetail::Signature loadingSignature;
        quint64 lastSeen = 0;       // sync stamp when last visible
        int failures = 0;           // loads in a row that brought no image
        CanvasLevelOfDetail::Signature currentSignature; // the card's at the revision below
        quint64 currentSignatureRevision = 0;
    };

    // The walk over the cards that asks for the images their size on screen
    // needs, on-screen cards first; a long one goes on in later turns.
    struct ImagePass {
        std::vector<char> visible;
        std::vector<char> onScreen;
        quint64 cardsGeneration = 0; // the card list it walks
        bool screenPass = true;
        size_t next = 0;
        bool active = false;
        bool interrupted = false; // by a pan or a zoom, before its end
        quint64 number = 0;
    };

    // Loaded images on their way to the nodes: a worker or two prepare what
    // waits, and the main thread takes every prepared one in one call, so a
    // first show's thousands of images cost a few pool jobs and calls, not
    // two of each per image.
    struct ImageHandoff {
        struct Item {
            QUuid id;
            quint64 generation = 0;
            int level = 0;
            CanvasLevelOfDetail::Signature signature;
            bool warmup = false;
            QImage loaded;                               // before preparing
            std::shared_ptr<const CanvasNodeImage> image; // after
            bool flipX = false, flipY = false, grey = false;
        };
        QMutex mutex;
        std::vector<Item> waiting;  // to prepare, oldest first
        size_t nextWaiting = 0;
        std::vector<Item> prepared; // for the main thread
        int workers = 0;
        bool posted = false;  // a call to take the prepared ones is on its way
        bool stopped = false; // the view dropped it: workers leave
    };

    // Walks on for up to `milliseconds` once it has seen its slice of cards.
    void continueImagePass(qint64 milliseconds);
    const CanvasLevelOfDetail::Signature& currentSignature(const QorCard& card, LodState& state);
    // Whether the pass under way may still start a warm-up.
    bool warmupCanStart() const;
    void updateImage(const QorCard& card, CanvasLayerNode& node, bool visible, bool onScreen);
    void scheduleLoad(const QorCard& card, int level, const CanvasLevelOfDetail::Signature& signature,
                      bool highPriority, bool warmup);
    void applyImmediateFallback(const QorCard& card, CanvasLayerNode& node,
                                const CanvasLevelOfDetail::Signature& signature);
    // Shows the card's micro picture of `level` when the store has it; false when not.
    // `state` is the card's own entry, already looked up by the caller: a
    // pass over a large board looks each card up once.
    bool showMicro(const QorCard& card, CanvasLayerNode& node, LodState& state, int level,
                   const CanvasLevelOfDetail::Signature& signature);
    void finishLoad(const QUuid& id, quint64 generation, int level, const CanvasLevelOfDetail::Signature& signature,
                    bool warmup, std::shared_ptr<const CanvasNodeImage> image);
    void handOff(ImageHandoff::Item item);
    void prepareImages(std::shared_ptr<ImageHandoff> handoff, quint64 round);
    void stopHandoff();
    void takePreparedImages();
    void enforceImageBudget(const std::vector<char>& visible);
    // Repaints for loaded images: thousands arriving one by one are shown a
    // few frames a second, not a frame each.
    void showLoadedImages();

    QObject* m_owner;
    QuorvaneViewModel& m_board;
    CanvasState& m_state;
    CanvasLayerTree& m_tree;
    const CanvasSpatialIndex& m_index;
    CanvasImageProvider* m_images;
    const CanvasTurnBudget& m_turnBudget;
    QThreadPool& m_pool;
    Host m_host;

    QHash<QUuid, LodState> m_lod;
    ImagePass m_imagePass;
    QSet<QUuid> m_warmupInFlight;
    int m_warmupBudget = 0;
    quint64 m_nextGeneration = 1;
    quint64 m_syncStamp = 0;
    qint64 m_imageBudget = defaultBudgetBytes;
    std::shared_ptr<ImageHandoff> m_handoff = std::make_shared<ImageHandoff>();
    ScheduledTimer m_loadRetryTimer;
    QElapsedTimer m_loadedImagesFrame; // the last repaint for loaded images
    bool m_loadedImagesQueued = false;
    // Last: from its destruction on, no worker result is delivered.
    WorkerDelivery m_delivery;
};

} // namespace quorvane
