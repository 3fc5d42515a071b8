#pragma once

#include <QString>

#include <optional>

namespace quorvane {

class QuorvaneViewModel;

// The board's progress properties at one moment.
struct SaveProgressSnapshot {
    bool isSaving = false;
    double saveProgress = 0;
    QString saveStatusLabel;
    bool isLoading = false;
    double loadProgress = 0;
    QString loadStatusLabel;
    std::optional<double> boardResetProgress;
    bool isImportingFiles = false;
    double importProgress = 0;
    QString importStatusLabel;

    static SaveProgressSnapshot of(const QuorvaneViewModel& viewModel);
    // A save, load, board reset or import is under way.
    bool anyRunning() const { return isSaving || isLoading || boardResetProgress.has_value() || isImportingFiles; }
};

// What the progress panel shows: the first operation that runs wins, saving
// before opening, a board reset, a web capture and adding files.
struct SaveProgressContent {
    QString title;
    QString status; // empty: no status line
    double progress = 0; // 0…1

    static SaveProgressContent from(const SaveProgressSnapshot& snapshot);
    // Fractions come from many places: out of range is clamped, NaN is 0.
    static double clampedFraction(double value);
};

} // namespace quorvane
