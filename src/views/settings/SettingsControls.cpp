/*
 * Supplies the building blocks of the settings pages: titled cards, rows, and the controls that
 * sit at a row's right edge. A value control works through a binding with a getter and a setter:
 * user input calls the setter, then the control reads the getter again, so it shows what was
 * stored and not what was asked for. refresh() goes just the one way, from binding to screen, and
 * must not write back; the signals used and the slider's blocker see to that.
 * SettingsSection::refresh() reaches the controls in its card, which lets a page be updated after
 * settings change elsewhere. Most faces are painted by hand from SettingsTheme colours, so size
 * hints and painting offsets belong together.
 */
#include "views/settings/SettingsControls.h"

#include "views/settings/SettingsTheme.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QWheelEvent>
#include <QVBoxLayout>

#include <cmath>

namespace quorvane {

namespace {

// The slider's position grid; fine enough that a drag reads as continuous.
constexpr int kSliderSteps = 1000;

// Puts a control at the right end of a box of fixed width, so controls of different sizes line up
// across rows. The stretch takes up the spare room on the left, and adding the content to the
// layout makes the box its parent. The width is rounded: 180.5 gives 181.
QWidget* trailingBox(QWidget* content, double width, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setFixedWidth(int(std::lround(width)));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    layout->addWidget(content, 0, Qt::AlignVCenter);
    return box;
}

void strokeRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& fill,
                   const QColor& border)
{
    // A 1 pixel pen straddles its path. Moved in by half a pixel, a rectangle from 0 to 26 is
    // stroked along 0.5 and 25.5, which keeps the border inside the widget.
    const QRectF r = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(r, radius, radius);
    QPen pen(border, 1.0);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(r, radius, radius);
}

QColor withOpacity(QColor color, double opacity)
{
    // Scales the alpha the colour already has instead of replacing it: 0.5 with a factor of 0.6
    // gives 0.3.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QLabel* settingsLabel(const QString& text, int pixelSize, QFont::Weight weight, bool secondary,
                      QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(settingsFont(pixelSize, weight));
    // A palette role, not a fixed colour, so the label follows a later palette change.
    label->setForegroundRole(secondary ? QPalette::PlaceholderText : QPalette::WindowText);
    return label;
}

} // namespace

QString settingsValueText(double value, const QString& unit)
{
    // 2^63 is the first double past the range of a 64-bit integer.
    constexpr double limit = 9223372036854775808.0;
    // Tested before the cast, since converting NaN, an infinity or a value out of range to an
    // integer is undefined in C++. The lower bound itself fits in 64 bits, hence the strict
    // comparison there. Such values show as a dash and the unit.
    if (!std::isfinite(value) || value >= limit || value < -limit)
        return QStringLiteral("-") + unit;
    // Cuts towards zero and doesn't round: 12.9 with "px" gives "12px", and -0.5 gives "0px".
    return QString::number(static_cast<qint64>(std::trunc(value))) + unit;
}

QFont settingsFont(int pixelSize, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Section ------------------------------------------------------------------

SettingsSection::SettingsSection(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(settingsLabel(title, 14, QFont::DemiBold, false, this));
    // A plain widget that paints nothing itself; the section draws the card's background behind
    // it.
    m_card = new QWidget(this);
    m_rows = new QVBoxLayout(m_card);
    m_rows->setContentsMargins(16, 16, 16, 16);
    m_rows->setSpacing(14);
    layout->addWidget(m_card);
}

void SettingsSection::addRow(QWidget* row)
{
    // The layout makes the row a child of the card, which is what lets refresh() find the controls
    // inside it.
    m_rows->addWidget(row);
}

void SettingsSection::refresh()
{
    // The search is recursive, so it also reaches controls nested in a row's trailing box.
    for (auto* control : m_card->findChildren<SettingsControl*>())
        control->refresh();
}

void SettingsSection::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The card's geometry is in the section's coordinates, so it can be used here as it is. The
    // title lies outside it and gets no background.
    strokeRounded(painter, m_card->geometry(), 16, palette().color(QPalette::Base),
                  palette().color(QPalette::Dark));
}

// Row ----------------------------------------------------------------------

SettingsRow::SettingsRow(const QString& title, const QString& description, QWidget* control,
                         double controlWidth, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(settingsLabel(title, 13, QFont::DemiBold, false, this));
    m_description = settingsLabel(description, 11, QFont::Normal, true, this);
    m_description->setWordWrap(true);
    // An empty description still holds its line, so rows keep one rhythm.
    m_description->setMinimumHeight(m_description->fontMetrics().height());
    column->addWidget(m_description);
    column->addStretch(1);
    layout->addLayout(column, 1);
    layout->addSpacing(16);
    auto* box = trailingBox(control, controlWidth, this);
    // Aligned to the top, so the control stays beside the title when a long description wraps over
    // several lines.
    layout->addWidget(box, 0, Qt::AlignTop);
}

// Pop-up -------------------------------------------------------------------

SettingsPopUp::SettingsPopUp(QWidget* parent)
    : QComboBox(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setFont(settingsFont(12));
    setCursor(Qt::PointingHandCursor);
}

QSize SettingsPopUp::sizeHint() const
{
    // Measures all the options, not just the current one, so the box doesn't change width with the
    // selection. The 36 added covers the insets of 10 and 24 used in painting, with 2 to spare: a
    // widest text of 60 asks for 96.
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, fontMetrics().horizontalAdvance(itemText(i)));
    return {widest + 36, 26};
}

void SettingsPopUp::showPopup()
{
    // The card colours are translucent; a menu needs a solid ground.
    const SettingsTheme theme = SettingsTheme::fromPalette(palette());
    // Built at each opening, so the menu matches the theme of that moment. Starting from the
    // view's own palette leaves its other colours, such as the selection's, as they are.
    QPalette menu = view()->palette();
    const QColor ground = theme.dark ? QColor(38, 38, 40) : QColor(252, 252, 252);
    menu.setColor(QPalette::Base, ground);
    menu.setColor(QPalette::Window, ground);
    menu.setColor(QPalette::Text, theme.dark ? QColor(255, 255, 255, 240) : QColor(0, 0, 0, 210));
    view()->setPalette(menu);
    // The list sits in a pop-up window of its own, which needs the same ground as the list it
    // surrounds.
    view()->window()->setPalette(menu);
    QComboBox::showPopup();
}

void SettingsPopUp::wheelEvent(QWheelEvent* event)
{
    // A wheel passing over while the page scrolls must not choose an option:
    // it goes on to the page.
    event->ignore();
}

void SettingsPopUp::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const SettingsTheme theme = SettingsTheme::fromPalette(palette());
    const QColor fill = theme.dark ? QColor(255, 255, 255, 26) : QColor(Qt::white);
    strokeRounded(painter, rect(), 7, fill, theme.dark ? theme.controlBorder : QColor(0, 0, 0, 36));
    painter.setPen(theme.primaryText);
    // The 24 pixels on the right are kept for the arrows, centred 13 from the edge; longer text is
    // elided before it reaches them.
    const QRect textRect = rect().adjusted(10, 0, -24, 0);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(currentText(), Qt::ElideRight, textRect.width()));
    QPen pen(theme.secondaryText, 1.4);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    const QPointF c(width() - 13, height() / 2.0);
    // After the shift of 3.2 the upper arrow runs from 1.3 to 4.3 above the centre, nearly
    // mirroring the lower one, which runs from 1.5 to 4.5 below it.
    painter.drawPolyline(QPolygonF({c + QPointF(-3, -4.5), c + QPointF(0, -7.5 + 0), c + QPointF(3, -4.5)})
                             .translated(0, 3.2));
    painter.drawPolyline(QPolygonF({c + QPointF(-3, 1.5), c + QPointF(0, 4.5), c + QPointF(3, 1.5)}));
}

// Switch -------------------------------------------------------------------

SettingsSwitch::SettingsSwitch(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize SettingsSwitch::sizeHint() const
{
    return {38, 22};
}

void SettingsSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const SettingsTheme theme = SettingsTheme::fromPalette(palette());
    // Drawn at 0.8 about the centre; the layout keeps the full size.
    const QPointF centre = QRectF(rect()).center();
    // The origin moves to the centre before scaling, so the shrunken switch stays centred and the
    // shapes below can use coordinates around zero.
    painter.translate(centre);
    painter.scale(0.8, 0.8);
    const QRectF track(-19, -11, 38, 22);
    QColor trackColor = isChecked() ? palette().color(QPalette::Highlight)
                                    : (theme.dark ? QColor(255, 255, 255, 46) : QColor(0, 0, 0, 30));
    if (!isEnabled())
        trackColor = withOpacity(trackColor, 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, 11, 11);
    // The knob stops one track radius from either end: x is 8 when on and -8 when off, before
    // scaling.
    const double knobX = isChecked() ? track.right() - 11 : track.left() + 11;
    // A faint disc, slightly larger and lower than the knob, painted first so that just its rim
    // shows as a shadow.
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(QPointF(knobX, 0.6), 9.5, 9.5);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(knobX, 0), 9, 9);
}

SettingsToggle::SettingsToggle(SettingsBinding<bool> isOn, double width, QWidget* parent)
    : SettingsControl(parent)
    , m_isOn(std::move(isOn))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_switch = new SettingsSwitch(this);
    layout->addWidget(trailingBox(m_switch, width, this));
    // clicked comes from user clicks and not from setChecked(), so refresh() can set the switch
    // without writing the setting again. Reading back afterwards undoes the flip if the binding
    // didn't take the value.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) {
        m_isOn.set(on);
        refresh();
    });
    refresh();
}

void SettingsToggle::refresh()
{
    m_switch->setChecked(m_isOn.get());
}

// Picker -------------------------------------------------------------------

namespace {

// Moved by dragging or clicking only: a wheel passing over it while the page
// scrolls would write the setting.
class SettingsSliderTrack : public QSlider {
public:
    using QSlider::QSlider;

protected:
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

// One segment of a segmented picker.
class SettingsSegment : public QAbstractButton {
public:
    SettingsSegment(const QString& text, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(text);
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
        setFont(settingsFont(12, QFont::DemiBold));
    }
    QSize sizeHint() const override
    {
        // Ten pixels on each side of the text.
        return {fontMetrics().horizontalAdvance(text()) + 20, 24};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const SettingsTheme theme = SettingsTheme::fromPalette(palette());
        if (isChecked()) {
            const QColor fill = theme.dark ? QColor(255, 255, 255, 56) : QColor(Qt::white);
            painter.setPen(Qt::NoPen);
            // The shadow is the segment's own shape half a pixel lower, drawn before the fill. In
            // the dark theme it is fully transparent, so nothing shows.
            painter.setBrush(theme.dark ? QColor(0, 0, 0, 0) : QColor(0, 0, 0, 22));
            painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2.5, -2, -1.5), 6, 6);
            painter.setBrush(fill);
            painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
        }
        painter.setPen(isChecked() ? theme.primaryText : theme.secondaryText);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The track behind the segments.
class SettingsSegmentTrack : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const SettingsTheme theme = SettingsTheme::fromPalette(palette());
        strokeRounded(painter, rect(), 8, theme.dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 15),
                      theme.controlBorder);
    }
};

} // namespace

SettingsPicker::SettingsPicker(SettingsBinding<QString> selection, QStringList options, double width,
                               bool isSegmented, QWidget* parent)
    : SettingsControl(parent)
    , m_selection(std::move(selection))
    , m_options(std::move(options))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* face = nullptr;
    if (isSegmented) {
        auto* track = new SettingsSegmentTrack(this);
        auto* segments = new QHBoxLayout(track);
        segments->setContentsMargins(0, 0, 0, 0);
        segments->setSpacing(0);
        m_segments = new QButtonGroup(this);
        m_segments->setExclusive(true);
        for (int i = 0; i < m_options.size(); ++i) {
            auto* segment = new SettingsSegment(m_options.at(i), track);
            // The button's id is its index in m_options. The click handler, shownSelection() and
            // refresh() all rely on this match.
            m_segments->addButton(segment, i);
            segments->addWidget(segment, 1);
        }
        track->setFixedWidth(int(std::lround(width)));
        connect(m_segments, &QButtonGroup::idClicked, this,
                [this](int id) { choose(m_options.value(id)); });
        face = track;
    } else {
        m_combo = new SettingsPopUp(this);
        m_combo->addItems(m_options);
        // At most 120, and less in a narrow column: a width of 180 gives 120, one of 90 gives 90.
        m_combo->setMinimumWidth(std::min(int(width), 120));
        // activated is emitted for a user's choice and not for setCurrentIndex(), so refresh()
        // doesn't write the setting. Choosing the current option again does emit it.
        connect(m_combo, &QComboBox::activated, this,
                [this](int index) { choose(m_options.value(index)); });
        face = m_combo;
    }
    layout->addWidget(trailingBox(face, width, this));
    refresh();
}

void SettingsPicker::choose(const QString& option)
{
    // Text that isn't among the options is dropped before it reaches the setting; this also covers
    // the empty string that value() returns for an index out of range.
    if (!m_options.contains(option))
        return;
    m_selection.set(option);
    refresh();
}

QString SettingsPicker::shownSelection() const
{
    // The constructor creates either the segments or the combo box, so the pointer that is set
    // tells the two forms apart. Both give an empty string when nothing is chosen.
    if (m_segments) {
        const int id = m_segments->checkedId();
        return id < 0 ? QString() : m_options.value(id);
    }
    return m_combo->currentIndex() < 0 ? QString() : m_combo->currentText();
}

void SettingsPicker::refresh()
{
    // Gives -1 when the stored text is no option. No button has that id, and the combo box takes
    // it as no selection.
    const int index = int(m_options.indexOf(m_selection.get()));
    if (m_segments) {
        // A stored text that is no option leaves no segment chosen.
        m_segments->setExclusive(false);
        for (auto* button : m_segments->buttons())
            button->setChecked(m_segments->id(button) == index);
        // An exclusive group refuses to uncheck its checked button, so exclusivity is off during
        // the loop and must be turned on again for the user's clicks.
        m_segments->setExclusive(true);
    } else {
        m_combo->setCurrentIndex(index);
    }
}

// Face buttons -------------------------------------------------------------

SettingsFaceButton::SettingsFaceButton(Kind kind, const QString& text, QWidget* parent)
    : QAbstractButton(parent)
    , m_kind(kind)
{
    setText(text);
    setFocusPolicy(Qt::NoFocus);
    setFont(settingsFont(12, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
}

void SettingsFaceButton::setDestructive(bool destructive)
{
    m_destructive = destructive;
    update();
}

QSize SettingsFaceButton::sizeHint() const
{
    if (m_kind != Kind::text)
        return {28, 28};
    const QFontMetrics metrics(font());
    // Leaves 14 on each side of the text and 6 above and below it; the plus and minus faces are
    // fixed squares instead.
    return {metrics.horizontalAdvance(text()) + 28, metrics.height() + 12};
}

void SettingsFaceButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const SettingsTheme theme = SettingsTheme::fromPalette(palette());
    if (!isEnabled())
        painter.setOpacity(0.4);
    // A pressed button shows a stronger version of the same fill, with its alpha multiplied by
    // 1.6.
    const QColor fill = isDown() ? withOpacity(theme.controlFill, 1.6) : theme.controlFill;
    if (m_kind == Kind::text) {
        strokeRounded(painter, rect(), 12, fill, withOpacity(theme.controlBorder, 0.6));
        painter.setPen(m_destructive ? theme.destructiveText : theme.primaryText);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
        return;
    }
    strokeRounded(painter, rect(), 8, fill, withOpacity(theme.controlBorder, 0.3));
    QPen pen(theme.primaryText, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QPointF c = QRectF(rect()).center();
    // Both signs share this horizontal bar; the plus adds the vertical one.
    painter.drawLine(QPointF(c.x() - 4.5, c.y()), QPointF(c.x() + 4.5, c.y()));
    if (m_kind == Kind::plus)
        painter.drawLine(QPointF(c.x(), c.y() - 4.5), QPointF(c.x(), c.y() + 4.5));
}

// Stepper ------------------------------------------------------------------

namespace {

// The stepper's value box: bold text on a softer control fill.
class SettingsValueBox : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const SettingsTheme theme = SettingsTheme::fromPalette(palette());
        strokeRounded(painter, rect(), 10, withOpacity(theme.controlFill, 0.8),
                      withOpacity(theme.controlBorder, 0.5));
        // QLabel opens its own painter on this widget, and a widget can have just one active at a
        // time, so this one must end first. The text then lands on top of the box.
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

SettingsStepper::SettingsStepper(SettingsBinding<double> value, double lower, double upper,
                                 QString unit, double width, QWidget* parent)
    : SettingsControl(parent)
    , m_value(std::move(value))
    , m_lower(lower)
    , m_upper(upper)
    , m_unit(std::move(unit))
{
    auto* inner = new QWidget(this);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_minus = new SettingsFaceButton(SettingsFaceButton::Kind::minus, {}, inner);
    m_plus = new SettingsFaceButton(SettingsFaceButton::Kind::plus, {}, inner);
    m_text = new SettingsValueBox(inner);
    m_text->setFixedSize(48, 28);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setFont(settingsFont(13, QFont::Bold));
    row->addWidget(m_minus);
    row->addWidget(m_text);
    row->addWidget(m_plus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(trailingBox(inner, width, this));
    connect(m_minus, &QAbstractButton::clicked, this, &SettingsStepper::stepDown);
    connect(m_plus, &QAbstractButton::clicked, this, &SettingsStepper::stepUp);
    refresh();
}

void SettingsStepper::stepDown()
{
    // Reads the setting afresh instead of parsing the shown text, so a change made elsewhere
    // counts and cut decimals aren't lost: 4.5 shows as 4 but steps down to 3.5. NaN fails the
    // comparison and nothing is written.
    const double value = m_value.get();
    if (value > m_lower)
        m_value.set(value - 1);
    refresh();
}

void SettingsStepper::stepUp()
{
    const double value = m_value.get();
    if (value < m_upper)
        m_value.set(value + 1);
    // Runs even when nothing was written, so the text and the two buttons catch up with the stored
    // value. With an upper bound of 10, stepping from 9 shows 10 and disables plus.
    refresh();
}

QString SettingsStepper::shownText() const
{
    return m_text->text();
}

void SettingsStepper::refresh()
{
    const double value = m_value.get();
    m_text->setText(settingsValueText(value, m_unit));
    // Each bound is tested on its own; NaN passes neither and disables both.
    m_minus->setEnabled(value > m_lower);
    m_plus->setEnabled(value < m_upper);
}

// Slider -------------------------------------------------------------------

SettingsSlider::SettingsSlider(SettingsBinding<double> value, double lower, double upper,
                               QString label, double width, QWidget* parent)
    : SettingsControl(parent)
    , m_value(std::move(value))
    , m_lower(lower)
    , m_upper(upper)
    , m_label(std::move(label))
{
    auto* inner = new QWidget(this);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_slider = new SettingsSliderTrack(Qt::Horizontal, inner);
    // The slider holds a position on the grid, not the value itself; the bounds come in when
    // converting either way.
    m_slider->setRange(0, kSliderSteps);
    m_slider->setFixedWidth(110);
    m_slider->setFocusPolicy(Qt::NoFocus);
    m_text = settingsLabel({}, 11, QFont::DemiBold, true, inner);
    m_text->setFixedWidth(44);
    m_text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_slider);
    row->addWidget(m_text);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(trailingBox(inner, width, this));
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        if (m_slider->signalsBlocked())
            return;
        const double span = m_upper - m_lower;
        // Maps the position linearly onto the range: with bounds 10 and 50, position 250 gives 10
        // + 40 * 250 / 1000 = 20. This runs for each change during a drag, so the setting follows
        // the handle.
        m_value.set(m_lower + span * double(position) / kSliderSteps);
        // Shows what the binding returns after the write, not the value just computed.
        m_text->setText(settingsValueText(m_value.get(), m_label));
    });
    refresh();
}

QString SettingsSlider::shownText() const
{
    return m_text->text();
}

void SettingsSlider::refresh()
{
    const double value = m_value.get();
    const double span = m_upper - m_lower;
    // An empty or reversed range and a value that isn't finite put the handle at the left end,
    // which avoids dividing by zero and rounding NaN.
    double fraction = span > 0 && std::isfinite(value) ? (value - m_lower) / span : 0.0;
    // A value outside the range moves the handle to the nearer end while the text still shows the
    // real number: 70 within 10 to 50 gives 1.5, cut to 1, so position 1000 and the text 70.
    fraction = std::clamp(fraction, 0.0, 1.0);
    // Without this, setValue() would run the handler above and store the grid's rounding. With
    // bounds 0 and 3, a value of 1 lands on position 333 and would come back as 0.999, shown as 0.
    const QSignalBlocker blocker(m_slider);
    m_slider->setValue(int(std::lround(fraction * kSliderSteps)));
    m_text->setText(settingsValueText(value, m_label));
}

// Text button --------------------------------------------------------------

SettingsInfoButton::SettingsInfoButton(const QString& title, bool isDestructive,
                                       std::function<void()> action, double width, QWidget* parent)
    : SettingsControl(parent)
{
    m_button = new SettingsFaceButton(SettingsFaceButton::Kind::text, title, this);
    m_button->setDestructive(isDestructive);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(trailingBox(m_button, width, this));
    // The connection owns the action, which therefore lives as long as the button and this
    // control. An empty action makes the click do nothing instead of throwing.
    connect(m_button, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

} // namespace quorvane
