/*
 * Lays out four buttons in a row or a column and keeps them in step with one State value.
 * setState() stores the state and apply() pushes it to the buttons, while clicks go out through
 * the Actions callbacks and change nothing here, so a button shows as active only once a new state
 * says so. Each callback may be empty and is tested before it is called. The widget is larger than
 * the visible bar by the shadow margins, which layout, painting and region all take from
 * frameStyle().
 */
#include "views/chrome/SidebarControlsIsland.h"

#include "views/chrome/PanelTheme.h"
#include "views/chrome/SidebarExplorerButton.h"
#include "views/chrome/SidebarIconButton.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QPainter>

namespace quorvane {

SidebarControlsIsland::SidebarControlsIsland(ToolbarHost* host, Actions actions, QWidget* parent)
    : QWidget(parent), m_host(host), m_actions(std::move(actions)), m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // The shadow is painted inside the widget, so the layout keeps clear of it and then leaves 8
    // pixels between the bar's edge and the buttons.
    m_layout->setContentsMargins(shadowMargins() + QMargins(8, 8, 8, 8));
    m_layout->setSpacing(8);
    // The widget follows its size hint, so a longer explorer title or a turned layout resizes the
    // island without a call from here.
    m_layout->setSizeConstraint(QLayout::SetFixedSize);

    // Builds one click handler per panel kind. The returned lambda holds its own copy of the kind
    // and of this, so it outlives the local toggle.
    auto toggle = [this](SidebarPanelKind kind) {
        return [this, kind] {
            if (m_actions.toggleSidebarPanel)
                m_actions.toggleSidebarPanel(kind);
        };
    };
    m_explorer = new SidebarExplorerButton(this);
    connect(m_explorer, &QAbstractButton::clicked, this, toggle(SidebarPanelKind::Explorer));
    m_sort = new SidebarIconButton(QStringLiteral("arrow.up.arrow.down"), QStringLiteral("Sort"),
                                   toggle(SidebarPanelKind::Sort), this);
    m_filter = new SidebarIconButton(QStringLiteral("line.3.horizontal.decrease.circle"), QStringLiteral("Filter"),
                                     toggle(SidebarPanelKind::Filter), this);
    m_search = new SidebarIconButton(QStringLiteral("magnifyingglass"), QStringLiteral("Search"), [this] {
        // m_state is read at the time of the click, so the same button presents the search or
        // commits and dismisses it according to the last state received.
        if (m_state.isSearchPresented) {
            if (m_actions.commitAndDismissSearch)
                m_actions.commitAndDismissSearch();
        } else if (m_actions.presentSearch) {
            m_actions.presentSearch();
        }
    }, this);
    for (QWidget* button : std::initializer_list<QWidget*>{m_explorer, m_sort, m_filter, m_search})
        m_layout->addWidget(button, 0, Qt::AlignCenter);
    // Gives the buttons the default state's look, so the island can be shown before the first
    // setState().
    apply();
}

void SidebarControlsIsland::setState(const State& state)
{
    // Compared before m_state is overwritten. m_hasState keeps the first state from counting as a
    // move away from the default Right anchor.
    const bool anchorMoved = m_hasState && state.anchor != m_state.anchor;
    m_hasState = true;
    if (!(m_state == state)) {
        m_state = state;
        apply();
    }
    // m_state already holds the new anchor here, so a setState() made from within the callback
    // with that same anchor sees no move and does not close again.
    if (anchorMoved && m_state.activePanel && m_actions.closeSidebarPanel)
        m_actions.closeSidebarPanel();
}

QColor SidebarControlsIsland::accentColor() const
{
    // The Active group is named so that the accent stays the same while the window is inactive.
    return QApplication::palette().color(QPalette::Active, QPalette::Highlight);
}

void SidebarControlsIsland::apply()
{
    m_layout->setDirection(m_state.orientation == ToolbarOrientation::horizontal ? QBoxLayout::LeftToRight
                                                                                : QBoxLayout::TopToBottom);
    const QColor primary = PanelTheme::color(PanelTheme::Role::primaryText);
    const QColor accent = accentColor();
    // An empty optional equals no panel kind, so with no panel open the three comparisons below
    // are all false.
    const auto open = m_state.activePanel;
    m_explorer->setOrientation(m_state.orientation);
    m_explorer->setExplorer(m_state.explorerTitle, m_state.explorerSymbol,
                            m_state.explorerTint.isValid() ? m_state.explorerTint : primary,
                            m_state.explorerFolderColor);
    m_explorer->setPanelOpen(open == SidebarPanelKind::Explorer);
    m_sort->setActive(open == SidebarPanelKind::Sort);
    m_sort->setIconColor(primary);
    m_filter->setActive(open == SidebarPanelKind::Filter);
    m_filter->setIconColor(m_state.hasActiveSidebarFilters ? accent : primary);
    m_search->setActive(m_state.isSearchPresented);
    m_search->setIconColor(m_state.hasSearchQuery ? accent : primary);
    update();
}

// Only the colours depend on `dark`; radius, blur and offset are fixed. The geometry methods rely
// on this when they ask for frameStyle(false) whatever the theme.
PanelFrameStyle SidebarControlsIsland::frameStyle(bool dark)
{
    PanelFrameStyle style;
    style.cornerRadius = 12;
    style.fill = PanelTheme::color(PanelTheme::Role::panelBackground, dark);
    style.border = PanelTheme::color(PanelTheme::Role::selectedBorder, dark);
    style.shadow = PanelTheme::color(PanelTheme::Role::shadow, dark);
    style.shadowBlur = 10;
    style.shadowOffset = {0, 5};
    return style;
}

QRect SidebarControlsIsland::barRect() const
{
    return rect().marginsRemoved(shadowMargins());
}

QRegion SidebarControlsIsland::barRegion() const
{
    return PanelFrame::region(barRect(), frameStyle(false).cornerRadius);
}

void SidebarControlsIsland::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A top-level island has set the translucent attribute on itself; one embedded in another
    // window has to ask that window.
    const PanelFrameStyle style = frameStyle(PanelTheme::usesDarkPanelTheme());
    // Without a compositor the window is opaque and cut to the bar.
    if (window() != this && !window()->testAttribute(Qt::WA_TranslucentBackground))
        PanelFrame::paintOpaque(painter, QRectF(barRect()), style);
    else
        PanelFrame::paint(painter, QRectF(barRect()), style);
}

// Qt sends a parent no leave event when the pointer moves on to one of its children, so the hover
// holds across the buttons and the gaps between them.
void SidebarControlsIsland::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    reportToolbarHover(m_host, true);
}

void SidebarControlsIsland::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    reportToolbarHover(m_host, false);
}

// apply() changes no palette, so calling it from here cannot raise the same event again.
void SidebarControlsIsland::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The primary text colour follows the theme; the accent the palette.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        apply();
}

} // namespace quorvane
