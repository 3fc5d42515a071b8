#include "app/TrayController.h"

#include "platform/x11/TrayHostWatcher.h"
#include "views/chrome/SymbolIcons.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSvgRenderer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace quorvane {

TrayController::TrayController(Actions actions, Availability available, QObject* parent)
    : QObject(parent), m_actions(std::move(actions)), m_available(std::move(available))
{
    if (m_available)
        return;
    // Qt's check is a round trip on its own connection, behind every picture
    // sent before it: on X11 the server tells of the host instead.
    m_available = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* watcher = new TrayHostWatcher({}, this);
    if (watcher->isAvailable())
        followHost(watcher);
    else
        delete watcher;
}

TrayController::TrayController(Actions actions, TrayHost& host, Availability otherTray, QObject* parent)
    : QObject(parent), m_actions(std::move(actions)), m_available(std::move(otherTray))
{
    followHost(&host);
}

void TrayController::followHost(TrayHost* host)
{
    m_host = host;
    connect(host, &TrayHost::hostChanged, this, [this](bool present) {
        // A host taking the selection just before the icon was made reads
        // as another tray until its news arrives: it is seen now.
        if (present && m_otherTray) {
            m_otherTray = false;
            delete m_hostWatch;
            m_hostWatch = nullptr;
        }
        hostMayHaveChanged();
    });
}

TrayController::~TrayController()
{
    updateVisibility(false);
}

QImage TrayController::tinted(const QImage& shape, const QColor& colour)
{
    QImage out = shape;
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(out.rect(), colour);
    return out;
}

QIcon TrayController::makeIcon(bool dark)
{
    // The tray's own colour is not known here (few hosts publish it, and the
    // panel may be light in a dark appearance): the shape in the appearance's
    // colour gets an edge in the opposite one, so it reads on either panel.
    const QColor tint = dark ? QColor(Qt::white) : QColor(Qt::black);
    const QColor edge = dark ? QColor(0, 0, 0, 190) : QColor(255, 255, 255, 190);
    QIcon icon;
    QSvgRenderer renderer(QStringLiteral(":/quorvane/trayicon.svg"));
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        if (renderer.isValid()) {
            QImage shape(size, size, QImage::Format_ARGB32_Premultiplied);
            shape.fill(Qt::transparent);
            {
                QPainter shapePainter(&shape);
                shapePainter.setRenderHint(QPainter::Antialiasing);
                renderer.render(&shapePainter, QRectF(0, 0, size, size));
            }
            // The edge: the shape grown by a pixel or two in every direction.
            const int radius = std::max(1, int(std::lround(size / 14.0)));
            QImage grown(size, size, QImage::Format_ARGB32_Premultiplied);
            grown.fill(Qt::transparent);
            {
                QPainter grownPainter(&grown);
                for (int dy = -radius; dy <= radius; ++dy)
                    for (int dx = -radius; dx <= radius; ++dx)
                        if (dx * dx + dy * dy <= radius * radius)
                            grownPainter.drawImage(QPoint(dx, dy), tinted(shape, Qt::black));
            }
            painter.drawImage(0, 0, tinted(grown, edge));
            painter.drawImage(0, 0, tinted(shape, tint));
        } else {
            const QRectF square(size * 0.08, size * 0.08, size * 0.84, size * 0.84);
            painter.setPen(QPen(tint, std::max(1.0, size / 12.0)));
            painter.drawRoundedRect(square, size * 0.18, size * 0.18);
            QFont font = painter.font();
            font.setBold(true);
            font.setPixelSize(int(size * 0.6));
            painter.setFont(font);
            painter.drawText(square, Qt::AlignCenter, QStringLiteral("Q"));
        }
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

std::unique_ptr<QMenu> TrayController::buildMenu()
{
    auto menu = std::make_unique<QMenu>();
    QMenu* built = menu.get();
    // Key texts only, read from the command table each time the menu opens
    // (a recorded hot key shows at once): a shortcut on a menu outside every
    // window would never fire anyway.
    const auto add = [this, built](const QString& title, const QString& command, const QString& symbol,
                                   const std::function<void()>& action) {
        QAction* item = built->addAction(title);
        // Tinted again each time the menu opens: the appearance may have
        // changed since the menu was made.
        const auto tint = [built, item, name = SymbolIcons::resolvedName(symbol)] {
            item->setIcon(SymbolIcons::icon(name, built->palette().color(QPalette::WindowText)));
        };
        tint();
        connect(built, &QMenu::aboutToShow, item, tint);
        item->setEnabled(bool(action));
        connect(item, &QAction::triggered, item, [action] {
            if (action)
                action();
        });
        if (command.isEmpty())
            return;
        const auto label = [this, item, title, command] {
            const QKeySequence keys = m_actions.keys ? m_actions.keys(command) : QKeySequence();
            item->setText(keys.isEmpty() ? title : title + QLatin1Char('\t') + keys.toString(QKeySequence::NativeText));
        };
        label();
        connect(built, &QMenu::aboutToShow, item, label);
    };
    add(QStringLiteral("Screen Capture"), QStringLiteral("screenCapture"), QStringLiteral("camera.viewfinder"),
        m_actions.startCapture);
    add(QStringLiteral("Pick Color"), QStringLiteral("pickColor"), QStringLiteral("eyedropper.halffull"),
        m_actions.startPickColor);
    menu->addSeparator();
    add(QStringLiteral("Show Quorvane"), {}, QStringLiteral("macwindow"), m_actions.showMainWindow);
    add(QStringLiteral("Settings..."), QStringLiteral("settings"), QStringLiteral("gear"), m_actions.openSettings);
    menu->addSeparator();
    add(QStringLiteral("Quit Quorvane"), QStringLiteral("quit"), QStringLiteral("power"), m_actions.quit);
    return menu;
}

void TrayController::updateVisibility(bool visible)
{
    if (visible == hasItem())
        return;
    if (visible) {
        m_menu = buildMenu();
        m_icon = new QSystemTrayIcon(makeIcon(m_dark), this);
        m_icon->setToolTip(QStringLiteral("Quorvane"));
        m_icon->setContextMenu(m_menu.get());
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger && m_actions.showMainWindow)
                m_actions.showMainWindow();
        });
        m_icon->show();
        // A tray the watcher cannot see (Qt took a status notifier host on
        // D-Bus): asked once now, and followed by asking as before.
        m_otherTray = m_host && !m_host->hasHost() && m_available && m_available();
    } else {
        delete m_icon;
        m_icon = nullptr;
        m_menu.reset();
    }
    watchHost();
    emit visibilityChanged();
}

void TrayController::watchHost()
{
    m_wasShown = isShown();
    if (!m_icon) {
        delete m_hostWatch;
        m_hostWatch = nullptr;
        return;
    }
    if (m_hostWatch || (m_host && !m_otherTray))
        return;
    // Without a watcher nothing tells when the tray host goes away: ask once a second.
    m_hostWatch = new QTimer(this);
    m_hostWatch->setInterval(hostCheckMs);
    connect(m_hostWatch, &QTimer::timeout, this, &TrayController::hostMayHaveChanged);
    m_hostWatch->start();
}

void TrayController::hostMayHaveChanged()
{
    if (isShown() == m_wasShown)
        return;
    m_wasShown = !m_wasShown;
    emit visibilityChanged();
}

bool TrayController::hostPresent() const
{
    if (m_host && !m_otherTray)
        return m_host->hasHost();
    return m_available && m_available();
}

bool TrayController::isShown() const
{
    return m_icon && m_icon->isVisible() && hostPresent();
}

void TrayController::setDarkAppearance(bool dark)
{
    m_dark = dark;
    if (m_icon)
        m_icon->setIcon(makeIcon(dark));
}

} // namespace quorvane
