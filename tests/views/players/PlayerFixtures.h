#pragma once

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace quorvane::test {

// Tiny test videos made by ffmpeg once per run: 64x48 test pattern at 10
// frames a second.
inline QString makeVideo(const QString& name, double seconds)
{
    static QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(name);
    if (QFileInfo::exists(path))
        return path;
    const bool webm = name.endsWith(QLatin1String(".webm"), Qt::CaseInsensitive);
    QStringList arguments{"-v", "error", "-f", "lavfi", "-i",
                          QStringLiteral("testsrc=size=64x48:rate=10:duration=%1").arg(seconds), "-pix_fmt", "yuv420p"};
    if (webm)
        arguments << "-c:v" << "libvpx-vp9" << "-f" << "webm";
    else
        arguments << "-c:v" << "libx264" << "-f" << "mp4";
    arguments << "-y" << path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    ffmpeg.waitForFinished(60000);
    return QFileInfo::exists(path) ? path : QString();
}

// A GIF of `frames` frames at 10 a second (a still image with 1).
inline QString makeGif(const QString& name, int frames)
{
    static QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(name);
    if (QFileInfo::exists(path))
        return path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-f", "lavfi", "-i", QStringLiteral("testsrc=size=32x24:rate=10"), "-frames:v",
                  QString::number(frames), "-y", path});
    ffmpeg.waitForFinished(60000);
    return QFileInfo::exists(path) ? path : QString();
}

} // namespace quorvane::test
