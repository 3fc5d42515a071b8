/*
 * Shows one animation file as a picture that changes on timer ticks while a worker does the
 * decoding. Loading resets the engine, reads the delays and asks for frame 0. From then on
 * loadFrame moves index and progress at once and takes the picture from the cache or from the
 * frames decoded ahead; when neither has it, requestDecode starts a job. Each result lands in
 * frameDecoded, which asks for the next one, so a decoder never has two jobs. The picture has
 * caught up when m_settledIndex equals m_currentIndex.
 */
#include "media/animated/GifEngine.h"

#include "media/animated/AnimatedImageDelays.h"
#include "media/images/ImageDecoding.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

namespace quorvane {

// The frames of one file, read on a worker. Its own copy of the bytes and
// its own reader; the engine runs one job on it at a time.
class GifEngine::FrameDecoder {
public:
    explicit FrameDecoder(QByteArray data) : m_data(std::move(data)) {}

    QImage decode(int index)
    {
        if (!m_reader)
            restart();
        if (index != m_next) {
            // A format that can jump costs one read. Otherwise, wanting frame 3 with m_next at 5
            // starts over and reads 0, 1 and 2 away first.
            if (m_reader->jumpToImage(index)) {
                m_next = index;
            } else {
                // Sequential formats read on from where they are, or start over.
                if (m_next < 0 || index < m_next)
                    restart();
                while (m_next < index) {
                    if (m_reader->read().isNull()) {
                        m_next = -1;
                        return {};
                    }
                    ++m_next;
                }
            }
        }
        QImage frame = m_reader->read();
        m_next = frame.isNull() ? -1 : index + 1; // after a failure the position is unknown
        return frame;
    }

private:
    void restart()
    {
        // The reader goes first because it points at the buffer about to be replaced.
        m_reader.reset();
        m_buffer = std::make_unique<QBuffer>(&m_data);
        m_buffer->open(QIODevice::ReadOnly);
        m_reader = std::make_unique<QImageReader>(m_buffer.get());
        m_next = 0;
    }

    QByteArray m_data;
    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<QImageReader> m_reader;
    int m_next = 0; // the frame the reader gives next
};

GifEngine::GifEngine(const QString& filePath, Scheduler* scheduler, QObject* parent, qint64 frameBudgetBytes,
                     MemoryBudget* budget)
    : QObject(parent),
      m_scheduler(scheduler ? scheduler : &Scheduler::shared()),
      m_frameBudgetBytes(std::max<qint64>(0, frameBudgetBytes)),
      m_budget(budget)
{
    if (m_budget)
        m_budget->attach(this);
    // The changed() emitted in here reaches nobody, as nothing can be connected yet; a creator has
    // to read the state itself.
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
    // Cache and byte count change together, since the budget is told m_cachedFrameBytes. The shown
    // picture survives in m_currentFrame.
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

// The frame on show can be the one evicted; m_currentFrame shares its pixels, so the picture
// stays.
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
    // A frame of the previous file still decoding is dropped when it lands.
    m_delivery.advanceGeneration();
    m_decoder.reset();
    // The dropped result will never clear this flag, so it is cleared here, or the next file would
    // never decode. The old job keeps its own reference to the old decoder.
    m_decoding = false;
    // Differs from m_currentIndex (0), which is what makes requestDecode ask for frame 0 of the
    // next file.
    m_settledIndex = -1;
    m_ahead.clear();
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
    if (filePath.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        emit changed();
        return;
    }
    const QByteArray data = file.readAll();
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Frames decode at full size: the header must be within the pixel
    // budget before any of them is read.
    if (!ImageDecoding::fitsPixelBudget(ImageDecoding::imageSize(data)) || !reader.canRead()) {
        emit changed();
        return;
    }

    const auto stored = AnimatedImageDelays::storedDelays(data);
    int count = reader.imageCount();
    // Without a count from the reader, the number of stored delays decides: 12 delays make 12
    // frames, and no delays at all make a still picture.
    if (count <= 0)
        count = stored ? int(stored->size()) : 1;
    m_frameCount = count;
    for (int i = 0; i < m_frameCount; ++i) {
        // Frames past the stored list read as 0 and so get the default: with 5 frames and 3
        // delays, the last two play for 0.1 s each.
        const double raw = stored && i < int(stored->size()) ? (*stored)[size_t(i)] : 0.0;
        const double delay = AnimatedImageDelays::effectiveDelay(raw);
        m_frameDurations.push_back(delay);
        m_totalDuration += delay;
    }
    m_decoder = std::make_shared<FrameDecoder>(data);
    loadFrame(0);
}

bool GifEngine::isAhead(int index) const
{
    if (!m_isPlaying || m_frameCount < 2)
        return false;
    // Counts forward around the loop: of 10 frames with 9 shown, index 1 is (1 - 9 + 10) % 10 = 2
    // ahead, while index 8 is 9 ahead and out of range.
    const int distance = (index - m_currentIndex + m_frameCount) % m_frameCount;
    return distance >= 1 && distance <= decodeAheadFrames;
}

void GifEngine::requestDecode()
{
    if (m_decoding || !m_decoder)
        return;
    // The frame asked for first, then the ones a playing engine shows next.
    int target = -1;
    if (m_settledIndex != m_currentIndex) {
        target = m_currentIndex;
    } else if (m_isPlaying) {
        // The second bound keeps a short loop from reaching the shown frame again: with 2 frames
        // only step 1 is tried. A failed frame waits in m_ahead as a null image, so it is not
        // retried on the spot.
        for (int step = 1; step <= decodeAheadFrames && step < m_frameCount; ++step) {
            const int index = (m_currentIndex + step) % m_frameCount;
            if (!m_frameCache.contains(index) && !m_ahead.contains(index)) {
                target = index;
                break;
            }
        }
    }
    if (target < 0)
        return;
    m_decoding = true;
    QThreadPool& pool = m_pool ? *m_pool : *QThreadPool::globalInstance();
    // The job holds only the decoder and an index, so it can outlive the engine. Only the delivery
    // uses this, and m_delivery posts nothing once its destruction has begun.
    m_delivery.run(
        pool, [decoder = m_decoder, target] { return decoder->decode(target); },
        [this, target](QImage frame) { frameDecoded(target, std::move(frame)); });
}

void GifEngine::frameDecoded(int index, QImage frame)
{
    // Cleared before anything else, or the requestDecode calls below, and those made by listeners
    // of changed(), would return at once.
    m_decoding = false;
    // When time moved from frame 4 to 5 during the decode, frame 4 fails this test and the closing
    // requestDecode asks for 5.
    if (index == m_currentIndex && m_settledIndex != m_currentIndex) {
        // A frame that cannot be decoded leaves the previous picture.
        m_settledIndex = index;
        if (!frame.isNull())
            showFrame(index, frame, m_budget ? m_budget->nextUse() : ++m_localClock);
        emit changed();
    } else {
        if (m_currentFrame.isNull() && !frame.isNull()) {
            // Time moved past it while it decoded; still better than nothing.
            m_currentFrame = frame;
            emit changed();
        }
        if (isAhead(index))
            m_ahead.insert(index, std::move(frame));
    }
    requestDecode();
}

void GifEngine::showFrame(int index, const QImage& frame, quint64 use)
{
    const qint64 bytes = frame.sizeInBytes();
    const bool fitsShared = !m_budget || bytes <= m_budget->maxBytes();
    // A full cache keeps what it has and takes no more: at 4,000,000 bytes a frame, the default
    // budget holds 12 and a 13th is decoded on every loop. A frame larger than the whole shared
    // budget is not inserted, as it could not stay.
    if (!m_frameCache.contains(index) && m_frameCount <= maxCachedFrameCount && fitsShared
        && m_cachedFrameBytes + bytes <= m_frameBudgetBytes) {
        m_frameCache.insert(index, CachedFrame{frame, use});
        m_cachedFrameBytes += bytes;
        // Trimmed only after the byte count includes the new frame, so that the budget sees the
        // true cost.
        if (m_budget)
            m_budget->trim();
    }
    m_currentFrame = frame;
}

void GifEngine::loadFrame(int index)
{
    if (!m_decoder || index < 0 || index >= m_frameCount)
        return;
    m_currentIndex = index;
    const quint64 use = m_budget ? m_budget->nextUse() : ++m_localClock;
    if (const auto cached = m_frameCache.find(index); cached != m_frameCache.end()) {
        cached->lastUse = use;
        m_currentFrame = cached->image;
        m_settledIndex = index;
    } else if (const auto ahead = m_ahead.find(index); ahead != m_ahead.end()) {
        const QImage frame = ahead.value();
        m_ahead.erase(ahead);
        if (!frame.isNull())
            showFrame(index, frame, use);
        // Also set for a null image: the frame failed, the previous picture stays and no decode is
        // repeated for it.
        m_settledIndex = index;
    }
    // Frames behind the shown one are not needed ahead any more.
    for (auto it = m_ahead.begin(); it != m_ahead.end();)
        it = isAhead(it.key()) ? std::next(it) : m_ahead.erase(it);
    double before = 0.0;
    for (int i = 0; i < index; ++i)
        before += m_frameDurations[size_t(i)];
    // The start of the frame, so the last one stays below 1: with delays 0.1, 0.2 and 0.1, index 2
    // gives 0.3 / 0.4 = 0.75.
    m_progress = m_totalDuration > 0 ? before / m_totalDuration : 0.0;
    emit changed();
    requestDecode();
}

void GifEngine::play()
{
    if (m_isPlaying || m_frameCount < 2)
        return;
    m_isPlaying = true;
    emit changed();
    scheduleNextFrame();
    requestDecode();
}

void GifEngine::pause()
{
    const bool wasPlaying = m_isPlaying;
    m_isPlaying = false;
    if (m_timer)
        m_scheduler->cancel(m_timer);
    m_timer = 0;
    // A tick that slips past the cancel carries the old number and is ignored. A decode under way
    // still lands, but is kept only if it is the current frame or no picture exists yet.
    ++m_chain;
    m_ahead.clear(); // only a playing engine needs frames ahead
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
        // Adds in the same order as load did, so the sum reaches the total exactly and progress 1
        // finds the last frame. With delays 0.1, 0.2 and 0.1, progress 0.5 means 0.2 s and stops
        // at index 1.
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
    // The scheduler may hold the callback longer than the engine lives.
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
    // This timer has fired, so scheduleNextFrame has nothing to cancel.
    m_timer = 0;
    loadFrame((m_currentIndex + 1) % m_frameCount);
    // The delay is that of the frame just loaded, so this follows loadFrame. If a listener paused
    // meanwhile, nothing is scheduled.
    scheduleNextFrame();
}

} // namespace quorvane
