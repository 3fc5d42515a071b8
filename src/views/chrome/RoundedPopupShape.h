#pragma once

#include <QColor>
#include <QObject>

class QWidget;

namespace quorvane {

// Keeps a rounded popup's corners showing what lies under it. Where the host
// window is seen through (a compositor blends its translucent pixels), the
// popup is translucent too. Otherwise translucent pixels would show black:
// the popup is then opaque on `backdrop` and cut to its rounded frame at
// every resize. Call before the popup is first shown.
class RoundedPopupShape final : public QObject {
    Q_OBJECT
public:
    static void apply(QWidget* popup, const QWidget* host, qreal radius, const QColor& backdrop);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RoundedPopupShape(QWidget* popup, qreal radius);
    void cut();

    QWidget* m_popup;
    qreal m_radius;
};

} // namespace quorvane
