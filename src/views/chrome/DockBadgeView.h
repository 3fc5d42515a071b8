#pragma once

#include "views/chrome/ChromeTypes.h"

#include <QAbstractButton>

#include <functional>
#include <optional>

namespace quorvane {

// The badge that stays on screen while the dock is collapsed; a press
// anywhere in its frame, transparent margin included, brings the dock
// back. The view may be larger than that frame (its window's size). Its style follows "DockRevealMode": a thin capsule, or in "click"
// mode a dark pill with a chevron pointing the way the dock comes out.
class DockBadgeView : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { simpleBar, pill };

    static Style styleFor(const std::optional<QString>& revealMode);
    static QSize frameSize(WindowAnchor anchor, Style style);
    static QString chevronSymbol(WindowAnchor anchor);

    DockBadgeView(WindowAnchor anchor, std::function<void()> reveal, QWidget* parent = nullptr);

    WindowAnchor anchor() const { return m_anchor; }
    // Read from the settings store each time.
    Style style() const;
    // The drawn shape, for a window mask where translucency is not composited.
    QRegion shapeRegion() const;
    // Where a click counts: the badge's own frame, its transparent margin
    // included, and nothing of a larger view around it.
    QRegion hitRegion() const;

    QSize sizeHint() const override { return frameSize(m_anchor, style()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QRectF capsuleRect() const;

    WindowAnchor m_anchor;
    std::function<void()> m_reveal;
};

} // namespace quorvane
