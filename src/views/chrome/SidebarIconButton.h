#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>

namespace quorvane {

// The labelled icon button of the sidebar controls island: like the toolbar
// button, but it keeps its fill while active, shows its label as a tooltip,
// reports its hover to the caller and has no disabled look.
class SidebarIconButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 28;

    SidebarIconButton(QString symbol, QString label, std::function<void()> action, QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    QString label() const { return m_label; }
    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setIconColor(const QColor& color);
    QColor iconColor() const { return m_iconColor; }
    bool isHovered() const { return m_hovered; }
    void setHovered(bool hovered);
    // Whether the rounded fill is drawn.
    bool showsFill() const { return m_active || m_hovered; }

    QSize sizeHint() const override { return {side, side}; }

signals:
    void hoveredChanged(bool hovered);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_symbol;
    QString m_label;
    std::function<void()> m_action;
    QColor m_iconColor;
    bool m_active = false;
    bool m_hovered = false;
};

} // namespace quorvane
