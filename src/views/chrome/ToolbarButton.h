#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>
#include <optional>

namespace quorvane {

class ToolbarHost;

// The square icon button of the floating toolbar (and the preview and canvas
// toolbars): a tinted symbol on a 28 × 28 hit area with a rounded hover
// fill. It never takes keyboard focus. With dismissToolbarOnClick the toolbar
// is gone before the action runs, so an action that opens a window finds it
// already hidden.
class ToolbarButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 28;
    static constexpr int symbolSide = 20; // a 15-point symbol

    ToolbarButton(QString symbol, std::function<void()> action, ToolbarHost* host = nullptr,
                  QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    // Replaces the computed symbol colour (also when disabled).
    void setCustomColor(std::optional<QColor> color);
    std::optional<QColor> customColor() const { return m_customColor; }
    void setDismissToolbarOnClick(bool dismiss) { m_dismissToolbarOnClick = dismiss; }
    bool dismissesToolbarOnClick() const { return m_dismissToolbarOnClick; }

    bool isHovered() const { return m_hovered; }
    void setHovered(bool hovered);
    // The colour the symbol is drawn in now.
    QColor symbolColor() const;

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void trigger();

    QString m_symbol;
    std::function<void()> m_action;
    ToolbarHost* m_host;
    std::optional<QColor> m_customColor;
    bool m_dismissToolbarOnClick = true;
    bool m_hovered = false;
};

} // namespace quorvane
