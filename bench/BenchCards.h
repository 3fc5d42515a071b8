#pragma once

// The card count a board benchmark runs at, and its figures' labels.
//
// QUORVANE_BENCH_CARDS=<n> (or --cards=<n> on the command line) sets the
// count; without it each benchmark keeps its own. Every figure is printed
// with the count in its label ("list-rebuild-100000 ms"); at the benchmark's
// own count the label it has always had is printed too, so earlier runs stay
// comparable.

#include <QByteArray>
#include <QtGlobal>

#include <cstdio>
#include <cstring>
#include <string>

namespace quorvane::bench {

inline int& cardCountStorage()
{
    static int count = 0;
    return count;
}

// Reads the setting once: the first call names the benchmark's own count.
// Removes a --cards argument, which Google Benchmark would refuse.
inline int initCardCount(int defaultCount, int* argc = nullptr, char** argv = nullptr)
{
    int count = defaultCount;
    const QByteArray fromEnvironment = qgetenv("QUORVANE_BENCH_CARDS");
    if (!fromEnvironment.isEmpty())
        count = fromEnvironment.toInt();
    if (argc && argv) {
        int kept = 1;
        for (int i = 1; i < *argc; ++i) {
            if (std::strncmp(argv[i], "--cards=", 8) == 0)
                count = std::atoi(argv[i] + 8);
            else
                argv[kept++] = argv[i];
        }
        *argc = kept;
    }
    if (count < 1)
        count = defaultCount;
    cardCountStorage() = count;
    return count;
}

inline int cardCount() { return cardCountStorage(); }

// Prints "<name>-<count> <unit>: <value>", and "<name> <unit>: <value>" too
// when the run is at the benchmark's own count.
inline void printFigure(const char* name, const char* unit, const char* format, double value, int defaultCount)
{
    const std::string valueText = [&] {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, format, value);
        return std::string(buffer);
    }();
    if (cardCount() == defaultCount)
        std::printf("%s %s: %s\n", name, unit, valueText.c_str());
    std::printf("%s-%d %s: %s\n", name, cardCount(), unit, valueText.c_str());
}

} // namespace quorvane::bench
