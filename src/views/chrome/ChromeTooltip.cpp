/*
 * Shows a small label window over a host widget, driven by the host's own events: an event filter
 * on the host shows the label on enter and hides it on leave, hide or press. The label is built at
 * the first show and then kept, hidden between uses, with its text, size and place set again at
 * each show. On X11 the shown window is also made click-through by the window system, which needs
 * its native window to exist first.
 */
#include "views/chrome/ChromeTooltip.h"

#include "platform/x11/X11WindowSystem.h"
#include "views/chrome/PanelFrame.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>
#include <QPainter>
#include <QWidget>

namespace quorvane {

namespace {

constexpr int tooltipPadding = 6;
constexpr qreal tooltipRadius = 6;

QFont tooltipFont()
{
    QFont font;
    font.setPixelSize(11); // sizes are given in points of the screen, one pixel each
    return font;
}

} // namespace

// The label itself: a tooltip window that ignores the pointer.
class ChromeTooltipLabel final : public QWidget {
public:
    explicit ChromeTooltipLabel(QWidget* parent)
        : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus
                              | Qt::WindowTransparentForInput)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
        setObjectName(QStringLiteral("chromeTooltip"));
    }

    // Fixes the window to the text plus 6 pixels on each side, so a text of 50 by 13 gives a label
    // of 62 by 25. The mask is cut from the new rectangle and has to follow the resize.
    void setText(const QString& text)
    {
        m_text = text;
        const QFontMetrics metrics(tooltipFont());
        const QSize size = metrics.size(Qt::TextSingleLine, m_text) + QSize(2 * tooltipPadding, 2 * tooltipPadding);
        setFixedSize(size);
        // Translucent corners show black without a compositor: cut them off.
        setMask(PanelFrame::region(rect(), tooltipRadius));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.8f));
        painter.drawRoundedRect(QRectF(rect()), tooltipRadius, tooltipRadius);
        painter.setFont(tooltipFont());
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
    }

private:
    QString m_text;
};

// The host is used at once and must not be null; it also owns this object as its parent.
ChromeTooltip::ChromeTooltip(QWidget* host, QString text, double yOffset, WindowSystem* windowSystem)
    : QObject(host), m_host(host), m_windowSystem(windowSystem), m_text(std::move(text)), m_yOffset(yOffset)
{
    host->installEventFilter(this);
}

ChromeTooltip::~ChromeTooltip()
{
    // The label is a child of the host, not of this object, so it would outlive a tooltip deleted
    // alone. When the host has deleted the label first, the QPointer is null and this does
    // nothing.
    delete m_label;
}

QString ChromeTooltip::textOf(const QWidget* host)
{
    const auto* tooltip = host ? host->findChild<ChromeTooltip*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return tooltip ? tooltip->text() : QString();
}

ChromeTooltip* ChromeTooltip::set(QWidget* host, const QString& text, double yOffset)
{
    // Direct children only, so a tooltip that belongs to a control inside the host is not taken
    // for the host's own.
    auto* tooltip = host->findChild<ChromeTooltip*>(QString(), Qt::FindDirectChildrenOnly);
    if (!tooltip)
        return new ChromeTooltip(host, text, yOffset);
    tooltip->setText(text);
    tooltip->m_yOffset = yOffset;
    return tooltip;
}

void ChromeTooltip::setText(const QString& text)
{
    m_text = text;
    if (m_label)
        m_label->setText(text);
}

bool ChromeTooltip::isShown() const
{
    return m_label && m_label->isVisible();
}

QWidget* ChromeTooltip::label() const
{
    return m_label;
}

// For a 40 by 40 host at (100, 200) the centre is (119, 219), and with no offset the label's
// centre is (119, 189); an offset of 10 puts it at (119, 199).
QPoint ChromeTooltip::labelCentre() const
{
    const QPoint hostCentre = m_host->mapToGlobal(m_host->rect().center());
    return hostCentre + QPoint(0, qRound(m_yOffset - 30));
}

bool ChromeTooltip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host) {
        switch (event->type()) {
        case QEvent::Enter:
            showLabel();
            break;
        case QEvent::Leave: {
            // The label shown over the host can make the pointer "leave" it
            // while it is still within the host's rectangle; a widget laid
            // over the host (a bar shown at the window's edge) takes it for good.
            const QPoint pointer = QCursor::pos();
            // Staying in this branch keeps the label up: the pointer is still inside the visible
            // host, and what lies under it is the host, something within it, the label or no
            // widget of the application.
            if (m_host->isVisible() && m_host->rect().contains(m_host->mapFromGlobal(pointer))) {
                const QWidget* under = QApplication::widgetAt(pointer);
                if (!under || under == m_host || m_host->isAncestorOf(under) || under == m_label)
                    break;
            }
            hideLabel();
            break;
        }
        // The press is not consumed, so the host still acts on it; the label comes back only with
        // the next enter.
        case QEvent::Hide:
        case QEvent::MouseButtonPress:
            hideLabel();
            break;
        case QEvent::ToolTip:
            return true; // the platform's own tooltip would show the same text later
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ChromeTooltip::showLabel()
{
    if (m_text.isEmpty())
        return;
    if (!m_label)
        m_label = new ChromeTooltipLabel(m_host);
    // The text goes first because it sets the size that the centring below halves.
    m_label->setText(m_text);
    const QPoint centre = labelCentre();
    m_label->move(centre.x() - m_label->width() / 2, centre.y() - m_label->height() / 2);
    m_label->show();
    m_label->raise();
    // Showing the label creates its native window, so the window id can be asked for only after
    // that.
    if (WindowSystem* system = windowSystem(); system && m_label->windowHandle())
        system->setClickThrough(quint32(m_label->windowHandle()->winId()), true);
}

// A window system given to the constructor wins. Otherwise one X11 instance, built at the first
// need on xcb, serves every tooltip; null on other platforms, or without an available server,
// makes the caller skip the click-through step.
WindowSystem* ChromeTooltip::windowSystem() const
{
    if (m_windowSystem)
        return m_windowSystem;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    static X11WindowSystem applicationServer;
    return applicationServer.isAvailable() ? &applicationServer : nullptr;
}

void ChromeTooltip::hideLabel()
{
    if (m_label)
        m_label->hide();
}

} // namespace quorvane
