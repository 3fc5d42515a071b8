#pragma once

#include "media/images/MemoryBudget.h"
#include "platform/time/Scheduler.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QImageReader;
class QBuffer;

namespace quorvane {

// Plays an animated GIF or WebP file frame by frame. Frames are decoded when
// shown; each one is timed by its own delay on a one-shot timer. Its cached
// frames are a member of a MemoryBudget: they give way, least recently shown
// first, when the media caches together cost too much. Main thread.
class GifEngine : public QObject, private MemoryBudget::Member {
    Q_OBJECT
public:
    // Animations up to this many frames keep decoded frames, as many as fit
    // in the byte budget; the others are decoded again when shown.
    static constexpr int maxCachedFrameCount = 49;
    // A dozen frames of 1000 x 1000 pixels.
    static constexpr qint64 defaultFrameBudgetBytes = 48LL * 1024 * 1024;

    // scheduler: nullptr means the shared one. budget: the media caches'
    // shared one by default; nullptr keeps the frames outside any.
    explicit GifEngine(const QString& filePath, Scheduler* scheduler = nullptr, QObject* parent = nullptr,
                       qint64 frameBudgetBytes = defaultFrameBudgetBytes,
                       MemoryBudget* budget = &MemoryBudget::shared());
    ~GifEngine() override;

    // Stops playing, forgets the previous file and its frames, then opens the
    // file, reads every frame's delay and shows frame 0. A file that cannot
    // be read leaves the engine empty.
    void load(const QString& filePath);

    void play();
    void pause();
    void togglePlay();
    // Shows the frame visible at `progress` (0 to 1) of the total duration.
    void seek(double progress);
    // Shows one frame by index and sets the progress.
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

signals:
    // Any of currentFrame, isPlaying or progress changed.
    void changed();

private:
    void scheduleNextFrame();
    void advanceFrame(quint64 chain);
    QImage decodeFrame(int index);
    void setProgress(double progress);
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
    QByteArray m_data;
    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<QImageReader> m_reader;
    int m_readerNextIndex = 0;     // frame the sequential reader gives next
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
};

} // namespace quorvane
