#pragma once

#include "media/async/WorkerDelivery.h"
#include "media/images/MemoryBudget.h"
#include "platform/time/Scheduler.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QThreadPool;

namespace quorvane {

// Plays an animated GIF or WebP file frame by frame; each frame is timed by
// its own delay on a one-shot timer. Frames are decoded on a worker, so a
// large animation never stalls the main thread: a frame asked for shows once
// it is decoded (the previous picture stays until then), and while playing
// the next frames are decoded ahead, so a tick finds its frame waiting. The
// index and progress move on time whatever the decoding does. Cached frames
// are a member of a MemoryBudget: they give way, least recently shown first,
// when the media caches together cost too much. Main thread.
class GifEngine : public QObject, private MemoryBudget::Member {
    Q_OBJECT
public:
    // Animations up to this many frames keep decoded frames, as many as fit
    // in the byte budget; the others are decoded again when shown.
    static constexpr int maxCachedFrameCount = 49;
    // A dozen frames of 1000 x 1000 pixels.
    static constexpr qint64 defaultFrameBudgetBytes = 48LL * 1024 * 1024;
    // Frames decoded ahead of the shown one while playing.
    static constexpr int decodeAheadFrames = 2;

    // scheduler: nullptr means the shared one. budget: the media caches'
    // shared one by default; nullptr keeps the frames outside any.
    explicit GifEngine(const QString& filePath, Scheduler* scheduler = nullptr, QObject* parent = nullptr,
                       qint64 frameBudgetBytes = defaultFrameBudgetBytes,
                       MemoryBudget* budget = &MemoryBudget::shared());
    ~GifEngine() override;

    // Stops playing, forgets the previous file and its frames, then opens the
    // file, reads every frame's delay and asks for frame 0. A file that
    // cannot be read leaves the engine empty.
    void load(const QString& filePath);
    // The pool frames are decoded on; the global one by default.
    void setDecodePool(QThreadPool* pool) { m_pool = pool; }

    void play();
    void pause();
    void togglePlay();
    // Shows the frame visible at `progress` (0 to 1) of the total duration.
    void seek(double progress);
    // Shows one frame by index and sets the progress; the picture follows
    // as soon as it is decoded.
    void loadFrame(int index);

    const QImage& currentFrame() const { return m_currentFrame; }   // null: none
    bool isPlaying() const { return m_isPlaying; }
    double progress() const { return m_progress; }
    int frameCount() const { return m_frameCount; }
    int currentIndex() const { return m_currentIndex; }
    const std::vector<double>& frameDurations() const { return m_frameDurations; }
    double totalDuration() const { return m_totalDuration; }
    int cachedFrameCount() const { return static_cast<int>(m_frameCache.size()); }
    qint64 cachedFrameBytes() const { return m_cachedFrameBytes; }
    qint64 frameBudgetBytes() const { return m_frameBudgetBytes; }
    bool hasPendingTimer() const;
    // A frame is being decoded on the worker.
    bool isDecoding() const { return m_decoding; }
    // Whether currentFrame is the frame at currentIndex (or that frame could
    // not be decoded and the previous picture stays).
    bool isCurrentFrameSettled() const { return m_settledIndex == m_currentIndex && m_frameCount > 0; }

signals:
    // Any of currentFrame, isPlaying or progress changed.
    void changed();

private:
    class FrameDecoder;

    void scheduleNextFrame();
    void advanceFrame(quint64 chain);
    void requestDecode();
    void frameDecoded(int index, QImage frame);
    void showFrame(int index, const QImage& frame, quint64 use);
    bool isAhead(int index) const;
    void reset();
    void dropCachedFrames();

    // MemoryBudget::Member
    qint64 budgetedBytes() const override { return m_cachedFrameBytes; }
    std::optional<quint64> oldestUse() const override;
    void evictOldest() override;

    Scheduler* m_scheduler;
    qint64 m_frameBudgetBytes;
    QImage m_currentFrame;
    bool m_isPlaying = false;
    double m_progress = 0.0;
    int m_frameCount = 0;
    std::vector<double> m_frameDurations;
    double m_totalDuration = 0.0;
    int m_currentIndex = 0;
    TimerId m_timer = 0;
    quint64 m_chain = 0;           // a tick of an older timer chain is ignored
    struct CachedFrame {
        QImage image;
        quint64 lastUse = 0;
    };
    MemoryBudget* m_budget;
    quint64 m_localClock = 0;      // use stamps without a budget
    QHash<int, CachedFrame> m_frameCache;
    qint64 m_cachedFrameBytes = 0;

    // Worker side: reads the frames of the open file, one job at a time.
    std::shared_ptr<FrameDecoder> m_decoder;
    QThreadPool* m_pool = nullptr;
    bool m_decoding = false;
    int m_settledIndex = -1;       // the index currentFrame stands for
    QHash<int, QImage> m_ahead;    // decoded ahead, not shown yet (null: failed)
    WorkerDelivery m_delivery{this}; // last: drops deliveries once destruction starts
};

} // namespace quorvane
