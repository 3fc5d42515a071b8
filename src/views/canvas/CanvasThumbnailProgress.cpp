#include "views/canvas/CanvasThumbnailProgress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace quorvane {

CanvasThumbnailProgress::CanvasThumbnailProgress(QWidget* parent, Scheduler* scheduler)
    : QWidget(parent), m_hold(scheduler), m_frame(scheduler)
{
    setObjectName(QStringLiteral("thumbnailProgress"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "#thumbnailProgress { background: rgba(0,0,0,191); border-radius: 10px; border: 1px solid rgba(255,255,255,26); }"
        "QLabel#count { color: rgba(255,255,255,204); font-size: 11px; font-weight: bold; font-family: monospace; }"
        "QLabel#title { color: rgba(255,255,255,153); font-size: 10px; font-weight: 500; }"
        "QProgressBar { background: rgba(255,255,255,40); border: none; border-radius: 2px; max-height: 4px; }"
        "QProgressBar::chunk { background: rgb(10,132,255); border-radius: 2px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_bar = new QProgressBar(this);
    m_bar->setFixedWidth(120);
    m_bar->setTextVisible(false);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("count"));
    row->addWidget(m_bar);
    row->addWidget(m_count);
    column->addLayout(row);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("title"));
    column->addWidget(m_title);
    if (parent)
        parent->installEventFilter(this);
    hide();
}

void CanvasThumbnailProgress::report(int completed, int total, const QString& label)
{
    const Values now{completed, total, label};
    if (now.total < 1) {
        // The pass is over, its work done or stopped: the panel goes with it,
        // whatever it still had to show.
        m_reported = now;
        m_steps.clear();
        m_hold.cancel();
        m_frame.cancel();
        setProgress(0, 0, now.label);
        return;
    }
    if (m_reported.total < 1) {
        // A pass of its own.
        m_steps.clear();
        m_hold.cancel();
    } else if (now.label != m_reported.label) {
        m_steps.push_back(now);
    } else if (!m_steps.empty()) {
        m_steps.back() = now; // the level waiting to show brings its latest count
    }
    m_reported = now;
    showNext();
}

void CanvasThumbnailProgress::showNext()
{
    if (m_hold.isActive())
        return;
    if (!m_steps.empty()) {
        const Values step = m_steps.front();
        m_steps.pop_front();
        setProgress(step.completed, step.total, step.label);
        m_hold.startOnce(levelHold, [this] { showNext(); });
        return;
    }
    if (m_reported.total < 1) {
        setProgress(0, 0, m_reported.label);
        return;
    }
    if (!isHidden() && (m_reported == m_shown || m_frame.isActive()))
        return; // the latest shows when the frame is over
    setProgress(m_reported.completed, m_reported.total, m_reported.label);
    m_frame.startOnce(countFrame, [this] { showNext(); });
}

void CanvasThumbnailProgress::setProgress(int completed, int total, const QString& label)
{
    m_shown = {completed, total, label};
    if (total < 1) {
        hide();
        return;
    }
    // The pass reports many times a second: a change of the count alone
    // repaints the bar and the label, and lays nothing out again.
    bool resized = false;
    if (m_bar->maximum() != total) {
        m_bar->setRange(0, total);
        // Sized for the widest count of this total, in the monospaced font.
        const QString widest = QStringLiteral("%1 / %1").arg(total);
        m_count->ensurePolished();
        m_count->setFixedSize(m_count->fontMetrics().horizontalAdvance(widest) + 2, m_count->sizeHint().height());
        resized = true;
    }
    m_bar->setValue(std::clamp(completed, 0, total));
    const QString count = QStringLiteral("%1 / %2").arg(completed).arg(total);
    if (m_count->text() != count)
        m_count->setText(count);
    // Before the pass reaches its first level there is no level to name.
    const QString title = label.isEmpty() ? QStringLiteral("Optimizing Assets...")
                                          : QStringLiteral("Optimizing Assets (%1)...").arg(label);
    if (m_title->text() != title) {
        m_title->setText(title);
        resized = true;
    }
    if (resized || isHidden()) {
        // The count sits in a row of its own, whose size hint is kept until
        // the next layout pass: without this the panel kept the width of the
        // last total and a longer count slid over the bar.
        layout()->activate();
        adjustSize();
        place();
    }
    // Its place among the canvas's overlays is the canvas's to keep.
    show();
}

void CanvasThumbnailProgress::place()
{
    // Bottom-leading, 25 points in from both edges.
    if (QWidget* canvas = parentWidget())
        move(margin, canvas->height() - height() - margin);
}

bool CanvasThumbnailProgress::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

} // namespace quorvane
