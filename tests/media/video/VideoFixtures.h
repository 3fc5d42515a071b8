#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace quorvane::test {

inline bool hasFfmpeg()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty();
}

// Runs ffmpeg quietly; true when it wrote the file.
inline bool runFfmpeg(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                              QStringLiteral("-y")}
                      + arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        ADD_FAILURE() << "ffmpeg failed: " << process.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

// Three seconds at 10 fps: red, then green, then blue, one second each, with a
// single key frame so that an exact frame needs decoding from the start.
inline bool makeColourSequence(const QString& path, const QString& codec = QStringLiteral("libx264"))
{
    QStringList args{
        QStringLiteral("-filter_complex"),
        QStringLiteral("color=c=red:s=64x48:d=1:r=10[a];color=c=lime:s=64x48:d=1:r=10[b];"
                       "color=c=blue:s=64x48:d=1:r=10[c];[a][b][c]concat=n=3:v=1:a=0"),
        QStringLiteral("-c:v"), codec, QStringLiteral("-g"), QStringLiteral("100")};
    if (codec == QLatin1String("libx264"))
        args << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    else
        args << QStringLiteral("-b:v") << QStringLiteral("200k");
    return runFfmpeg(args << path);
}

// A 320x160 picture: red left half, blue right half.
inline bool makeHalves(const QString& path, const QString& codec = QStringLiteral("libx264"))
{
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("color=c=red:s=160x160:d=1:r=10"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                     QStringLiteral("-i"), QStringLiteral("color=c=blue:s=160x160:d=1:r=10"),
                     QStringLiteral("-filter_complex"), QStringLiteral("[0][1]hstack"), QStringLiteral("-c:v"), codec};
    if (codec == QLatin1String("libx264"))
        args << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    return runFfmpeg(args << path);
}

// A copy of `source` whose display matrix asks for `degrees` of rotation.
inline bool withRotation(const QString& source, const QString& path, int degrees)
{
    return runFfmpeg({QStringLiteral("-i"), source, QStringLiteral("-c"), QStringLiteral("copy"),
                      QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=%1").arg(degrees), path});
}

// The frame ffmpeg itself shows (rotation applied), as a PNG.
inline bool referenceFrame(const QString& video, const QString& png)
{
    return runFfmpeg({QStringLiteral("-i"), video, QStringLiteral("-frames:v"), QStringLiteral("1"), png});
}

} // namespace quorvane::test
