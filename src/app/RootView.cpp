#include "app/RootView.h"

#include "app/MainLayout.h"
#include "app/ShellWindows.h"
#include "models/QorCard.h"
#include "platform/Log.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/settings/Defaults.h"
#include "platform/system/SoundEffects.h"
#include "platform/time/Clock.h"
#include "views/chrome/PanelTheme.h"
#include "viewmodels/QuorvaneViewModel.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quorvane {

namespace {
const QString kLastLaunchSuccessful = QStringLiteral("lastLaunchSuccessful");
// The sidebar's opacity; its background colour follows from it.
constexpr double sidebarOpacity = 0.7;

std::optional<QUuid> cardIDOf(const Notification& notification)
{
    if (notification.object.metaType() == QMetaType::fromType<QUuid>())
        return notification.object.toUuid();
    return std::nullopt;
}
} // namespace

RootView::RootView(Dependencies dependencies, QWidget* parent) : QWidget(parent), m_deps(std::move(dependencies))
{
    setObjectName(QStringLiteral("RootView"));
    setAttribute(Qt::WA_Hover);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_layout = new MainLayout(*m_deps.board, *m_deps.windows, m_deps.gridFactory, this);
    m_layout->setContextMenuFiller(m_deps.fillContextMenu);
    layout->addWidget(m_layout);

    NotificationCenter& center = *m_deps.notifications;
    m_observers.emplace_back(center, NotificationNames::pasteCommandTriggered, nullptr,
                             [this](const Notification&) { paste(); });
    m_observers.emplace_back(center, NotificationNames::toggleGrayscale, nullptr,
                             [this](const Notification& n) { toggleGrayscale(n); });
    m_observers.emplace_back(center, NotificationNames::deleteCard, nullptr,
                             [this](const Notification& n) { deleteCard(n); });
    for (const QString& name : {NotificationNames::undoManagerDidUndoChange, NotificationNames::undoManagerDidRedoChange})
        m_observers.emplace_back(center, name, nullptr, [this](const Notification&) { reloadAfterUndo(); });

    connect(m_deps.windows, &ShellWindows::changed, this, &RootView::syncWithWindows);
    syncWithWindows();
}

RootView::~RootView()
{
    if (m_appeared && m_onDisappear)
        m_onDisappear();
}

int RootView::minimumContentWidth(const ShellWindows& windows)
{
    if (windows.isMainWindowResizing())
        return 20;
    if (windows.sidebarMode() == SidebarMode::Dock && windows.isDockCollapsed() && !windows.dockIsHovered())
        return 20;
    return 70;
}

void RootView::setAppearHandlers(std::function<void()> onAppear, std::function<void()> onDisappear)
{
    m_onAppear = std::move(onAppear);
    m_onDisappear = std::move(onDisappear);
    if (m_appeared && m_onAppear)
        m_onAppear();
}

void RootView::syncWithWindows()
{
    setMinimumWidth(minimumContentWidth(*m_deps.windows));
    // Window opacity needs a compositor: in canvas mode the content goes instead.
    m_layout->setVisible(!m_deps.windows->isCanvasMode());
    update();
}

void RootView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_appeared)
        appear();
    else if (m_onAppear)
        m_onAppear();
}

void RootView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // In canvas mode the canvas window stands in for the hidden main window:
    // its keys (undo, group, lock...) still go through the window's rules.
    if (m_onDisappear && !m_deps.windows->isCanvasMode())
        m_onDisappear();
}

void RootView::appear()
{
    m_appeared = true;
    // Folders, cards, preferences, lists and the viewport, then the launch
    // counts as successful.
    m_deps.board->refreshAllCards(true);
    m_deps.defaults->set(kLastLaunchSuccessful, true);
    if (m_onAppear)
        m_onAppear();
}

void RootView::loadWhileHidden()
{
    if (m_appeared || isVisible())
        return;
    m_appeared = true;
    m_deps.board->refreshAllCards(true);
}

void RootView::paintEvent(QPaintEvent*)
{
    if (m_deps.windows->isCanvasMode())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = palette().color(QPalette::Window).lightnessF() < 0.5;
    const QColor background = PanelTheme::sidebarBackgroundColor(sidebarOpacity, dark);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(path, background);
}

void RootView::hovered(bool entered)
{
    ShellWindows& windows = *m_deps.windows;
    // A collapsed dock is revealed by the window layer, never from here.
    if (windows.sidebarMode() == SidebarMode::Dock && windows.isDockCollapsed())
        return;
    windows.setDockHovered(entered);
}

bool RootView::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        watchWindowCrossings();
    return QWidget::event(event);
}

void RootView::watchWindowCrossings()
{
    // The window's own crossings, not this view's: the window's edge grips
    // and the band's resize handle lie over the view, and a pointer resting
    // on them on its way to the toolbar is still on the sidebar.
    QWidget* top = window();
    if (top == m_crossingsOf)
        return;
    if (m_crossingsOf)
        m_crossingsOf->removeEventFilter(this);
    m_crossingsOf = top;
    top->installEventFilter(this);
}

bool RootView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_crossingsOf && (event->type() == QEvent::Enter || event->type() == QEvent::Leave))
        hovered(event->type() == QEvent::Enter);
    return QWidget::eventFilter(watched, event);
}

void RootView::paste()
{
    if (m_deps.windows->isCanvasMode())
        return;
    if (m_deps.pasteFromClipboard)
        m_deps.pasteFromClipboard();
    else
        logInfo(QStringLiteral("Pasting into the board: nothing handles it in this set-up"));
}

void RootView::toggleGrayscale(const Notification& notification)
{
    const auto id = cardIDOf(notification);
    if (!id)
        return;
    for (const auto& card : sidebarCardList(m_deps.board->sidebarCards())) {
        if (card->id() == *id) {
            m_deps.board->toggleGrayscale(card);
            return;
        }
    }
}

void RootView::deleteCard(const Notification& notification)
{
    const auto id = cardIDOf(notification);
    if (!id)
        return;
    auto card = m_deps.board->currentCard(*id);
    if (!card)
        return;
    // Trashing clears the board's selection itself: ask first.
    const bool wasSelected = m_deps.board->selectedCardID() == *id;
    m_deps.board->moveCardsToTrash({card}, SoundEffect::cardDeleted, m_deps.board->clock().now());
    if (wasSelected) {
        m_deps.board->setSelectedCardID(std::nullopt);
        m_deps.windows->closePreview();
    }
}

void RootView::reloadAfterUndo()
{
    m_deps.board->refreshSidebarCards();
    m_deps.defaults->set(kLastLaunchSuccessful, true);
    // The undone changes are in the store context; the autosave writes them.
    m_deps.board->saveChanges();
}

} // namespace quorvane
