/*
 * Copies the board's progress values into a plain snapshot and derives from it the one title,
 * status and fraction to show. The choice depends on the snapshot alone, so it can be made without
 * a view model.
 */
#include "views/chrome/SaveProgressContent.h"

#include "viewmodels/QuorvaneViewModel.h"

#include <algorithm>
#include <cmath>

namespace quorvane {

SaveProgressSnapshot SaveProgressSnapshot::of(const QuorvaneViewModel& viewModel)
{
    SaveProgressSnapshot s;
    s.isSaving = viewModel.isSaving();
    s.saveProgress = viewModel.saveProgress();
    s.saveStatusLabel = viewModel.saveStatusLabel();
    s.isLoading = viewModel.isLoading();
    s.loadProgress = viewModel.loadProgress();
    s.loadStatusLabel = viewModel.loadStatusLabel();
    s.boardResetProgress = viewModel.boardResetProgress();
    s.isImportingFiles = viewModel.isImportingFiles();
    s.importProgress = viewModel.importProgress();
    s.importStatusLabel = viewModel.importStatusLabel();
    return s;
}

// NaN needs its own test: its comparisons are all false, so std::clamp would hand it back
// unchanged.
double SaveProgressContent::clampedFraction(double value)
{
    if (std::isnan(value))
        return 0.0;
    return std::clamp(value, 0.0, 1.0);
}

SaveProgressContent SaveProgressContent::from(const SaveProgressSnapshot& s)
{
    SaveProgressContent c;
    if (s.isSaving) {
        c = {QStringLiteral("Saving Board"), s.saveStatusLabel, s.saveProgress};
    } else if (s.isLoading) {
        c = {QStringLiteral("Opening Board"), s.loadStatusLabel, s.loadProgress};
    } else if (s.boardResetProgress) {
        c = {QStringLiteral("Initializing Board..."), QString(), *s.boardResetProgress};
    } else if (s.isImportingFiles && s.importStatusLabel.toLower().contains(QLatin1String("capturing webpage"))) {
        // A web capture is an import told apart only by its label, compared in lower case;
        // rewording that label would turn the title into "Adding Files".
        c = {QStringLiteral("Capturing Webpage"), s.importStatusLabel, s.importProgress};
    } else if (s.isImportingFiles) {
        c = {QStringLiteral("Adding Files"), s.importStatusLabel, s.importProgress};
    } else {
        // Reached when nothing runs, with whatever the import fields still hold.
        c = {QStringLiteral("Processing"), s.importStatusLabel, s.importProgress};
    }
    c.progress = clampedFraction(c.progress);
    return c;
}

} // namespace quorvane
