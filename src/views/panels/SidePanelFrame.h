#pragma once

#include "views/panels/SidePanelTheme.h"

#include <QRegion>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace quorvane {

// The common frame of the side panels: a titled header with an optional
// control at its right end, the content below, a fixed width, rounded
// corners and a hairline border. Reports the pointer's presence to its host.
class SidePanelFrame final : public QWidget {
    Q_OBJECT

public:
    using HoverReport = std::function<void(bool)>;
    static constexpr double cornerRadius = 16;

    // A window that cannot be seen through (no compositor) is cut to the
    // rounded frames it shows, so nothing around them is painted; a
    // window without frames is left whole. Runs on the next turn, once.
    static void shapeWindowSoon(QWidget* window);
    // The shape now: the union of the shown frames' rounded rectangles.
    static QRegion framesRegion(const QWidget* window);
    // A window that paints more than its panels (the canvas) keeps its
    // whole shape when a panel opens in it.
    static void keepWindowWhole(QWidget* window);

    SidePanelFrame(const QString& title, int width, QWidget* headerControl, QWidget* content,
                   HoverReport reportHover = {}, QWidget* parent = nullptr);

    void setDarkTheme(bool dark);
    const SidePanelTheme& theme() const { return m_theme; }
    QLabel* titleLabel() const { return m_title; }
    // The panel's fill, opaque.
    QColor fill() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void applyTitleColor();

    SidePanelTheme m_theme;
    QLabel* m_title = nullptr;
    HoverReport m_reportHover;
};

} // namespace quorvane
