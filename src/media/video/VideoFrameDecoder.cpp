/*
 * Opens a video file with FFmpeg, finds the frame for a requested time and returns it as an
 * upright, scaled-down QImage. decodeFrame() runs the steps in order: open the file, pick the
 * video stream, seek back, feed packets to the decoder until the tolerance is satisfied, then
 * convert the kept frame. The FFmpeg objects belong to smart pointers local to the call, so early
 * returns release them and calls share no state here.
 */
#include "media/video/VideoFrameDecoder.h"

#include <QFile>
#include <QTransform>

#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace quorvane::VideoFrameDecoder {

namespace {

QString avError(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleFreer {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;

Result<FormatPtr> openFile(const QString& filePath)
{
    if (!QFile::exists(filePath))
        return failure(QStringLiteral("no such file: %1").arg(filePath));
    AVFormatContext* raw = nullptr;
    const QByteArray path = QFile::encodeName(filePath);
    int code = avformat_open_input(&raw, path.constData(), nullptr, nullptr);
    if (code < 0)
        return failure(QStringLiteral("cannot open %1: %2").arg(filePath, avError(code)));
    // Ownership starts only here: when opening fails, FFmpeg has left no context to close.
    FormatPtr format(raw);
    code = avformat_find_stream_info(format.get(), nullptr);
    if (code < 0)
        return failure(QStringLiteral("cannot read streams of %1: %2").arg(filePath, avError(code)));
    return format;
}

double rotationOf(const AVStream* stream)
{
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // A display matrix is nine 32-bit integers; shorter data counts as no rotation.
    if (!matrix || size < 9 * sizeof(int32_t))
        return 0.0;
    const double angle = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    // A matrix that cannot be inverted gives NaN, which is treated as upright.
    return std::isfinite(angle) ? angle : 0.0;
}

double secondsOf(int64_t timestamp, AVRational base)
{
    // NaN marks a missing timestamp, so that callers can test for it with isfinite instead of
    // comparing a huge negative time.
    return timestamp == AV_NOPTS_VALUE ? std::nan("") : timestamp * av_q2d(base);
}

// The displayed size of the frame (sample aspect applied), scaled down to fit.
QSize targetSize(const AVFrame* frame, int maxPixel, bool quarterTurn)
{
    double width = frame->width;
    const double height = frame->height;
    // Samples need not be square: 1440x1080 with aspect 4:3 is shown 1920 wide. Only the width is
    // stretched; an unset aspect leaves it alone.
    const AVRational aspect = frame->sample_aspect_ratio;
    if (aspect.num > 0 && aspect.den > 0 && aspect.num != aspect.den)
        width = width * aspect.num / aspect.den;
    // The bound applies to the upright picture.
    const double uprightWidth = quarterTurn ? height : width;
    const double uprightHeight = quarterTurn ? width : height;
    // Frames are never enlarged, and a maxPixel of zero or less keeps the full size. For 1920x1080
    // and maxPixel 512 the scale is 512/1920, which gives 512x288.
    double scale = 1.0;
    if (maxPixel > 0)
        scale = std::min({1.0, maxPixel / uprightWidth, maxPixel / uprightHeight});
    // The size is still that of the unrotated frame, because toImage() scales before it rotates.
    // At least one pixel stays on each side of a very narrow picture.
    return QSize(std::max(1, int(std::lround(width * scale))), std::max(1, int(std::lround(height * scale))));
}

Result<QImage> toImage(const AVFrame* frame, int maxPixel, double rotation)
{
    // Both 90 and 270 degrees, with either sign, leave 90 here, while 180 leaves 0. The one-degree
    // margin allows for inexact matrices.
    const double turns = std::fmod(std::fabs(rotation), 180.0);
    const bool quarterTurn = std::fabs(turns - 90.0) < 1.0;
    const QSize size = targetSize(frame, maxPixel, quarterTurn);
    std::unique_ptr<SwsContext, ScaleFreer> scaler(
        sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), size.width(),
                       size.height(), AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler)
        return failure(QStringLiteral("cannot convert the frame's pixel format"));
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return failure(QStringLiteral("out of memory for a %1x%2 frame").arg(size.width()).arg(size.height()));
    // RGB32 is a packed format, so the scaler writes straight into the image's one plane, using
    // its own line stride.
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    // FFmpeg's angle is counterclockwise and Qt's is clockwise on screen, hence the minus. Angles
    // under half a degree are not worth resampling the picture.
    if (std::fabs(rotation) >= 0.5)
        image = image.transformed(QTransform().rotate(-rotation), Qt::SmoothTransformation);
    return image;
}

} // namespace

Result<QImage> decodeFrame(const QString& filePath, double seconds, int maxPixel, Tolerance tolerance)
{
    auto opened = openFile(filePath);
    if (!opened)
        return opened.error();
    AVFormatContext* format = opened->get();

    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec)
        return failure(QStringLiteral("no decodable video stream in %1").arg(filePath));
    AVStream* stream = format->streams[index];
    // Discarding the other streams spares the demuxer from handing over audio and other packets
    // that would only be dropped.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = (int(i) == index) ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    CodecPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        return failure(QStringLiteral("out of memory for a decoder"));
    int code = avcodec_parameters_to_context(decoder.get(), stream->codecpar);
    if (code >= 0)
        code = avcodec_open2(decoder.get(), codec, nullptr);
    if (code < 0)
        return failure(QStringLiteral("cannot open the decoder for %1: %2").arg(filePath, avError(code)));

    // A negative, infinite or NaN time means the start of the video, which needs no seek.
    const double target = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
    if (target > 0) {
        // The stream's clock may not begin at zero. With a time base of 1/90000, 2.5 seconds is
        // 225000 ticks, to which the start time is added; startOffset takes it off again when
        // frames are compared.
        const int64_t timestamp = int64_t(target / av_q2d(stream->time_base))
                                  + (stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time);
        // Seeking backward lands on a keyframe at or before the target, from which decoding can
        // begin. A failed seek is no error: frames are then read from the current position.
        if (av_seek_frame(format, index, timestamp, AVSEEK_FLAG_BACKWARD) >= 0)
            avcodec_flush_buffers(decoder.get());
    }
    const double startOffset =
        stream->start_time == AV_NOPTS_VALUE ? 0.0 : secondsOf(stream->start_time, stream->time_base);

    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    FramePtr kept(av_frame_alloc());
    if (!packet || !frame || !kept)
        return failure(QStringLiteral("out of memory for a frame"));
    bool haveKept = false;
    bool done = false;
    bool draining = false;

    // Takes one decoded frame; true when the search is over.
    auto consider = [&](AVFrame* decoded) {
        // Default takes the first frame that comes out, which after a seek may lie before the
        // target. A frame without a usable time also ends the search, since it cannot be compared.
        const double time = secondsOf(decoded->best_effort_timestamp, stream->time_base) - startOffset;
        if (tolerance == Tolerance::Default || !std::isfinite(time)) {
            av_frame_move_ref(kept.get(), decoded);
            haveKept = true;
            return true;
        }
        // Exact: the frame on screen at the target is the last one that starts
        // at or before it (a tiny slack absorbs timestamp rounding).
        if (time > target + 1e-4 && haveKept)
            return true;
        // With a target of 0.05 and frames at 0, 0.033 and 0.067, the first two are kept in turn
        // and the third ends the search, leaving 0.033.
        av_frame_unref(kept.get());
        av_frame_move_ref(kept.get(), decoded);
        haveKept = true;
        // True only when the very first frame already starts after the target; it is then the
        // closest one to be had.
        return time > target + 1e-4;
    };

    while (!done) {
        if (!draining) {
            code = av_read_frame(format, packet.get());
            if (code < 0) {
                // A read error is handled like the end of the file. The null packet tells the
                // decoder to give out the frames it still holds back for reordering.
                draining = true;
                avcodec_send_packet(decoder.get(), nullptr);
            } else {
                if (packet->stream_index == index)
                    avcodec_send_packet(decoder.get(), packet.get());
                av_packet_unref(packet.get());
            }
        }
        // One packet may yield no frame or several, so the decoder is emptied before the next
        // packet is sent.
        while (!done) {
            code = avcodec_receive_frame(decoder.get(), frame.get());
            if (code == AVERROR(EAGAIN))
                break;
            if (code < 0) { // end of stream or a decoding error: use what we have
                done = true;
                break;
            }
            done = consider(frame.get());
            av_frame_unref(frame.get());
        }
        // No more packets will come, so a decoder that still asks for input would keep this loop
        // running forever.
        if (draining && code == AVERROR(EAGAIN))
            break;
    }
    // A target past the end is no failure in exact mode: the last frame decoded is still in
    // `kept`.
    if (!haveKept)
        return failure(QStringLiteral("no frame could be decoded from %1").arg(filePath));
    return toImage(kept.get(), maxPixel, rotationOf(stream));
}

} // namespace quorvane::VideoFrameDecoder
