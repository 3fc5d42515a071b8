/*
 * Makes small animated images with command-line tools for the animation tests. A test first asks
 * hasTool, then makes the colour frames in a folder, and then joins them into a GIF or WebP by
 * colour name in that same folder. runTool reports a failure itself and returns false, so callers
 * can stop with a plain assertion.
 */
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

namespace quorvane::test {

// Looks through the PATH; an empty result means that the tool was not found.
inline bool hasTool(const char* name)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

inline bool runTool(const QString& program, const QStringList& arguments, const QString& folder)
{
    QProcess process;
    // The tool runs inside the folder, so bare names such as "red.png" are enough as arguments.
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    // waitForFinished is also false when the program could not start, so that case fails here
    // along with a timeout, a crash and a nonzero exit code.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

// Solid 8x8 frames named after their colour ("red.png", ...), in `folder`.
inline bool makeColourFrames(const QString& folder, const QStringList& colours)
{
    for (const QString& colour : colours)
        if (!runTool(QStringLiteral("convert"),
                     {QStringLiteral("-size"), QStringLiteral("8x8"), QStringLiteral("xc:") + colour,
                      colour + QStringLiteral(".png")},
                     folder))
            return false;
    return true;
}

// A GIF of the given frames, each with its delay in centiseconds.
inline bool makeGif(const QString& folder, const QString& name, const std::vector<std::pair<QString, int>>& frames)
{
    QStringList args;
    // The delay must come before the image it applies to: {red, 10} becomes -delay 10 red.png.
    for (const auto& [colour, centiseconds] : frames)
        args << QStringLiteral("-delay") << QString::number(centiseconds) << colour + QStringLiteral(".png");
    // A loop count of 0 means repeat without end.
    args << QStringLiteral("-loop") << QStringLiteral("0") << name;
    return runTool(QStringLiteral("convert"), args, folder);
}

// An animated WebP of the given frames, each with its duration in milliseconds.
inline bool makeWebp(const QString& folder, const QString& name, const std::vector<std::pair<QString, int>>& frames)
{
    // Lossless coding keeps the solid colours exact, so tests can recognise a frame by its colour.
    QStringList args{QStringLiteral("-loop"), QStringLiteral("0"), QStringLiteral("-lossless")};
    for (const auto& [colour, ms] : frames)
        args << QStringLiteral("-d") << QString::number(ms) << colour + QStringLiteral(".png");
    args << QStringLiteral("-o") << name;
    return runTool(QStringLiteral("img2webp"), args, folder);
}

} // namespace quorvane::test
