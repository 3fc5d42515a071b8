/*
 * Keeps a bar of buttons in step with a state value, paints its frame and plays a spring entrance.
 * A changed state leads to rebuild(), which takes the looks from items() and the callbacks from
 * actionFor() and applies them to reused buttons. playReveal() starts a repeating timer whose
 * ticks turn elapsed time into progress for a graphics effect, until finishReveal() cancels the
 * timer and switches the effect off. The layout margins, bar rectangle, mask and painting all take
 * their geometry from frameStyle(), so they agree.
 */
#include "views/chrome/FloatingToolbar.h"

#include "platform/time/Clock.h"
#include "views/chrome/PanelTheme.h"
#include "views/chrome/ToolbarButton.h"

#include <QBoxLayout>
#include <QGraphicsEffect>
#include <QPainter>

namespace quorvane {

namespace {

constexpr int barPadding = 8;
constexpr int barSpacing = 8;

} // namespace

QString FloatingToolbar::collapseSymbol(WindowAnchor anchor, bool collapsed)
{
    // Towards the edge while expanded, away from it while collapsed.
    switch (anchor) {
    case WindowAnchor::Top:
        return collapsed ? QStringLiteral("chevron.down") : QStringLiteral("chevron.up");
    case WindowAnchor::Bottom:
        return collapsed ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
    case WindowAnchor::Left:
        return collapsed ? QStringLiteral("chevron.right") : QStringLiteral("chevron.left");
    case WindowAnchor::Right:
        return collapsed ? QStringLiteral("chevron.left") : QStringLiteral("chevron.right");
    }
    return QStringLiteral("chevron.up");
}

// The order here is the order on screen, and rebuild() matches buttons to entries by index.
std::vector<FloatingToolbar::ItemLook> FloatingToolbar::items(const State& state)
{
    std::vector<ItemLook> result;
    result.push_back({Item::addFiles, QStringLiteral("plus")});
    result.push_back({Item::paste, QStringLiteral("arrow.up.document")});
    result.push_back({Item::canvas, QStringLiteral("square.grid.2x2")});
    ItemLook ghost{Item::ghost, state.isGhostMode ? QStringLiteral("eye.slash") : QStringLiteral("eye")};
    // A hidden preview wins over ghost mode: with the preview hidden and ghost mode on, the symbol
    // is still "eye.slash", but the button is disabled and gray instead of red.
    ghost.enabled = state.isPreviewVisible;
    ghost.color = !state.isPreviewVisible ? ItemColor::gray : state.isGhostMode ? ItemColor::red : ItemColor::standard;
    result.push_back(ghost);
    result.push_back({Item::sidebarMode, state.isDockMode ? QStringLiteral("macwindow") : QStringLiteral("sidebar.left")});
    if (state.isDockMode)
        result.push_back({Item::position, QStringLiteral("square.split.2x2"), true, ItemColor::standard, false});
    result.push_back({Item::settings, QStringLiteral("gear")});
    if (state.isDockMode)
        result.push_back({Item::collapse, collapseSymbol(state.anchor, state.isDockCollapsed), true, ItemColor::standard, false});
    return result;
}

// Only colours depend on `dark`, so callers that need geometry alone may pass either value. A blur
// of 10 with an offset of (0, 5) gives shadow margins of 10 left, top and right, and 15 at the
// bottom.
PanelFrameStyle FloatingToolbar::frameStyle(bool dark)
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

FloatingToolbar::FloatingToolbar(ToolbarHost* host, Actions actions, QWidget* parent)
    : QWidget(parent), m_host(host), m_actions(std::move(actions)), m_layout(new QBoxLayout(QBoxLayout::TopToBottom, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    const QMargins shadow = shadowMargins();
    // The padding comes on top of the shadow, so the buttons start 18 pixels from the widget's
    // left and top edges.
    m_layout->setContentsMargins(shadow + QMargins(barPadding, barPadding, barPadding, barPadding));
    m_layout->setSpacing(barSpacing);
    // The widget is held at the layout's size hint, so it grows and shrinks by itself as buttons
    // come and go.
    m_layout->setSizeConstraint(QLayout::SetFixedSize);
    // Needed here because setState() returns early for a state equal to the default one, which
    // would leave the bar without buttons.
    rebuild();
}

FloatingToolbar::~FloatingToolbar()
{
    // The timer's callback captures `this`, so it must not outlive the widget.
    if (m_revealTimer)
        (m_scheduler ? *m_scheduler : Scheduler::shared()).cancel(m_revealTimer);
}

// Draws the bar with its buttons scaled about the centre and faded, from
// one picture of the whole widget; switched off at rest.
class ToolbarRevealEffect final : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    void setProgress(double progress)
    {
        m_progress = progress;
        update();
    }

protected:
    void draw(QPainter* painter) override
    {
        QPoint offset;
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (picture.isNull())
            return;
        // A progress of 0.5 gives scale 0.95 and opacity 0.5. When the spring overshoots, say to
        // 1.04, the scale follows to 1.004 while the opacity stays at 1.
        const double scale = FloatingToolbar::revealScale(m_progress);
        // The offset is in logical coordinates, so the picture's size must be too; its raw pixel
        // count would put the centre off on a high-density screen.
        const QPointF centre = QRectF(QPointF(offset), picture.deviceIndependentSize()).center();
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->setOpacity(painter->opacity() * FloatingToolbar::revealOpacity(m_progress));
        // Moving the centre to the origin, scaling and moving back keeps the centre fixed; scaling
        // alone would pull the bar towards the origin.
        painter->translate(centre);
        painter->scale(scale, scale);
        painter->translate(-centre);
        painter->drawPixmap(offset, picture);
        painter->restore();
    }

private:
    double m_progress = 1.0;
};

void FloatingToolbar::setRevealTiming(Scheduler* scheduler, Clock* clock)
{
    // Comes before the pointers change, because a running timer has to be cancelled on the
    // scheduler that started it.
    finishReveal();
    m_scheduler = scheduler;
    m_clock = clock;
}

void FloatingToolbar::playReveal()
{
    Scheduler& scheduler = m_scheduler ? *m_scheduler : Scheduler::shared();
    // A call during a running entrance drops the old timer and starts over from 0.
    if (m_revealTimer)
        scheduler.cancel(m_revealTimer);
    // One effect serves all entrances; between them it stays attached but disabled.
    if (!m_revealEffect) {
        m_revealEffect = new ToolbarRevealEffect(this);
        setGraphicsEffect(m_revealEffect);
    }
    m_revealStart = (m_clock ? *m_clock : Clock::shared()).monotonicSeconds();
    m_revealProgress = 0.0;
    m_revealEffect->setProgress(0.0);
    m_revealEffect->setEnabled(true);
    // About one step per display frame; each step reads the clock, so a late
    // frame lands where the spring is by then.
    m_revealTimer = scheduler.scheduleRepeating(1.0 / 60.0, [this] { revealTick(); });
}

void FloatingToolbar::revealTick()
{
    const double elapsed = (m_clock ? *m_clock : Clock::shared()).monotonicSeconds() - m_revealStart;
    // The end is judged by time, not by the value reaching 1, since a spring that overshoots
    // passes 1 before it comes to rest.
    if (elapsed >= revealSpring.settleTime()) {
        finishReveal();
        return;
    }
    m_revealProgress = revealSpring.value(elapsed);
    m_revealEffect->setProgress(m_revealProgress);
}

void FloatingToolbar::finishReveal()
{
    if (m_revealTimer) {
        (m_scheduler ? *m_scheduler : Scheduler::shared()).cancel(m_revealTimer);
        // isRevealing() tells a running entrance by a nonzero id.
        m_revealTimer = 0;
    }
    m_revealProgress = 1.0;
    if (m_revealEffect) {
        m_revealEffect->setProgress(1.0);
        // At rest the bar paints directly, with no picture in between.
        m_revealEffect->setEnabled(false);
    }
}

void FloatingToolbar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Being hidden midway would otherwise leave the timer running and the bar part-scaled at the
    // next show.
    finishReveal();
}

void FloatingToolbar::setState(const State& state)
{
    // The state arrives on every placement, mostly unchanged, so equal values must cost nothing.
    if (m_state == state)
        return;
    m_state = state;
    rebuild();
}

// The result is empty when the owner left that action unset.
std::function<void()> FloatingToolbar::actionFor(Item item) const
{
    switch (item) {
    case Item::addFiles:
        return m_actions.addFiles;
    case Item::paste:
        return m_actions.pasteFromClipboard;
    case Item::canvas:
        return m_actions.toggleCanvasMode;
    case Item::ghost:
        return m_actions.toggleGhostMode;
    case Item::sidebarMode:
        return m_actions.toggleSidebarMode;
    case Item::position:
        return m_actions.presentPositionMenu;
    case Item::settings:
        return m_actions.showSettings;
    case Item::collapse:
        return m_actions.toggleDockCollapse;
    }
    return {};
}

void FloatingToolbar::rebuild()
{
    m_layout->setDirection(m_state.orientation == ToolbarOrientation::horizontal ? QBoxLayout::LeftToRight
                                                                                : QBoxLayout::TopToBottom);
    // Going from docked to floating drops the last two buttons, and the one at index 5 turns from
    // position into settings.
    const std::vector<ItemLook> looks = items(m_state);
    // Buttons are reused by position: a rebuild on every placement must not
    // churn widgets (their hover flags live on while the item stays).
    while (m_buttons.size() > qsizetype(looks.size()))
        delete m_buttons.takeLast();
    for (size_t i = 0; i < looks.size(); ++i) {
        const ItemLook& look = looks[i];
        ToolbarButton* button = nullptr;
        if (qsizetype(i) < m_buttons.size()) {
            button = m_buttons[qsizetype(i)];
        } else {
            button = new ToolbarButton(look.symbol, {}, m_host, this);
            m_layout->addWidget(button, 0, Qt::AlignCenter);
            m_buttons.append(button);
        }
        // Everything an item can differ in is set again, since a reused button may have stood for
        // another item; a colour left out here would stay on from the earlier one.
        button->setAction(actionFor(look.item));
        button->setSymbol(look.symbol);
        button->setObjectName(look.symbol);
        button->setEnabled(look.enabled);
        button->setDismissToolbarOnClick(look.dismissesToolbar);
        if (look.color == ItemColor::red)
            button->setCustomColor(QColor(255, 69, 58));
        else
            button->setCustomColor(std::nullopt); // gray comes with the disabled state
        button->update();
    }
    update();
}

QRect FloatingToolbar::barRect() const
{
    return rect().marginsRemoved(shadowMargins());
}

QRegion FloatingToolbar::barRegion() const
{
    return PanelFrame::region(barRect(), frameStyle(false).cornerRadius);
}

void FloatingToolbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const PanelFrameStyle style = frameStyle(PanelTheme::usesDarkPanelTheme());
    // Without a compositor the window is opaque and cut to the bar.
    if (window() != this && !window()->testAttribute(Qt::WA_TranslucentBackground))
        PanelFrame::paintOpaque(painter, QRectF(barRect()), style);
    else
        PanelFrame::paint(painter, QRectF(barRect()), style);
}

void FloatingToolbar::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    reportToolbarHover(m_host, true);
}

void FloatingToolbar::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    reportToolbarHover(m_host, false);
}

} // namespace quorvane
