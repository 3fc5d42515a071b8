#pragma once

#include "platform/time/Scheduler.h"

#include <QString>
#include <QWidget>

#include <deque>

class QLabel;
class QProgressBar;

namespace quorvane {

// The progress of the thumbnail pre-building pass over the canvas: a bar,
// "completed / total" and "Optimizing Assets (<level>)...", shown only while
// a pass has tasks, at the canvas's bottom-leading corner.
class CanvasThumbnailProgress final : public QWidget {
    Q_OBJECT

public:
    static constexpr int margin = 25;
    // The pass reports every few dozen pictures, and the translucent panel
    // repaints the canvas beneath it each time: its count follows a few
    // times a second.
    static constexpr double countFrame = 0.25;
    // Once most pictures are made, a level can be over within a frame: each
    // level the pass names stays long enough to be read while the pass runs.
    static constexpr double levelHold = 0.4;

    explicit CanvasThumbnailProgress(QWidget* parent = nullptr, Scheduler* scheduler = nullptr);

    // The pass's values at each change, as they come: the panel paces the
    // count, holds each level's name while the pass runs, and hides as soon
    // as the pass is over or was stopped.
    void report(int completed, int total, const QString& label);
    // Shows exactly these values now (0 total: hidden).
    void setProgress(int completed, int total, const QString& label);

    QProgressBar* bar() const { return m_bar; }
    QLabel* countLabel() const { return m_count; }
    QLabel* titleLabel() const { return m_title; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Values {
        int completed = 0;
        int total = 0;
        QString label;
        bool operator==(const Values&) const = default;
    };
    void showNext();
    void place();

    QProgressBar* m_bar = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_title = nullptr;

    Values m_reported; // the pass's latest values
    Values m_shown;
    std::deque<Values> m_steps; // levels still to show, in order
    ScheduledTimer m_hold;    // the step on screen stays
    ScheduledTimer m_frame;   // a count shown: the next waits
};

} // namespace quorvane
