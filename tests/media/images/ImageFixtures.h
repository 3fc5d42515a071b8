#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFuture>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstdlib>

// Helpers shared by the media image tests: real files made by real tools, and
// waiting for worker results by running the event loop (never by sleeping).
namespace quorvane::test {

inline bool hasTool(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// Runs a command line tool to completion; false (with its output logged) on failure.
inline bool runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(u' ').toStdString() << " failed: "
                      << process.readAll().toStdString();
        return false;
    }
    return true;
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A picture of four coloured quadrants (top-left red, top-right green,
// bottom-left blue, bottom-right yellow), so that rotation and mirroring
// show in the colours.
inline QImage quadrantImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            QColor color = !bottom ? (right ? Qt::green : Qt::red) : (right ? Qt::yellow : Qt::blue);
            image.setPixelColor(x, y, color);
        }
    }
    return image;
}

inline bool colorsClose(const QColor& a, const QColor& b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The colours at the centres of the four quadrants: TL, TR, BL, BR.
inline QList<QColor> quadrantColors(const QImage& image)
{
    const int w = image.width();
    const int h = image.height();
    return {image.pixelColor(w / 4, h / 4), image.pixelColor(3 * w / 4, h / 4), image.pixelColor(w / 4, 3 * h / 4),
            image.pixelColor(3 * w / 4, 3 * h / 4)};
}

template <typename T>
bool waitFor(const QFuture<T>& future, int timeoutMs = 60000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Continuations on the main thread arrive as posted events.
    QCoreApplication::processEvents();
    return future.isFinished();
}

template <typename T>
T resultOf(const QFuture<T>& future)
{
    EXPECT_TRUE(waitFor(future));
    if (!future.isFinished() || future.isCanceled() || future.resultCount() == 0)
        return T();
    return future.result();
}

// The edge of the hostile images: their headers ask for 16000×16000 pixels
// (a 1 GB image) in a file of a few bytes.
constexpr int hugeEdge = 16000;

inline QByteArray le16(int value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian<quint16>(quint16(value), bytes.data());
    return bytes;
}

// One pixel on a 16000×16000 logical screen: 35 bytes.
inline QByteArray hugeGif()
{
    return QByteArray("GIF89a") + le16(hugeEdge) + le16(hugeEdge) + QByteArray("\x80\x00\x00", 3)
        + QByteArray("\xff\x00\x00\x00\x00\xff", 6) + QByteArray("\x2c", 1) + le16(0) + le16(0) + le16(1) + le16(1)
        + QByteArray("\x00\x02\x02\x44\x01\x00\x3b", 7);
}

// Runs the event loop until the condition holds (or the time is up).
template <typename Condition>
bool processEventsUntil(Condition condition, int timeoutMs = 60000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

} // namespace quorvane::test
