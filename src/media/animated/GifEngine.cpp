#include "media/animated/GifEngine.h"

#include "media/animated/AnimatedImageDelays.h"
#include "media/images/ImageDecoding.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPointer>

#include <algorithm>

namespace quorvane {

GifEngine::GifEngine(const QString& filePath, Scheduler* scheduler, QObject* parent, qint64 frameBudgetBytes,
                     MemoryBudget* budget)
    : QObject(parent),
      m_scheduler(scheduler ? scheduler : &Scheduler::shared()),
      m_frameBudgetBytes(std::max<qint64>(0, frameBudgetBytes)),
      m_budget(budget)
{
    if (m_budget)
        m_budget->attach(this);
    load(filePath);
}

GifEngine::~GifEngine()
{
    if (m_timer)
        m_scheduler->cancel(m_timer);
    if (m_budget)
        m_budget->detach(this);
}

void GifEngine::dropCachedFrames()
{
    m_frameCache.clear();
    m_cachedFrameBytes = 0;
}

std::optional<quint64> GifEngine::oldestUse() const
{
    std::optional<quint64> oldest;
    for (const CachedFrame& frame : m_frameCache)
        if (!oldest || frame.lastUse < *oldest)
            oldest = frame.lastUse;
    return oldest;
}

void GifEngine::evictOldest()
{
    auto oldest = m_frameCache.end();
    for (auto it = m_frameCache.begin(); it != m_frameCache.end(); ++it)
        if (oldest == m_frameCache.end() || it->lastUse < oldest->lastUse)
            oldest = it;
    if (oldest == m_frameCache.end())
        return;
    m_cachedFrameBytes -= oldest->image.sizeInBytes();
    m_frameCache.erase(oldest);
}

void GifEngine::reset()
{
    if (m_timer)
        m_scheduler->cancel(m_timer);
    m_timer = 0;
    ++m_chain;
    m_isPlaying = false;
    m_currentFrame = QImage();
    m_progress = 0.0;
    m_reader.reset();
    m_buffer.reset();
    m_data.clear();
    m_readerNextIndex = 0;
    m_frameCount = 0;
    m_frameDurations.clear();
    m_totalDuration = 0.0;
    m_currentIndex = 0;
    dropCachedFrames();
}

void GifEngine::load(const QString& filePath)
{
    // Nothing of the previous file may show through, also when this one fails.
    reset();
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        emit changed();
        return;
    }
    m_data = file.readAll();
    m_buffer = std::make_unique<QBuffer>(&m_data);
    m_buffer->open(QIODevice::ReadOnly);
    m_reader = std::make_unique<QImageReader>(m_buffer.get());
    // Frames decode at full size on this thread: the header must be within
    // the pixel budget before any of them is read.
    if (!ImageDecoding::fitsPixelBudget(ImageDecoding::imageSize(m_data)) || !m_reader->canRead()) {
        reset();
        emit changed();
        return;
    }

    const auto stored = AnimatedImageDelays::storedDelays(m_data);
    int count = m_reader->imageCount();
    if (count <= 0)
        count = stored ? int(stored->size()) : 1;
    m_frameCount = count;
    for (int i = 0; i < m_frameCount; ++i) {
        const double raw = stored && i < int(stored->size()) ? (*stored)[size_t(i)] : 0.0;
        const double delay = AnimatedImageDelays::effectiveDelay(raw);
        m_frameDurations.push_back(delay);
        m_totalDuration += delay;
    }
    loadFrame(0);
}

QImage GifEngine::decodeFrame(int index)
{
    if (index != m_readerNextIndex) {
        if (!m_reader->jumpToImage(index)) {
            // Sequential formats: start over and read up to the frame.
            m_buffer->seek(0);
            m_reader = std::make_unique<QImageReader>(m_buffer.get());
            m_readerNextIndex = 0;
            while (m_readerNextIndex < index) {
                if (m_reader->read().isNull())
                    return {};
                ++m_readerNextIndex;
            }
        } else {
            m_readerNextIndex = index;
        }
    }
    QImage frame = m_reader->read();
    m_readerNextIndex = frame.isNull() ? -1 : index + 1; // after a failure the position is unknown
    return frame;
}

void GifEngine::loadFrame(int index)
{
    if (!m_reader || index < 0 || index >= m_frameCount)
        return;
    m_currentIndex = index;
    const quint64 use = m_budget ? m_budget->nextUse() : ++m_localClock;
    const auto cached = m_frameCache.find(index);
    if (cached != m_frameCache.end()) {
        cached->lastUse = use;
        m_currentFrame = cached->image;
    } else {
        const QImage frame = decodeFrame(index);
        if (!frame.isNull()) {
            const qint64 bytes = frame.sizeInBytes();
            const bool fitsShared = !m_budget || bytes <= m_budget->maxBytes();
            if (m_frameCount <= maxCachedFrameCount && fitsShared && m_cachedFrameBytes + bytes <= m_frameBudgetBytes) {
                m_frameCache.insert(index, CachedFrame{frame, use});
                m_cachedFrameBytes += bytes;
                if (m_budget)
                    m_budget->trim();
            }
            m_currentFrame = frame;
        }
    }
    double before = 0.0;
    for (int i = 0; i < index; ++i)
        before += m_frameDurations[size_t(i)];
    m_progress = m_totalDuration > 0 ? before / m_totalDuration : 0.0;
    emit changed();
}

void GifEngine::play()
{
    if (m_isPlaying || m_frameCount < 2)
        return;
    m_isPlaying = true;
    emit changed();
    scheduleNextFrame();
}

void GifEngine::pause()
{
    const bool wasPlaying = m_isPlaying;
    m_isPlaying = false;
    if (m_timer)
        m_scheduler->cancel(m_timer);
    m_timer = 0;
    ++m_chain;
    if (wasPlaying)
        emit changed();
}

void GifEngine::togglePlay()
{
    if (m_isPlaying)
        pause();
    else
        play();
}

void GifEngine::seek(double progress)
{
    if (m_totalDuration <= 0)
        return;
    const double target = std::clamp(progress, 0.0, 1.0) * m_totalDuration;
    int index = 0;
    double sum = 0.0;
    for (int i = 0; i < m_frameCount; ++i) {
        sum += m_frameDurations[size_t(i)];
        if (sum >= target) {
            index = i;
            break;
        }
    }
    loadFrame(index);
}

bool GifEngine::hasPendingTimer() const
{
    return m_timer != 0 && m_scheduler->isScheduled(m_timer);
}

void GifEngine::scheduleNextFrame()
{
    if (!m_isPlaying || m_frameCount == 0)
        return;
    // One chain only: whatever was pending is replaced, and its tick, should
    // it still arrive, no longer matches the chain.
    if (m_timer)
        m_scheduler->cancel(m_timer);
    const quint64 chain = ++m_chain;
    const double delay = m_frameDurations[size_t(m_currentIndex)];
    QPointer<GifEngine> self(this);
    m_timer = m_scheduler->scheduleOnce(delay, [self, chain] {
        if (self)
            self->advanceFrame(chain);
    });
}

void GifEngine::advanceFrame(quint64 chain)
{
    if (!m_isPlaying || chain != m_chain)
        return;
    m_timer = 0;
    loadFrame((m_currentIndex + 1) % m_frameCount);
    scheduleNextFrame();
}

} // namespace quorvane
