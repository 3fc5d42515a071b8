#pragma once

#include <QWidget>

namespace quorvane {

// The text zoom factor shown at the top of a text preview for a second
// after each change: "125%" in a dark capsule. Never takes the pointer.
class TextZoomIndicator : public QWidget {
    Q_OBJECT
public:
    explicit TextZoomIndicator(QWidget* parent = nullptr);

    // The whole percent of a zoom factor: 1.25 reads "125%", 0.999 "99%".
    static QString text(double scale);

    void setScale(double scale);
    const QString& shownText() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text = text(1.0);
};

// The eye shown in the middle of a preview for a moment after ghost mode
// is switched: crossed out and red in ghost mode, white otherwise.
class GhostModeIndicator : public QWidget {
    Q_OBJECT
public:
    explicit GhostModeIndicator(QWidget* parent = nullptr);

    void setGhostMode(bool ghost);
    bool ghostMode() const { return m_ghost; }
    QSize sizeHint() const override { return {70, 70}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_ghost = false;
};

} // namespace quorvane
