/*
 * Builds the row of pills over the canvas and keeps it in step with the board and the canvas
 * state. User input flows from the controls into CanvasState or the given actions; refresh()
 * brings state back into the controls with their signals blocked, so the two directions do not
 * feed each other. The widget covers a whole strip but is masked to its pills, and whatever moves
 * or resizes a pill has to be followed by updateMask(). The folder panel and the opacity indicator
 * belong to the canvas when there is one, so that mask does not cut them. A held zoom button and
 * an open folder panel both end through the event filter.
 */
#include "views/canvas/CanvasToolbar.h"

#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/canvas/CanvasState.h"
#include "views/explorer/FolderExplorerPanel.h"
#include "views/panels/FolderToolbarButtonLabel.h"
#include "views/panels/SidePanelFrame.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

// The object name picks the pill's rule in the toolbar's style sheet, and callers add their
// controls to the row layout made here.
QWidget* pill(QWidget* parent, const QString& name)
{
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(8);
    return box;
}

QToolButton* toolButton(QWidget* parent, const QString& text, const QString& accessibleName)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAccessibleName(accessibleName);
    button->setFixedSize(28, 28);
    return button;
}

// The two ends of the smoothing switch, drawn rather than taken from a font:
// a grid of square pixels, and soft round dots.
QLabel* symbolLabel(QWidget* parent, bool pixels)
{
    constexpr int side = 13;
    const qreal ratio = parent->devicePixelRatioF();
    // The pixmap has physical pixels while the painter works in logical ones: at a ratio of 2 it
    // is 26 pixels wide and still drawn as 13.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    if (pixels) {
        // The last square starts at 0.5 + 2 * 4.25 = 9 and ends at 12.25, inside the side of 13.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                p.drawRect(QRectF(0.5 + column * 4.25, 0.5 + row * 4.25, 3.25, 3.25));
    } else {
        // Centres at 3.25 and 9.75 with a radius of 2.9 leave a gap of 0.7 between neighbouring
        // dots.
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 2; ++column)
                p.drawEllipse(QPointF(3.25 + column * 6.5, 3.25 + row * 6.5), 2.9, 2.9);
    }
    // The painter must let go of the pixmap before the label takes it.
    p.end();
    auto* label = new QLabel(parent);
    label->setPixmap(pixmap);
    label->setFixedSize(side, side);
    return label;
}

constexpr int indicatorPadding = 15;
constexpr int indicatorLeading = 20;
constexpr double levelWidth = 10.0;

} // namespace

CanvasOpacityIndicator::CanvasOpacityIndicator(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("opacityIndicator"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(24 + 2 * indicatorPadding, trackHeight + 2 * indicatorPadding);
}

void CanvasOpacityIndicator::setLevel(double opacity)
{
    if (opacity == m_level)
        return;
    m_level = opacity;
    update();
}

void CanvasOpacityIndicator::setFade(double opacity)
{
    if (opacity == m_fade)
        return;
    m_fade = opacity;
    update();
}

// The level grows from the bottom of the track: at 0.25 its top lies three quarters of the way
// down. The bar is centred in the 24 wide column, at x = 15 + (24 - 10) / 2 = 22.
QRectF CanvasOpacityIndicator::levelRect() const
{
    const double h = trackHeight * std::clamp(m_level, 0.0, 1.0);
    const double x = indicatorPadding + (24 - levelWidth) / 2;
    return QRectF(x, indicatorPadding + trackHeight - h, levelWidth, h);
}

void CanvasOpacityIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The fade applies to everything drawn below, on top of each colour's own alpha.
    p.setOpacity(std::clamp(m_fade, 0.0, 1.0));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 102));
    p.drawRoundedRect(QRectF(rect()), 15, 15);
    const QRectF level = levelRect();
    // The track takes its x from the level, so the two stay aligned at any height.
    const QRectF track(level.x(), indicatorPadding, levelWidth, trackHeight);
    p.setBrush(QColor(0, 0, 0, 77));
    p.setPen(QPen(QColor(255, 255, 255, 51), 0.5));
    p.drawRoundedRect(track, levelWidth / 2, levelWidth / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(level, levelWidth / 2, levelWidth / 2);
}

CanvasToolbarSwitch::CanvasToolbarSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void CanvasToolbarSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in from each edge, the one pixel outline falls wholly inside the widget.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2;
    p.setPen(QPen(QColor(255, 255, 255, isChecked() ? 60 : 46), 1));
    // The highlight is read from the active colour group, so the switch keeps its colour when the
    // window loses focus.
    p.setBrush(isChecked() ? palette().color(QPalette::Active, QPalette::Highlight) : QColor(255, 255, 255, 51));
    p.drawRoundedRect(track, radius, radius);
    // A knob 4 smaller than the track leaves 2 points around it, at the left when off and at the
    // right when on.
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    // The shadow is the same circle 0.6 lower, drawn first so that the white knob covers all but
    // its lower rim.
    p.drawEllipse(QRectF(x, track.top() + 2.6, knob, knob));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

// The inset is added to the fixed margin of 25 and not to the current one, so repeated calls do
// not add up: 30 gives a left margin of 55 however often it is set.
void CanvasToolbar::setBadgeInset(int pixels)
{
    if (auto* row = qobject_cast<QHBoxLayout*>(layout())) {
        const QMargins margins = row->contentsMargins();
        if (margins.left() != 25 + pixels) {
            row->setContentsMargins(25 + pixels, margins.top(), margins.right(), margins.bottom());
            // The pill moved: the clickable area follows, or its end is cut off.
            updateMask();
        }
    }
}

CanvasToolbar::CanvasToolbar(QuorvaneViewModel& board, CanvasState& state, Scheduler& scheduler, Actions actions,
                             QWidget* parent)
    : QWidget(parent), m_board(board), m_state(state), m_actions(std::move(actions)), m_scheduler(scheduler)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral(
        "#namePill, #smoothingPill, #opacityPill { background: rgba(0,0,0,153); border-radius: 10px; }"
        "#explorerButton { background: rgba(0,0,0,153); border-radius: 16px; padding: 0; }"
        "#explorerButton:hover { background: rgba(40,40,40,170); }"
        "#zoomPill { background: rgba(0,0,0,217); border-radius: 12px; border: 1px solid rgba(255,255,255,26); }"
        "QLabel { color: rgba(255,255,255,230); font-weight: 600; }"
        "QToolButton { color: white; background: transparent; border: none; border-radius: 6px; font-size: 15px; }"
        "QToolButton:hover, QToolButton:pressed { background: rgba(255,255,255,38); }"
        "#opacityIndicator { background: rgba(0,0,0,102); border-radius: 15px; padding: 10px; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(25, 25, 25, 25);
    row->setSpacing(12);

    QWidget* namePill = pill(this, QStringLiteral("namePill"));
    m_name = new QLabel(namePill);
    namePill->layout()->addWidget(m_name);
    row->addWidget(namePill);
    // The stretch takes the spare width: the name stays at the left, the pills added after it go
    // to the right.
    row->addStretch(1);

    // What the board shows, and the panel that changes it, without leaving the canvas.
    m_explorerButton = new QToolButton(this);
    m_explorerButton->setObjectName(QStringLiteral("explorerButton"));
    m_explorerButton->setAccessibleName(tr("Folders"));
    m_explorerButton->setCheckable(true);
    auto* explorerLabel = new FolderToolbarButtonLabel(board, true, m_explorerButton);
    explorerLabel->setDarkTheme(true);
    auto* explorerRow = new QHBoxLayout(m_explorerButton);
    explorerRow->setContentsMargins(10, 7, 10, 7);
    explorerRow->addWidget(explorerLabel);
    m_explorerButton->setFixedHeight(32);
    row->addWidget(m_explorerButton);
    connect(m_explorerButton, &QToolButton::toggled, this, [this](bool shown) { setExplorerShown(shown); });
    // The label can change its width whenever the board changes. The mask is updated before the
    // panel is placed, because updateMask() lays the row out and the panel hangs from the button's
    // new position.
    connect(&board, &QuorvaneViewModel::changed, m_explorerButton, [this, explorerLabel] {
        const int width = explorerLabel->sizeHint().width() + 20;
        // setFixedWidth() sets the minimum width too, so this compares with the width set last.
        if (m_explorerButton->minimumWidth() != width) {
            m_explorerButton->setFixedWidth(width);
            updateMask();
            placeExplorerPanel();
        }
    });
    // A tool button's own size hint does not count a layout inside it, so the width is set by
    // hand: the label plus the 10 point margins on both sides.
    m_explorerButton->setFixedWidth(explorerLabel->sizeHint().width() + 20);
    // A click in another application closes the panel.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            setExplorerShown(false);
    });

    QWidget* smoothingPill = pill(this, QStringLiteral("smoothingPill"));
    QLabel* pixels = symbolLabel(smoothingPill, true);
    m_smoothing = new CanvasToolbarSwitch(smoothingPill);
    m_smoothing->setAccessibleName(tr("Image Smoothing"));
    QLabel* smooth = symbolLabel(smoothingPill, false);
    smoothingPill->layout()->addWidget(pixels);
    smoothingPill->layout()->addWidget(m_smoothing);
    smoothingPill->layout()->addWidget(smooth);
    row->addWidget(smoothingPill);
    // Switched on means no interpolation: pixels stay sharp.
    connect(m_smoothing, &QAbstractButton::toggled, this, [this](bool sharp) {
        m_state.setImageInterpolation(sharp ? ImageInterpolation::none : ImageInterpolation::medium);
        m_state.save();
    });

    QWidget* opacityPill = pill(this, QStringLiteral("opacityPill"));
    auto* opacityIcon = new QLabel(QStringLiteral("◐"), opacityPill);
    m_opacity = new QSlider(Qt::Horizontal, opacityPill);
    m_opacity->setRange(10, 100);
    m_opacity->setFixedWidth(80);
    m_opacity->setAccessibleName(tr("Canvas Opacity"));
    opacityPill->layout()->addWidget(opacityIcon);
    opacityPill->layout()->addWidget(m_opacity);
    row->addWidget(opacityPill);
    // Runs when the user moves the slider, as refresh() sets it with signals blocked. The range of
    // 10 to 100 becomes an opacity of 0.1 to 1.0, so the slider cannot make the canvas fully
    // transparent.
    connect(m_opacity, &QSlider::valueChanged, this, [this](int value) {
        m_state.beginOpacityInteraction();
        m_state.setCanvasOpacity(value / 100.0);
        m_state.triggerOpacitySlider();
        m_state.save();
    });

    QWidget* zoomPill = pill(this, QStringLiteral("zoomPill"));
    zoomPill->layout()->setContentsMargins(8, 8, 8, 8);
    m_zoomOut = toolButton(zoomPill, QStringLiteral("−"), tr("Zoom Out"));
    m_zoomIn = toolButton(zoomPill, QStringLiteral("+"), tr("Zoom In"));
    m_fit = toolButton(zoomPill, QStringLiteral("⤢"), tr("Fit"));
    zoomPill->layout()->addWidget(m_zoomOut);
    zoomPill->layout()->addWidget(m_zoomIn);
    zoomPill->layout()->addWidget(m_fit);
    // Without the action there is no button at all, so its handler can call the action unchecked.
    if (m_actions.leaveCanvas) {
        m_leave = toolButton(zoomPill, QStringLiteral("◧"), tr("Show Sidebar"));
        zoomPill->layout()->addWidget(m_leave);
        connect(m_leave, &QToolButton::clicked, this, [this] { m_actions.leaveCanvas(); });
    }
    row->addWidget(zoomPill);
    const auto hold = [this](QToolButton* button, CanvasState::ContinuousZoomDirection direction) {
        connect(button, &QToolButton::pressed, this, [this, direction] {
            // A button held down sends `pressed` again when the pointer slides back onto it; the
            // flag keeps that from starting the zoom a second time. endHeldZoom() clears it.
            if (m_zoomHeld)
                return;
            m_zoomHeld = true;
            // The zoom is anchored at the middle of the canvas, not of the toolbar: (400, 300) for
            // a canvas of 800 by 600.
            const QWidget* canvas = parentWidget() ? parentWidget() : this;
            m_state.startContinuousZoom(direction, QPointF(canvas->width() * 0.5, canvas->height() * 0.5));
        });
        // Not `released`: a held button sends that when the pointer slides
        // off it, and the zoom goes on until the mouse button comes up.
        button->installEventFilter(this);
        button->setFocusPolicy(Qt::NoFocus);
    };
    hold(m_zoomOut, CanvasState::ContinuousZoomDirection::zoomOut);
    hold(m_zoomIn, CanvasState::ContinuousZoomDirection::zoomIn);
    connect(m_fit, &QToolButton::clicked, this, [this] {
        if (m_actions.fit)
            m_actions.fit();
    });

    // The opacity indicator lives on the canvas, not in the row.
    m_indicator = new CanvasOpacityIndicator(parent ? parent : this);
    m_indicator->hide();
    // Comes last, since it writes to the name, the switch, the slider and the indicator made
    // above.
    refresh();
}

CanvasToolbar::~CanvasToolbar()
{
    // A zoom never keeps running after the toolbar goes away.
    endHeldZoom();
    // With a canvas as parent the panel is not the toolbar's child, so it would outlive the
    // toolbar and the references it was given.
    delete m_explorerPanel;
}

void CanvasToolbar::setFade(double opacity)
{
    if (opacity == m_fade)
        return;
    m_fade = opacity;
    // The indicator paints its own fade, so the loop below leaves it out even when it is a child
    // of the toolbar.
    m_indicator->setFade(opacity);
    // Each pill fades on its own: an effect on the whole translucent,
    // masked row would draw the pills shifted by its margins. A fully
    // opaque canvas needs no effect (and its offscreen pass).
    for (QObject* child : children()) {
        auto* pill = qobject_cast<QWidget*>(child);
        if (!pill || pill == m_indicator || pill->isWindow())
            continue;
        if (opacity >= 1.0) {
            // Taking the effect off also deletes it; a later fade makes a new one.
            pill->setGraphicsEffect(nullptr);
            continue;
        }
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(pill->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(pill);
            pill->setGraphicsEffect(effect);
        }
        effect->setOpacity(opacity);
    }
}

// Opens or closes the folder panel. Whether the panel exists is the shown state itself, so a call
// that changes nothing returns at once.
void CanvasToolbar::setExplorerShown(bool shown)
{
    if (shown == bool(m_explorerPanel))
        return;
    {
        // This method is also the handler of the button's toggled signal. Unblocked, opening from
        // code would enter it again before the panel is set, and two panels would be made.
        const QSignalBlocker blocker(m_explorerButton);
        m_explorerButton->setChecked(shown);
    }
    if (!shown) {
        // On the application the filter sees the events of every widget, so it is installed only
        // while the panel is open. The filters set on the zoom buttons are separate and stay.
        qApp->removeEventFilter(this);
        // Later: a row of the panel may be what closes it.
        m_explorerPanel->hide();
        m_explorerPanel->deleteLater();
        // Cleared now although the deletion comes later, so the panel counts as closed right away
        // and can be opened again.
        m_explorerPanel = nullptr;
        return;
    }
    // The canvas paints its whole window: the panel must not cut it to itself.
    SidePanelFrame::keepWindowWhole(window());
    FolderExplorerPanel::Hooks hooks;
    hooks.present = m_actions.present;
    // On the canvas, beside the toolbar: the toolbar's own area ends below its pills.
    m_explorerPanel = new FolderExplorerPanel(m_board, m_scheduler, std::move(hooks), parentWidget() ? parentWidget() : this);
    m_explorerPanel->setObjectName(QStringLiteral("canvasExplorerPanel"));
    m_explorerPanel->setDarkTheme(true);
    // Placing reads the panel's size hint, so it follows the refresh, and the panel is shown only
    // once it has its geometry.
    m_explorerPanel->refreshNow();
    placeExplorerPanel();
    m_explorerPanel->show();
    m_explorerPanel->raise();
    // A popover: a press anywhere else on the canvas closes it and still
    // does its own work there.
    qApp->installEventFilter(this);
}

void CanvasToolbar::placeExplorerPanel()
{
    if (!m_explorerPanel)
        return;
    // Hanging below the button, its left edge 8 points left of the button's.
    QWidget* canvas = m_explorerPanel->parentWidget();
    // mapTo() needs an ancestor of the button. The panel's parent is the toolbar's parent or the
    // toolbar itself, so it is one.
    const QPoint origin = m_explorerButton->mapTo(canvas, QPoint(0, 0));
    // The panel is as tall as it asks for, up to 25 points above the canvas's bottom: with the
    // button at y = 25 in a canvas of 800, at most 800 - 25 - 56 - 25 = 694. The limit does not go
    // under 100, so in a very low canvas the panel may reach past the edge.
    const int height = std::min(m_explorerPanel->sizeHint().height(), std::max(100, canvas->height() - origin.y() - 56 - 25));
    m_explorerPanel->setGeometry(origin.x() - 8, origin.y() + 56, FolderExplorerPanel::panelWidth, height);
}

// Can be called at any time and more than once: without a zoom started by these buttons it does
// nothing. That matters while the folder panel is open, when one release reaches eventFilter()
// through the application and again through the button.
void CanvasToolbar::endHeldZoom()
{
    if (!m_zoomHeld)
        return;
    m_zoomHeld = false;
    // With no zoom running and no direction set, there is nothing left to finish.
    if (m_state.isContinuousZoomRunning() || m_state.continuousZoomDirection())
        m_state.finishContinuousZoom(true);
}

void CanvasToolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateMask();
    placeExplorerPanel();
}

// Watches the zoom buttons at all times and the whole application while the folder panel is open.
// It only observes: the base class lets the event through, so a press that closes the panel still
// reaches its target.
bool CanvasToolbar::eventFilter(QObject* watched, QEvent* event)
{
    if (m_explorerPanel && event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto* pressed = static_cast<QWidget*>(watched);
        // The button toggles the panel itself; a menu or question the panel
        // opened is a window of its own and leaves it open.
        if (pressed->window() == window() && pressed != m_explorerButton && !m_explorerButton->isAncestorOf(pressed)
            && pressed != m_explorerPanel && !m_explorerPanel->isAncestorOf(pressed))
            setExplorerShown(false);
    }
    if (watched == m_zoomIn || watched == m_zoomOut) {
        const QEvent::Type type = event->type();
        // The type is tested first, because only a mouse event may be cast to one. Other mouse
        // buttons do not end the zoom.
        if (type == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            endHeldZoom();
        else if (type == QEvent::Hide)
            endHeldZoom();
    }
    return QWidget::eventFilter(watched, event);
}

bool CanvasToolbar::event(QEvent* event)
{
    // The base class handles the event first, so the mask is taken after its work.
    const bool handled = QWidget::event(event);
    // A pill grew (a longer name, the unsaved star): its new size is known
    // only once the row is laid out again.
    if (event->type() == QEvent::LayoutRequest)
        updateMask();
    return handled;
}

void CanvasToolbar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateMask();
}

// The height from the top edge to the bottom of the pills, so without the empty bottom margin: a
// hint of 94 with a margin of 25 gives 69.
int CanvasToolbar::coveredHeight() const
{
    const int margin = layout() ? layout()->contentsMargins().bottom() : 0;
    return std::max(0, sizeHint().height() - margin);
}

// Limits the toolbar to the rectangles of its pills, so that clicks between them reach the canvas.
// Call it after any change to a pill's size, place or visibility.
void CanvasToolbar::updateMask()
{
    if (layout()) {
        // The row is laid out at once instead of at the next layout pass; otherwise the mask would
        // be made from the old rectangles.
        layout()->activate();
        layout()->setGeometry(rect());
    }
    QRegion region;
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // isHidden() and not isVisible(): before the toolbar itself is shown no child is visible,
        // yet the pills must count.
        if (widget && widget != m_indicator && !widget->isHidden())
            region += widget->geometry();
    }
    // Qt takes an empty region as no mask, and the whole strip would then catch clicks. A single
    // pixel stands in for it.
    setMask(region.isEmpty() ? QRegion(0, 0, 1, 1) : region);
}

// Brings the name, switch, slider and indicator up to date with the board and the canvas state; it
// can be run as often as they change.
void CanvasToolbar::refresh()
{
    const QString name = m_board.currentFileName() + (m_board.hasUnsavedChanges() ? QStringLiteral(" *") : QString());
    if (name != m_name->text()) {
        m_name->setText(name);
        updateMask();
    }
    {
        // Unblocked, the switch would write the value just read back into the state and save it.
        const QSignalBlocker blocker(m_smoothing);
        m_smoothing->setChecked(m_state.imageInterpolation() == ImageInterpolation::none);
    }
    // Rounded, not cut off: 0.29 * 100 comes out just under 29 in floating point and would become
    // 28.
    const int percent = int(std::lround(m_state.canvasOpacity() * 100));
    // While the user drags the handle it is left alone, so a refresh does not pull it from under
    // the pointer.
    if (!m_opacity->isSliderDown()) {
        const QSignalBlocker blocker(m_opacity);
        m_opacity->setValue(percent);
    }
    if (m_state.showOpacitySlider()) {
        // The same lower bound as the slider's 10 percent, so the indicator keeps at least a tenth
        // of its track filled.
        m_indicator->setLevel(std::clamp(m_state.canvasOpacity(), 0.1, 1.0));
        // At the leading edge, vertically centred.
        if (QWidget* canvas = m_indicator->parentWidget())
            m_indicator->move(indicatorLeading, (canvas->height() - m_indicator->height()) / 2);
        m_indicator->show();
        m_indicator->raise();
    } else {
        m_indicator->hide();
    }
}

} // namespace quorvane
