/*
 * Shows one card per permission and keeps the cards in step with a status service. Refresh
 * requests come from the tab being shown, from the application becoming active and from a card's
 * round button; they go to the service, and its statesChanged signal leads to refreshRows(), which
 * pushes state, note and actionability into the cards. A click travels the other way, from the
 * card's activated signal to runPrimaryAction(), which may open the Data tab. Cards mix child
 * widgets with hand-painted parts, so the layout margins and the painting coordinates must be
 * changed together. The service is held by reference and must outlive the tab.
 */
#include "views/settings/PermissionsSettingsTab.h"

#include "views/settings/SettingsControls.h"
#include "views/settings/SettingsTheme.h"
#include "views/settings/ThinScrollView.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quorvane {

namespace {

using PermState = PermissionsStatusService::State;
using PermKind = PermissionsStatusService::Kind;

// One colour per state, shared by the disc, its symbol and the badge. The state that needs no
// permission leaves the switch and takes the grey at the end, as would a value outside the enum.
QColor permissionStateColor(PermState state)
{
    switch (state) {
    case PermState::granted: return QColor(52, 199, 89);
    case PermState::needsPermission: return QColor(255, 149, 0);
    case PermState::unavailable: return QColor(255, 69, 58);
    case PermState::notRequired: break;
    }
    return QColor(142, 142, 147);
}

void drawShieldBadge(QPainter& painter, QPointF c, PermState state, const QColor& color)
{
    QPainterPath shield;
    // The outline runs clockwise from the top centre: right shoulder, bottom tip, left shoulder
    // and back. It spans 7 units to either side of c and 8 above and below, giving a shape 14 wide
    // and 16 high.
    shield.moveTo(c.x(), c.y() - 8);
    shield.cubicTo(c.x() + 3.5, c.y() - 6.4, c.x() + 7, c.y() - 6, c.x() + 7, c.y() - 6);
    shield.cubicTo(c.x() + 7, c.y() + 2, c.x() + 4.3, c.y() + 6, c.x(), c.y() + 8);
    shield.cubicTo(c.x() - 4.3, c.y() + 6, c.x() - 7, c.y() + 2, c.x() - 7, c.y() - 6);
    shield.cubicTo(c.x() - 7, c.y() - 6, c.x() - 3.5, c.y() - 6.4, c.x(), c.y() - 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(shield);
    // The mark is stroked after the shield is filled, so it lies on top. The round cap also shapes
    // the exclamation mark's dot, which is a single drawn point as wide as the pen.
    QPen mark(Qt::white, 1.8);
    mark.setCapStyle(Qt::RoundCap);
    mark.setJoinStyle(Qt::RoundJoin);
    painter.setPen(mark);
    painter.setBrush(Qt::NoBrush);
    switch (state) {
    case PermState::granted:
        painter.drawPolyline(QPolygonF({c + QPointF(-3, 0), c + QPointF(-0.8, 2.3), c + QPointF(3.2, -2.4)}));
        break;
    case PermState::needsPermission:
        painter.drawLine(c + QPointF(0, -3.8), c + QPointF(0, 0.8));
        painter.drawPoint(c + QPointF(0, 3.4));
        break;
    case PermState::unavailable:
        painter.drawLine(c + QPointF(-2.6, -2.6), c + QPointF(2.6, 2.6));
        painter.drawLine(c + QPointF(2.6, -2.6), c + QPointF(-2.6, 2.6));
        break;
    case PermState::notRequired:
        painter.drawLine(c + QPointF(-3, 0), c + QPointF(3, 0));
        break;
    }
}

void drawKindSymbol(QPainter& painter, QPointF c, PermKind kind, const QColor& color)
{
    if (kind == PermKind::screenRecording) {
        QPen pen(color, 1.7);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The screen reaches from 6 above the centre to 3.5 below; the stand starts at that lower
        // edge and meets the foot at 6.
        painter.drawRoundedRect(QRectF(c.x() - 7, c.y() - 6, 14, 9.5), 1.8, 1.8);
        painter.drawLine(c + QPointF(-3, 6), c + QPointF(3, 6));
        painter.drawLine(c + QPointF(0, 3.5), c + QPointF(0, 6));
        return;
    }
    // A filled folder outline; the step from -4.5 to -3 along the top edge forms the tab at the
    // upper left.
    QPainterPath folder;
    folder.moveTo(c.x() - 7, c.y() - 4.5);
    folder.lineTo(c.x() - 2.5, c.y() - 4.5);
    folder.lineTo(c.x() - 1, c.y() - 3);
    folder.lineTo(c.x() + 7, c.y() - 3);
    folder.lineTo(c.x() + 7, c.y() + 5.5);
    folder.lineTo(c.x() - 7, c.y() + 5.5);
    folder.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(folder);
}

// The round refresh button.
class PermissionRefreshButton : public QAbstractButton {
public:
    explicit PermissionRefreshButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(26, 26);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QObject::tr("Refresh"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const SettingsTheme theme = SettingsTheme::fromPalette(palette());
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.dark ? theme.controlFill : QColor(0, 0, 0, 14));
        painter.drawEllipse(QRectF(rect()));
        QPen pen(theme.secondaryText, 1.6);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // The 26 pixel button less 8 on each side leaves a 10 by 10 square for the arrow's circle.
        const QRectF arc = QRectF(rect()).adjusted(8, 8, -8, -8);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The
        // arc starts at the top (90) and sweeps 300 degrees to 390, that is 30, leaving a 60
        // degree gap at the upper right.
        painter.drawArc(arc, 90 * 16, 300 * 16);
        // The arrowhead sits at the arc's start and points right, into the gap, so the arrow reads
        // as turning clockwise.
        const QPointF tip(arc.center().x(), arc.top());
        painter.drawLine(tip, tip + QPointF(-2.6, -2.2));
        painter.drawLine(tip, tip + QPointF(-2.6, 2.2));
    }
};

} // namespace

// Row ----------------------------------------------------------------------

PermissionRow::PermissionRow(PermKind kind, double controlWidth, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_controlWidth(controlWidth)
{
    auto* layout = new QHBoxLayout(this);
    // The left margin of 62 keeps the texts clear of the disc that paintEvent() draws: 14 inset,
    // 34 for its diameter, 14 gap. No widget holds that space, so a change to the disc needs a
    // change here.
    layout->setContentsMargins(14 + 34 + 14, 12, 14, 12);
    layout->setSpacing(14);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = new QLabel(PermissionsSettingsTab::title(kind), this);
    title->setFont(settingsFont(13, QFont::DemiBold));
    m_subtitle = new QLabel(PermissionsSettingsTab::subtitle(kind), this);
    m_subtitle->setFont(settingsFont(11));
    m_subtitle->setForegroundRole(QPalette::PlaceholderText);
    m_subtitle->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(m_subtitle);
    layout->addLayout(texts, 1);
    layout->addSpacing(16);
    auto* controls = new QWidget(this);
    controls->setFixedWidth(int(controlWidth));
    controls->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    auto* controlsLayout = new QHBoxLayout(controls);
    // Leaves 22 for the painted badge and 8 between it and the refresh button. With the layout's
    // right margin of 14, the badge's centre lies 14 + 11 from the card's edge, which is where
    // paintEvent() puts it.
    controlsLayout->setContentsMargins(0, 0, 22 + 8, 0);
    controlsLayout->setSpacing(8);
    controlsLayout->addStretch(1);
    auto* refresh = new PermissionRefreshButton(controls);
    // The row only forwards the click; the tab decides what gets refreshed.
    connect(refresh, &QAbstractButton::clicked, this, &PermissionRow::refreshRequested);
    controlsLayout->addWidget(refresh);
    m_refresh = refresh;
    layout->addWidget(controls);
    // The disc's 34 plus the 12 pixel margins above and below: 58.
    setMinimumHeight(34 + 24);
}

void PermissionRow::setState(PermState state, bool actionable, const QString& note)
{
    m_state = state;
    m_actionable = actionable;
    // Starts again from the fixed subtitle each time, so a new note replaces the previous one
    // instead of being added to it.
    const QString subtitle = PermissionsSettingsTab::subtitle(m_kind);
    m_subtitle->setText(note.isEmpty() ? subtitle : subtitle + QLatin1Char('\n') + note);
    setCursor(actionable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The disc and badge are painted from m_state, not held in child widgets, so they change only
    // with a repaint.
    update();
}

void PermissionRow::mouseReleaseEvent(QMouseEvent* event)
{
    // The position is tested because a release is delivered to the row even when the pointer was
    // dragged off it; letting go outside thus cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_actionable)
        emit activated();
}

void PermissionRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const SettingsTheme theme = SettingsTheme::fromPalette(palette());
    // Half a pixel inwards on each side, so that the 1 pixel border lies wholly inside the widget
    // and isn't clipped.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(theme.cardFill);
    painter.setPen(QPen(theme.cardBorder, 1.0));
    painter.drawRoundedRect(r, 14, 14);

    const QColor stateColor = permissionStateColor(m_state);
    const QPointF disc(14 + 17, height() / 2.0);
    QColor pale = stateColor;
    pale.setAlphaF(0.2f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(pale);
    painter.drawEllipse(disc, 17, 17);
    drawKindSymbol(painter, disc, m_kind, stateColor);

    // Set after the disc and symbol are drawn, so it fades the badge alone. The folder row is
    // faded when it offers no action; the screen row stays at full strength, as it is never
    // actionable.
    if (!m_actionable)
        painter.setOpacity(m_kind == PermKind::filesAndFolders ? 0.5 : 1.0);
    // Centred in the space that the constructor leaves free to the right of the refresh button.
    drawShieldBadge(painter, QPointF(width() - 14 - 11, height() / 2.0), m_state, stateColor);
}

// Tab ----------------------------------------------------------------------

PermissionsSettingsTab::PermissionsSettingsTab(PermissionsStatusService& service, double controlWidth,
                                               std::function<void()> openDataTab, QWidget* parent)
    : QWidget(parent)
    , m_service(service)
    , m_openDataTab(std::move(openDataTab))
{
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(24, 8, 24, 40);
    stack->setSpacing(16);
    auto* heading = new QLabel(tr("App Permissions"), content);
    heading->setFont(settingsFont(16, QFont::DemiBold));
    auto* note = new QLabel(tr("Only permissions used by Quorvane are listed here."), content);
    note->setFont(settingsFont(12));
    note->setForegroundRole(QPalette::PlaceholderText);
    auto* header = new QVBoxLayout;
    header->setSpacing(8);
    header->addWidget(heading);
    header->addWidget(note);
    stack->addLayout(header);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(12);
    m_screenRow = new PermissionRow(Kind::screenRecording, controlWidth, content);
    m_filesRow = new PermissionRow(Kind::filesAndFolders, controlWidth, content);
    for (auto [row, kind] : {std::pair{m_screenRow, Kind::screenRecording}, std::pair{m_filesRow, Kind::filesAndFolders}}) {
        connect(row, &PermissionRow::activated, this, [this, kind] { runPrimaryAction(kind); });
        // Wired straight to the service without passing through the tab; the cards change once the
        // service emits statesChanged.
        connect(row, &PermissionRow::refreshRequested, &m_service, &PermissionsStatusService::refresh);
        rows->addWidget(row);
    }
    stack->addLayout(rows);
    stack->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ThinScrollView(content, this));

    connect(&m_service, &PermissionsStatusService::statesChanged, this, &PermissionsSettingsTab::refreshRows);
    // The user may have changed something outside while the application was in the background. A
    // hidden tab skips this, since showEvent() refreshes when it is next shown.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && isVisible())
            m_service.refresh();
    });
    // Fills the cards from what the service already holds; it asks for no new check.
    refreshRows();
}

QString PermissionsSettingsTab::title(Kind kind)
{
    return kind == Kind::screenRecording ? tr("Screen Recording") : tr("Files & Folders");
}

QString PermissionsSettingsTab::subtitle(Kind kind)
{
    return kind == Kind::screenRecording ? tr("Needed for region/window/fullscreen capture.")
                                         : tr("Used by backup folder and capture destination folder.");
}

PermissionRow* PermissionsSettingsTab::row(Kind kind) const
{
    return kind == Kind::screenRecording ? m_screenRow : m_filesRow;
}

bool PermissionsSettingsTab::isActionable(Kind kind) const
{
    // There is no privacy pane to open for screen capture on this desktop.
    if (kind == Kind::screenRecording)
        return false;
    // The folder row leads somewhere only when there are folders to watch and their state is one
    // that concerns permissions. A granted state counts as well, so the user can still go and
    // choose another folder.
    return m_service.hasMonitoredFolders() && m_service.state(kind) != State::notRequired;
}

void PermissionsSettingsTab::runPrimaryAction(Kind kind)
{
    // Tested again here because the service's state may have moved on since the card was last
    // updated, and because the method can be called without a click.
    if (!isActionable(kind))
        return;
    // No folder is behind a privacy setting here: the fix is another folder.
    if (m_openDataTab)
        m_openDataTab();
}

void PermissionsSettingsTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_service.refresh();
}

void PermissionsSettingsTab::refreshRows()
{
    // Why capture is unavailable, or that the desktop's portal takes the pictures.
    m_screenRow->setState(m_service.state(Kind::screenRecording), false, m_service.screenRecordingReason());
    // An empty name means no note. For "/srv/boards" the card gains a second line, "Cannot write
    // to /srv/boards".
    const QString failing = m_service.failingFolder();
    m_filesRow->setState(m_service.state(Kind::filesAndFolders), isActionable(Kind::filesAndFolders),
                         failing.isEmpty() ? QString() : tr("Cannot write to %1").arg(failing));
}

} // namespace quorvane
