#pragma once

// Stand-ins the benchmarks that start the application shell share.

#include "app/BoardFileOpener.h"
#include "viewmodels/folders/AlertPresenter.h"

#include <functional>

namespace quorvane::bench {

// Launch notices would wait for a click: they are answered at once.
class DismissingAlerts final : public AlertPresenter {
public:
    AlertResponse runModal(const AlertDescription&, const AlertPlacement&, const std::function<void()>&) override
    {
        return {};
    }
};

// No board file is given on the command line here.
class NoBoardFiles final : public BoardFileOpener {
public:
    void openBoardFile(const QString&) override {}
};

} // namespace quorvane::bench
