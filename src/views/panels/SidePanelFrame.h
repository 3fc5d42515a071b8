#pragma once

#include "views/panels/SidePanelTheme.h"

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

    SidePanelFrame(const QString& title, int width, QWidget* headerControl, QWidget* content,
                   HoverReport reportHover = {}, QWidget* parent = nullptr);

    void setDarkTheme(bool dark);
    const SidePanelTheme& theme() const { return m_theme; }
    QLabel* titleLabel() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void applyTitleColor();

    SidePanelTheme m_theme;
    QLabel* m_title = nullptr;
    HoverReport m_reportHover;
};

} // namespace quorvane
