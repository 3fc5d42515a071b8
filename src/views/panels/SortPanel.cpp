/*
 * Builds the sidebar's sort and card settings panel together with the painted controls it uses.
 * The view model holds the settings: a click writes a value there, and refresh() reads the values
 * back into the controls, on the view model's changed signal and directly after several of the
 * clicks. The painted sort controls keep a reference to the panel's one m_theme, so changing its
 * dark flag restyles them at their next paint. Labels and the divider hold copied palette colours,
 * which setDarkTheme() has to rewrite. The list of sort fields is a popup that
 * toggleSortFieldMenu() builds anew for each opening.
 */
#include "views/panels/SortPanel.h"

#include "viewmodels/QuorvaneViewModel.h"
#include "views/chrome/RoundedPopupShape.h"
#include "views/chrome/SymbolIcons.h"
#include "views/panels/PanelPullDown.h"
#include "views/panels/SidePanelFrame.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvane {

namespace {

// Ink of the sort field button's chevron while that button is disabled: white at 115/255 (about
// 45%) on dark, black at 102/255 (40%) on light.
QColor tertiaryOf(const SidePanelTheme& theme)
{
    return theme.dark ? QColor(255, 255, 255, 115) : QColor(0, 0, 0, 102);
}

// The sort field button's label: the field (or "Select") and a chevron.
class SortFieldButton final : public QAbstractButton {
public:
    // Keeps references, so the view model and the panel's theme must outlive the button. The label
    // is not stored either: painting reads the current field, which is why refresh() calls
    // update() on the button.
    SortFieldButton(QuorvaneViewModel& viewModel, const SidePanelTheme& theme)
        : m_viewModel(viewModel), m_theme(theme)
    {
        setObjectName(QStringLiteral("sortFieldButton"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(28);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto field = m_viewModel.selectedSidebarSortField();
        const bool enabled = isEnabled();
        const QColor ink = enabled ? m_theme.primaryText() : panelSecondaryInk(m_theme);
        const QString symbol = field ? symbolName(*field) : QStringLiteral("arrow.up.arrow.down");
        SymbolIcons::paint(painter, QRectF(0, 0, 14, height()), symbol, 14, ink);
        painter.setFont(panelFont(13));
        painter.setPen(ink);
        const QString text = field ? title(*field) : QStringLiteral("Select");
        // The text starts 8 pixels after the 14 pixel icon and stops 20 pixels before the right
        // edge to leave room for the chevron. At width 200 it runs from 22 to 180 with the chevron
        // centred on 193; a longer title ends in an ellipsis.
        const QRectF textBox(22, 0, width() - 42, height());
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(text, Qt::ElideRight, int(textBox.width())));
        paintPanelChevronDown(painter, QPointF(width() - 7, height() / 2.0),
                         enabled ? panelSecondaryInk(m_theme) : tertiaryOf(m_theme));
    }

private:
    QuorvaneViewModel& m_viewModel;
    const SidePanelTheme& m_theme;
};

// One arrow of the direction control; filled while it is the current one.
class DirectionButton final : public QAbstractButton {
public:
    DirectionButton(bool up, const SidePanelTheme& theme) : m_up(up), m_theme(theme)
    {
        setFixedSize(28, 28);
        // Checkable so that isChecked() can choose the filled look. A click toggles this button by
        // itself, so clicking the current arrow would clear it if refresh() did not set both
        // arrows again afterwards.
        setCheckable(true);
        setObjectName(up ? QStringLiteral("ascendingButton") : QStringLiteral("descendingButton"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_theme.dark ? QColor(255, 255, 255, 38) : QColor(0, 0, 0, 20));
            painter.drawRoundedRect(QRectF(rect()), 7, 7);
        }
        QColor color = isChecked() ? m_theme.primaryText() : panelSecondaryInk(m_theme);
        // Halves whatever alpha the ink already has, so a disabled current arrow still looks
        // stronger than one that was already faint.
        if (!isEnabled())
            color.setAlphaF(color.alphaF() * 0.5f);
        QPen pen(color, 1.7);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        const QPointF c = QRectF(rect()).center();
        // The sign puts the tip at the shaft's end. For up, s is -1: the shaft runs from 5 below
        // the centre to 5 above it, and the head goes from (-4, -1) through (0, -5) to (4, -1).
        // For down the y values change sign.
        const double s = m_up ? -1 : 1;
        painter.drawLine(c + QPointF(0, -5 * s), c + QPointF(0, 5 * s));
        QPainterPath head;
        head.moveTo(c + QPointF(-4, (m_up ? -1 : 1)));
        head.lineTo(c + QPointF(0, 5 * s));
        head.lineTo(c + QPointF(4, (m_up ? -1 : 1)));
        painter.drawPath(head);
    }

private:
    bool m_up;
    const SidePanelTheme& m_theme;
};

// The rounded well behind the direction buttons.
class ControlWell final : public QWidget {
public:
    explicit ControlWell(const SidePanelTheme& theme) : m_theme(theme) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_theme.sheetBorder(), 1));
        painter.setBrush(m_theme.dark ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 11));
        // The half pixel inset keeps the 1 pixel outline, which is centred on the path, inside the
        // widget instead of clipping half of it.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

private:
    const SidePanelTheme& m_theme;
};

// A row of the sort field popover: title, and a check on the chosen field.
class SortFieldRow final : public QAbstractButton {
public:
    // The selected flag is fixed at construction; a changed selection shows because the rows are
    // rebuilt with the next popover.
    SortFieldRow(const QString& text, const QString& symbol, bool selected, const SidePanelTheme& theme)
        : m_symbol(symbol), m_selected(selected), m_theme(theme)
    {
        setText(text);
        setFixedHeight(30);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Makes Qt repaint the row when the pointer enters or leaves; paintEvent() relies on that
        // for its underMouse() test.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_selected || underMouse()) {
            painter.setPen(Qt::NoPen);
            // The selected fill wins over the hover fill, so the chosen row looks the same under
            // the pointer.
            painter.setBrush(m_selected ? (m_theme.dark ? QColor(255, 255, 255, 31) : QColor(0, 0, 0, 15))
                                        : m_theme.hoverFill());
            painter.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        SymbolIcons::paint(painter, QRectF(10, 0, 14, height()), m_symbol, 14, m_theme.primaryText());
        painter.setFont(panelFont(13));
        painter.setPen(m_theme.primaryText());
        // In the 220 wide popover with 8 pixel margins a row is 204 wide: the text box spans 34 to
        // 174, and the tick is centred on 188, reaching from 184 to 192.
        painter.drawText(QRectF(34, 0, width() - 64, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (m_selected) {
            QPen pen(panelSecondaryInk(m_theme), 1.7);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter.setPen(pen);
            const QPointF c(width() - 16, height() / 2.0);
            QPainterPath check;
            check.moveTo(c + QPointF(-4, 0));
            check.lineTo(c + QPointF(-1, 3));
            check.lineTo(c + QPointF(4, -3.5));
            painter.drawPath(check);
        }
    }

private:
    QString m_symbol;
    bool m_selected;
    const SidePanelTheme& m_theme;
};

// The popover's background.
class SortFieldPopover final : public QWidget {
public:
    // Shared by the popup's shape and its painted outline; the two must agree or the border would
    // not follow the corners.
    static constexpr qreal cornerRadius = 12;

    SortFieldPopover(const SidePanelTheme& theme, QWidget* parent) : QWidget(parent, Qt::Popup), m_theme(theme)
    {
        setObjectName(QStringLiteral("sortFieldPopover"));
        RoundedPopupShape::apply(this, parent, cornerRadius, m_theme.sheetBackground());
        // Closing also destroys the popover, through a deferred delete, so a row's click handler
        // can close it and still finish. The panel's QPointer then becomes null by itself.
        setAttribute(Qt::WA_DeleteOnClose);
        setFixedWidth(SortPanel::popoverWidth);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_theme.sheetBorder(), 1));
        painter.setBrush(m_theme.sheetBackground());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    }

private:
    const SidePanelTheme& m_theme;
};

// Returns a label without a parent, so the caller must put it in a layout or otherwise take
// ownership. The colour is copied into the palette and does not follow later theme changes.
QLabel* sortPanelLabel(const QString& text, const SidePanelTheme& theme)
{
    auto* label = new QLabel(text);
    label->setFont(panelFont(13));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, theme.primaryText());
    label->setPalette(palette);
    return label;
}

} // namespace

PanelSwitch::PanelSwitch(QWidget* parent) : QAbstractButton(parent)
{
    // As a checkable button it flips its own state before clicked(bool) is sent, so a handler
    // receives the new value.
    setCheckable(true);
    setFixedSize(44, 24);
    setCursor(Qt::PointingHandCursor);
}

// The switch holds no theme reference, so its owner has to pass the flag on at each theme change.
void PanelSwitch::setDarkTheme(bool dark)
{
    m_dark = dark;
    update();
}

void PanelSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor accent = SidePanelTheme::accent();
    QColor fill = accent;
    QColor outline = accent;
    // On uses the accent for track and outline; off uses neutral tints that depend on the theme.
    if (isChecked()) {
        fill.setAlphaF(0.95f);
        outline.setAlphaF(0.9f);
    } else {
        fill = m_dark ? QColor(255, 255, 255, 38) : QColor(0, 0, 0, 20);
        outline = m_dark ? QColor(255, 255, 255, 31) : QColor(0, 0, 0, 31);
    }
    // Only the track fades when disabled: an on switch goes from 0.95 to 0.475 alpha, while
    // outline and knob keep theirs.
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.5f);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // Leaves 3 pixels around the 18 pixel knob. At width 44 it starts at 3 when off and at 44 - 3
    // - 18 = 23 when on, ending at 41.
    const QRectF knob(isChecked() ? width() - 3 - 18 : 3, 3, 18, 18);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 40));
    // The shadow is one pixel wider than the knob and one pixel lower. It is drawn first, so the
    // knob covers all but its rim.
    painter.drawEllipse(knob.translated(0, 1).adjusted(-0.5, -0.5, 0.5, 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob);
}

// Without a default case the compiler can warn when a new field has no symbol here; a value
// outside the enumeration gives an empty string.
QString SortPanel::cardInfoSymbol(SidebarCardInfoField field)
{
    switch (field) {
    case SidebarCardInfoField::dimensions:
        return QStringLiteral("aspectratio");
    case SidebarCardInfoField::fileSize:
        return QStringLiteral("externaldrive");
    case SidebarCardInfoField::fileExtension:
        return QStringLiteral("character.cursor.ibeam");
    case SidebarCardInfoField::importedDate:
        return QStringLiteral("tray.and.arrow.down");
    case SidebarCardInfoField::createdDate:
        return QStringLiteral("calendar.badge.plus");
    case SidebarCardInfoField::modifiedDate:
        return QStringLiteral("calendar.badge.clock");
    }
    return QString();
}

// Used for both the menu entries and the closed button's text, so the two read alike. It handles
// values outside the enumeration as cardInfoSymbol() does.
QString SortPanel::cardInfoTitle(SidebarCardInfoField field)
{
    switch (field) {
    case SidebarCardInfoField::dimensions:
        return QStringLiteral("Dimensions");
    case SidebarCardInfoField::fileSize:
        return QStringLiteral("File Size");
    case SidebarCardInfoField::fileExtension:
        return QStringLiteral("File Extension");
    case SidebarCardInfoField::importedDate:
        return QStringLiteral("Imported Date");
    case SidebarCardInfoField::createdDate:
        return QStringLiteral("Created Date");
    case SidebarCardInfoField::modifiedDate:
        return QStringLiteral("Modified Date");
    }
    return QString();
}

// m_theme is initialised before the body runs because the controls created there bind references
// to it.
SortPanel::SortPanel(QuorvaneViewModel& viewModel, std::function<void(bool)> reportHover, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_theme(SidePanelTheme::fromPalette(palette()))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(panelWidth);

    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(4, 4, 0, 4);
    stack->setSpacing(12);

    auto* sortRow = new QHBoxLayout;
    sortRow->setSpacing(10);
    sortRow->addWidget(sortPanelLabel(QStringLiteral("Sort by"), m_theme));
    m_fieldButton = new SortFieldButton(m_viewModel, m_theme);
    connect(m_fieldButton, &QAbstractButton::clicked, this, &SortPanel::toggleSortFieldMenu);
    sortRow->addWidget(m_fieldButton, 1);
    auto* well = new ControlWell(m_theme);
    auto* wellRow = new QHBoxLayout(well);
    wellRow->setContentsMargins(4, 4, 4, 4);
    wellRow->setSpacing(4);
    m_ascending = new DirectionButton(true, m_theme);
    m_descending = new DirectionButton(false, m_theme);
    // The handlers use clicked, which setChecked() does not send. So refresh() can set the buttons
    // without writing back to the view model and starting a loop.
    connect(m_ascending, &QAbstractButton::clicked, this,
            [this] { m_viewModel.setSidebarSortDirection(SidebarSortDirection::ascending); refresh(); });
    connect(m_descending, &QAbstractButton::clicked, this,
            [this] { m_viewModel.setSidebarSortDirection(SidebarSortDirection::descending); refresh(); });
    wellRow->addWidget(m_ascending);
    wellRow->addWidget(m_descending);
    sortRow->addWidget(well);
    stack->addLayout(sortRow);

    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    // A plain QFrame paints nothing of its own here; the fill with the Window colour is what makes
    // the line visible.
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, m_theme.sheetBorder());
    divider->setPalette(dividerPalette);
    stack->addWidget(divider);

    auto* display = new QVBoxLayout;
    display->setSpacing(14);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(10);
    nameRow->addWidget(sortPanelLabel(QStringLiteral("Show Name"), m_theme));
    nameRow->addStretch(1);
    m_showName = new PanelSwitch;
    m_showName->setObjectName(QStringLiteral("showNameSwitch"));
    // No refresh() is needed here: the switch has already flipped, and no other control in the
    // panel depends on this setting.
    connect(m_showName, &QAbstractButton::clicked, this, [this](bool on) { m_viewModel.setShowSidebarCardName(on); });
    nameRow->addWidget(m_showName);
    display->addLayout(nameRow);

    auto* infoRow = new QHBoxLayout;
    infoRow->setSpacing(10);
    infoRow->addWidget(sortPanelLabel(QStringLiteral("Show Info"), m_theme));
    m_infoMenu = new PanelPullDownButton(m_theme);
    m_infoMenu->setObjectName(QStringLiteral("cardInfoMenu"));
    auto* infoChoices = new PanelChoiceMenu(m_infoMenu);
    for (auto field : {SidebarCardInfoField::dimensions, SidebarCardInfoField::fileSize,
                       SidebarCardInfoField::fileExtension, SidebarCardInfoField::importedDate,
                       SidebarCardInfoField::createdDate, SidebarCardInfoField::modifiedDate}) {
        // The menu is drawn by the platform: its symbols take the menu's own text colour.
        QAction* action = infoChoices->addAction(SymbolIcons::icon(cardInfoSymbol(field),
                                                                   infoChoices->palette().color(QPalette::WindowText)),
                                                 cardInfoTitle(field), this, [this, field] {
            m_viewModel.setSelectedSidebarCardInfoField(field);
            refresh();
        });
        action->setCheckable(true);
        // refresh() finds the entry to tick by comparing this number with the selected field.
        action->setData(int(field));
    }
    infoChoices->reserveCheckRoom();
    m_infoMenu->setMenu(infoChoices);
    infoRow->addWidget(m_infoMenu, 1);
    m_showInfo = new PanelSwitch;
    m_showInfo->setObjectName(QStringLiteral("showInfoSwitch"));
    connect(m_showInfo, &QAbstractButton::clicked, this, [this](bool on) {
        m_viewModel.setShowSidebarCardInfo(on);
        refresh();
    });
    infoRow->addWidget(m_showInfo);
    display->addLayout(infoRow);
    stack->addLayout(display);

    m_frame = new SidePanelFrame(QStringLiteral("Sort"), panelWidth, nullptr, content, std::move(reportHover), this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);

    connect(&m_viewModel, &QuorvaneViewModel::changed, this, &SortPanel::refresh);
    // Fills in the initial state; until this call the controls show no setting.
    refresh();
}

SortPanel::~SortPanel()
{
    // Hides an open popover while m_theme, which its widgets refer to, still exists. As a child
    // widget it would otherwise last until the base class destructor, after the panel's members
    // are gone.
    closePopover();
}

void SortPanel::setDarkTheme(bool dark)
{
    // Must change before the palettes below are rebuilt, since primaryText() and sheetBorder() are
    // read from this object.
    m_theme.dark = dark;
    m_frame->setDarkTheme(dark);
    m_showName->setDarkTheme(dark);
    m_showInfo->setDarkTheme(dark);
    for (auto* label : findChildren<QLabel*>()) {
        // The title belongs to the frame, which has just been given the new theme, so its colour
        // is left alone.
        if (label != m_frame->titleLabel()) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, m_theme.primaryText());
            label->setPalette(palette);
        }
    }
    for (auto* frame : findChildren<QFrame*>()) {
        // The divider has no member pointer and is recognised by its look. Another frameless
        // QFrame 1 pixel high inside the panel would be recoloured too.
        if (frame->frameShape() == QFrame::NoFrame && frame->height() == 1) {
            QPalette palette = frame->palette();
            palette.setColor(QPalette::Window, m_theme.sheetBorder());
            frame->setPalette(palette);
        }
    }
    update();
}

bool SortPanel::isSortFieldMenuPresented() const
{
    // The visibility test matters because a closed popover still exists until its deferred delete
    // runs.
    return m_popover && m_popover->isVisible();
}

void SortPanel::closePopover()
{
    if (m_popover)
        m_popover->close();
}

// Closing comes before the Recent test, so an open list can be closed in any view; the test only
// prevents opening.
void SortPanel::toggleSortFieldMenu()
{
    if (isSortFieldMenuPresented()) {
        closePopover();
        return;
    }
    if (m_viewModel.explorerTarget() == ExplorerTarget::recent())
        return;
    auto* popover = new SortFieldPopover(m_theme, this);
    auto* rows = new QVBoxLayout(popover);
    rows->setContentsMargins(8, 8, 8, 8);
    rows->setSpacing(4);
    // May hold no value; then it equals none of the fields and no row gets a tick.
    const auto current = m_viewModel.selectedSidebarSortField();
    for (SidebarSortField field : m_viewModel.availableSidebarSortFields()) {
        auto* row = new SortFieldRow(title(field), symbolName(field), current == field, m_theme);
        row->setObjectName(QStringLiteral("sortField-") + toString(field));
        connect(row, &QAbstractButton::clicked, this, [this, field] {
            // The popover closes before the lists are rebuilt for the new order.
            closePopover();
            // Choosing the current field again just closes the list and writes nothing to the view
            // model.
            if (m_viewModel.selectedSidebarSortField() != field)
                m_viewModel.setSelectedSidebarSortField(field);
            refresh();
        });
        rows->addWidget(row);
    }
    m_popover = popover;
    // The height follows from the rows, so they must all be added first. Five rows give 5 x 30 + 4
    // x 4 + 16 = 182.
    popover->adjustSize();
    // Popups are placed in screen coordinates. The list lines up with the button's left edge and
    // opens 4 pixels below it.
    popover->move(m_fieldButton->mapToGlobal(QPoint(0, m_fieldButton->height() + 4)));
    popover->show();
}

// Copies the view model's state into the controls. It can run at any time and repeatedly, since it
// only sets values and sends no clicks.
void SortPanel::refresh()
{
    const bool recent = m_viewModel.explorerTarget() == ExplorerTarget::recent();
    // A list left open when the target changes to Recent would still offer fields there.
    if (recent)
        closePopover();
    m_fieldButton->setEnabled(!recent);
    m_fieldButton->update();
    const auto field = m_viewModel.selectedSidebarSortField();
    // Direction has no meaning for a manual order or when no field is chosen, so both arrows are
    // disabled; the current one stays filled.
    const bool directions = field && *field != SidebarSortField::manual;
    const bool ascending = m_viewModel.sidebarSortDirection() == SidebarSortDirection::ascending;
    m_ascending->setEnabled(directions);
    m_descending->setEnabled(directions);
    m_ascending->setChecked(ascending);
    m_descending->setChecked(!ascending);
    m_showName->setChecked(m_viewModel.showSidebarCardName());
    const bool info = m_viewModel.showSidebarCardInfo();
    m_showInfo->setChecked(info);
    m_infoMenu->setEnabled(info);
    // The effect is created once and reused. The button owns it, and setting another one would
    // delete the first.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_infoMenu->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(m_infoMenu);
        m_infoMenu->setGraphicsEffect(effect);
    }
    effect->setOpacity(info ? 1.0 : 0.7);
    const auto infoField = m_viewModel.selectedSidebarCardInfoField();
    m_infoMenu->setText(cardInfoTitle(infoField));
    m_infoMenu->setProperty("symbol", cardInfoSymbol(infoField));
    m_infoMenu->update();
    // Ticks exactly the selected field. The click has toggled its entry, so picking the ticked one
    // again would otherwise leave it without a tick.
    for (QAction* action : m_infoMenu->menu()->actions())
        action->setChecked(action->data().toInt() == int(infoField));
}

} // namespace quorvane
