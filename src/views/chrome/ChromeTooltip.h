#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace quorvane {

class ChromeTooltipLabel;
class WindowSystem;

// A short dark label over a control, shown the moment the pointer rests on
// it and gone when it leaves: no delay, no input, never wrapped. Its centre
// sits 30 points above the host's centre, moved down by the offset.
class ChromeTooltip : public QObject {
    Q_OBJECT
public:
    // Watches `host` (the tooltip is its child and goes with it). The window
    // system makes the label click-through on X11, where Qt's own flag does
    // not reach the tooltip window; null means the application's X server
    // when running on xcb.
    ChromeTooltip(QWidget* host, QString text, double yOffset = 0, WindowSystem* windowSystem = nullptr);
    ~ChromeTooltip() override;

    // The host's tooltip with `text`: the one it has, else a new one.
    static ChromeTooltip* set(QWidget* host, const QString& text, double yOffset = 0);
    // The host's tooltip text; empty for none.
    static QString textOf(const QWidget* host);

    void setText(const QString& text);
    QString text() const { return m_text; }
    double yOffset() const { return m_yOffset; }

    bool isShown() const;
    QWidget* label() const;
    // Where the label's centre goes, in global coordinates.
    QPoint labelCentre() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showLabel();
    void hideLabel();

    WindowSystem* windowSystem() const;

    QWidget* m_host;
    WindowSystem* m_windowSystem;
    QString m_text;
    double m_yOffset;
    QPointer<ChromeTooltipLabel> m_label;
};

} // namespace quorvane
