#pragma once

#include <QWidget>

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

    explicit CanvasThumbnailProgress(QWidget* parent = nullptr);

    void setProgress(int completed, int total, const QString& label);

    QProgressBar* bar() const { return m_bar; }
    QLabel* countLabel() const { return m_count; }
    QLabel* titleLabel() const { return m_title; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QProgressBar* m_bar = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_title = nullptr;
};

} // namespace quorvane
