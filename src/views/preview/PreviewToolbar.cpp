/*
 * Builds and paints the bar of card actions, and reports clicks as signals instead of acting on
 * them. One static list, drawn from the card's type, whether it is stored and whether it has
 * annotations, decides what appears and in which order; both the widget building and the width
 * calculation read it, so they must treat it alike. Outside state enters through sync(), which
 * rebuilds the row only when annotations appear or vanish, and then dresses the buttons. If Save
 * vanishes under the pointer, empty room holds its place until the pointer leaves or the bar
 * hides, and a second rebuild then closes the gap.
 */
#include "views/preview/PreviewToolbar.h"

#include "media/color/ColorHex.h"
#include "views/chrome/ChromeTooltip.h"
#include "views/chrome/PanelTheme.h"
#include "views/chrome/SymbolIcons.h"
#include "views/preview/PaletteValueOverlay.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCursor>
#include <QStyledItemDelegate>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QPainter>

#include <algorithm>

namespace quorvane {

namespace {

// Full and compact metrics of the bar.
struct BarMetrics {
    // The margin applies to all four sides. The last two values are widths only: button height is
    // the same in both layouts.
    int margin;
    int spacing;
    int button;
    int save;
};
constexpr BarMetrics fullMetrics{8, 8, 30, 70};
constexpr BarMetrics compactMetrics{6, 2, 24, 58};
constexpr int formatPickerWidth = 84;

// The format list as a menu of the bar: rows with room around their labels,
// opening above the picker where the preview has no room for it below, so
// it never sits squeezed against the preview's bottom edge.
class FormatPicker final : public QComboBox {
public:
    using QComboBox::QComboBox;

    // Colours the list's frame before the base class shows it, then overrides the position the
    // base class chose.
    void showPopup() override
    {
        // The list's frame around the rows takes the list's dark plate.
        if (QWidget* frame = view() ? view()->parentWidget() : nullptr) {
            QPalette plate = frame->palette();
            for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
                plate.setColor(role, QColor(30, 30, 32));
            frame->setPalette(plate);
        }
        QComboBox::showPopup();
        QWidget* list = view() ? view()->window() : nullptr;
        // If the view still sits in the bar's own window, moving its window would move the whole
        // preview.
        if (!list || list == window())
            return;
        const QPoint at = mapToGlobal(QPoint(0, 0));
        // The lower edge of the preview window, not of the screen, decides the side. With the
        // picker at y 500, 28 high, and a list of 90, opening below needs 500 + 28 + 4 + 90 = 622:
        // a window ending at 640 puts the list at 532, one ending at 600 puts it above, at 406.
        const int bottom = window()->mapToGlobal(QPoint(0, window()->height())).y();
        if (at.y() + height() + 4 + list->height() <= bottom)
            list->move(at.x(), at.y() + height() + 4);
        else
            list->move(at.x(), at.y() - 4 - list->height());
    }
};
constexpr int buttonHeight = 28;

const BarMetrics& metricsFor(bool compact)
{
    return compact ? compactMetrics : fullMetrics;
}

// The text face of a button. An empty result belongs either to an item with a drawn symbol, which
// is painted instead, or to one that never becomes a ToolbarButton (the picker and the divider).
QString glyph(PreviewToolbar::Item item)
{
    using I = PreviewToolbar::Item;
    switch (item) {
    case I::flipHorizontal: return QStringLiteral("\u21C6");
    case I::flipVertical: return QStringLiteral("\u21C5");
    case I::grayscale: return QStringLiteral("\u25D0");
    case I::pixelPerfect: return QStringLiteral("\u25A6");
    case I::annotate: return QStringLiteral("\u270E");
    case I::extractPalette: return QStringLiteral("\u25CD");
    case I::backgroundColor:
    case I::ghostMode:
    case I::copy:
    case I::saveAs: return {};
    case I::resetView: return QStringLiteral("\u21BA");
    case I::deleteCard: return QStringLiteral("\u2715");
    case I::save: return QStringLiteral("\u2714 Save");
    case I::editText: return QStringLiteral("\u2710");
    case I::paletteFormat:
    case I::divider: return {};
    }
    return {};
}

// The drawn symbol of a button; none: its text glyph stands in.
QString drawnSymbol(PreviewToolbar::Item item)
{
    using I = PreviewToolbar::Item;
    switch (item) {
    case I::ghostMode: return QStringLiteral("eye");
    case I::copy: return QStringLiteral("doc.on.doc");
    case I::saveAs: return QStringLiteral("square.and.arrow.down");
    // A cross reads as Close: the card's delete shows the bin it goes to.
    case I::deleteCard: return QStringLiteral("trash");
    case I::flipHorizontal: return QStringLiteral("arrow.left.and.right.righttriangle.left.righttriangle.right.fill");
    case I::flipVertical: return QStringLiteral("arrow.up.and.down.righttriangle.up.righttriangle.down.fill");
    case I::grayscale: return QStringLiteral("circle.lefthalf.filled");
    case I::extractPalette: return QStringLiteral("eyedropper");
    // The card's colour shows as a dot on the palette's lower right.
    case I::backgroundColor: return QStringLiteral("paintpalette");
    case I::resetView: return QStringLiteral("arrow.counterclockwise");
    // Pixel Perfect, Annotate, Save and Edit Text end up here and are painted from glyph(), so
    // their entries there must not be empty.
    default: return {};
    }
}

// A self-painted button. Its setters store a value and ask for a repaint, and paintEvent() works
// out the look from those values, the theme and the pointer.
class ToolbarButton final : public QAbstractButton {
public:
    ToolbarButton(PreviewToolbar::Item item, QWidget* parent) : QAbstractButton(parent), m_item(item)
    {
        setText(glyph(item));
        m_symbol = drawnSymbol(item);
        // A click must not take the keyboard focus away from text being edited in the preview.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint on enter and leave, which the hover plate needs because paintEvent()
        // asks underMouse().
        setAttribute(Qt::WA_Hover);
        // Only a starting size: applyMetrics() sets the bar's current metrics before the button is
        // shown.
        setMetrics(fullMetrics);
    }
    void setMetrics(const BarMetrics& metrics)
    {
        setFixedSize(m_item == PreviewToolbar::Item::save ? metrics.save : metrics.button, buttonHeight);
    }
    void setSymbol(const QString& name)
    {
        m_symbol = name;
        update();
    }
    QString symbol() const { return m_symbol; }
    // An invalid colour, such as a default-made QColor, means no tint and brings back the normal
    // ink.
    void setTint(QColor tint)
    {
        m_tint = tint;
        update();
    }
    // The card's background colour as a dot on the lower right; none or
    // "__clear__" shows no dot.
    void setDot(const std::optional<QString>& hex)
    {
        // Three outcomes: none or the clear marker gives no dot, a readable hex gives a dot of
        // that colour, and an unreadable one gives a transparent fill, so just the black ring
        // shows.
        m_dot = hex && *hex != u"__clear__" ? std::optional<QColor>(colorFromHex(*hex).value_or(Qt::transparent))
                                            : std::nullopt;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(isEnabled() ? 1.0 : 0.4);
        const bool save = m_item == PreviewToolbar::Item::save;
        // The panel theme, read on every paint.
        const bool dark = PanelTheme::usesDarkPanelTheme();
        // Save keeps its blue plate at all times, while the other buttons get a faint one only
        // under the pointer.
        if (save || underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(save ? QColor(0, 122, 255) : dark ? QColor(255, 255, 255, 26) : PanelTheme::lightPanelHoverFill());
            p.drawRoundedRect(rect(), 8, 8);
        }
        QFont font = p.font();
        font.setPixelSize(save ? 12 : 16);
        font.setBold(save);
        p.setFont(font);
        // Delete is red in either theme. White serves Save, because of its blue plate, and the
        // dark theme. A valid tint then overrides all of these.
        QColor ink = m_item == PreviewToolbar::Item::deleteCard ? QColor(255, 69, 58)
                     : save || dark                            ? QColor(Qt::white)
                                                               : PanelTheme::lightPanelPrimaryText();
        if (m_tint.isValid())
            ink = m_tint;
        p.setPen(ink);
        if (m_symbol.isEmpty())
            p.drawText(rect(), Qt::AlignCenter, text());
        else
            SymbolIcons::paint(p, QRectF(rect()), m_symbol, 16, ink);
        // Painted last so that it lies over the symbol. On a full button of 30 by 28 it starts at
        // (18, 17) and ends at (28, 27), just inside the lower right corner.
        if (m_dot) {
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(*m_dot);
            p.drawEllipse(QRectF(width() / 2.0 + 3, height() / 2.0 + 3, 10, 10));
        }
    }

private:
    PreviewToolbar::Item m_item;
    QString m_symbol;
    QColor m_tint;
    std::optional<QColor> m_dot;
};

} // namespace

// Returns the items in screen order, with dividers between groups. An unstored image gets
// Annotate, Background Color, Extract Palette, Delete, a divider and Save, since flips, copying
// and the like are offered only for stored cards.
std::vector<PreviewToolbar::Item> PreviewToolbar::items(CardType type, bool stored, bool hasAnnotations)
{
    // Item by item: GCC 12 at -O3 warns (falsely) on range inserts here.
    std::vector<Item> out;
    // Room to spare: the longest list, a stored image with annotations, has 18 entries.
    out.reserve(24);
    const auto add = [&out](std::initializer_list<Item> items) {
        for (Item item : items)
            out.push_back(item);
    };
    const bool image = type == CardType::image;
    if (type == CardType::palette)
        add({Item::paletteFormat, Item::divider});
    if (type == CardType::text)
        add({Item::editText, Item::divider});
    if (image && stored)
        add({Item::flipHorizontal, Item::flipVertical, Item::divider});
    if (image) {
        if (stored)
            add({Item::grayscale, Item::pixelPerfect, Item::divider});
        add({Item::annotate, Item::backgroundColor, Item::extractPalette});
        if (stored)
            add({Item::divider});
    }
    if (stored) {
        add({Item::ghostMode, Item::copy, Item::saveAs, Item::divider});
        if (image || type == CardType::video)
            add({Item::resetView});
    }
    add({Item::deleteCard});
    // An unstored card can be saved from the start, a stored one only once it has annotations. The
    // pair must stay last, because rebuild() finds Save and its divider by their place at the end.
    if (!stored || hasAnnotations)
        add({Item::divider, Item::save});
    return out;
}

// Names the items sync() disables during annotation. Annotate and Save stay usable so that the
// user can leave the mode or keep the result.
bool PreviewToolbar::isLockedWhileAnnotating(Item item)
{
    return item != Item::annotate && item != Item::save && item != Item::editText && item != Item::paletteFormat &&
           item != Item::divider;
}

// The panel asks this before it carries out the click. Background Color has to keep the bar, as
// its popup is placed by that button. For the items that do dismiss it, the panel's closing sync
// decides whether the bar shows again.
bool PreviewToolbar::dismissesToolbarOnClick(Item item)
{
    switch (item) {
    case Item::extractPalette:
    case Item::backgroundColor:
    case Item::save:
    case Item::paletteFormat:
    case Item::divider: return false;
    default: return true;
    }
}

QString PreviewToolbar::tooltip(Item item, bool stored)
{
    switch (item) {
    case Item::flipHorizontal: return QStringLiteral("Flip Horizontal");
    case Item::flipVertical: return QStringLiteral("Flip Vertical");
    case Item::grayscale: return QStringLiteral("Grayscale");
    case Item::pixelPerfect: return QStringLiteral("Pixel Perfect View");
    case Item::annotate: return QStringLiteral("Annotate");
    case Item::extractPalette: return QStringLiteral("Extract Palette");
    case Item::backgroundColor: return QStringLiteral("Background Color");
    case Item::ghostMode: return QStringLiteral("Ghost Mode (Super+Shift+G)");
    case Item::copy: return QStringLiteral("Copy Content");
    case Item::saveAs: return QStringLiteral("Save As...");
    case Item::resetView: return QStringLiteral("Reset View");
    case Item::deleteCard: return stored ? QStringLiteral("Delete Card") : QStringLiteral("Discard Capture");
    case Item::save: return QStringLiteral("Save");
    case Item::editText: return QStringLiteral("Edit Text");
    case Item::paletteFormat: return QStringLiteral("Palette Value Format");
    case Item::divider: return {};
    }
    return {};
}

PreviewToolbar::PreviewToolbar(CardType type, bool stored, QWidget* parent)
    : QWidget(parent), m_type(type), m_stored(stored)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Made with the widget as parent, the layout installs itself, and rebuild() and applyMetrics()
    // fetch it back through layout().
    new QHBoxLayout(this);
    rebuild(false);
}

// Throws away the whole row and makes it anew from items(). The new buttons carry no tint, dot or
// disabled state until the next sync() dresses them.
void PreviewToolbar::rebuild(bool hasAnnotations)
{
    m_hasAnnotations = hasAnnotations;
    auto* row = static_cast<QHBoxLayout*>(layout());
    while (QLayoutItem* entry = row->takeAt(0)) {
        // A rebuild comes from inside the buttons' own events (a click on
        // Save, the pointer leaving the bar): Qt still holds them then.
        if (QWidget* widget = entry->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands over the layout entry, which is separate from the widget it wraps.
        // Deleting the entry leaves the widget to deleteLater().
        delete entry;
    }
    // These all point at widgets now waiting for deletion, so they are reset before anything can
    // reach through them.
    m_buttons.clear();
    m_formatPicker = nullptr;
    m_savePlace = nullptr;
    // While the place is held, the list is asked for as if annotations were still there, so it
    // keeps its length and every other button keeps its position.
    const std::vector<Item> shown = items(m_type, m_stored, hasAnnotations || m_holdSavePlace);
    std::vector<QWidget*> made;
    for (size_t index = 0; index < shown.size(); ++index) {
        const Item item = shown[index];
        // Matches the last two entries: in a list of 18, index 16 is the divider and index 17 is
        // Save.
        if (m_holdSavePlace && !hasAnnotations && index + 2 >= shown.size()) {
            // Save and its divider, as empty room of their size.
            auto* room = new QWidget(this);
            room->setFixedSize(1, 20);
            row->addWidget(room);
            made.push_back(room);
            if (item == Item::save)
                m_savePlace = room;
            continue;
        }
        if (item == Item::paletteFormat) {
            m_formatPicker = new FormatPicker(this);
            for (PaletteColorValueFormat format :
                 {PaletteColorValueFormat::hex, PaletteColorValueFormat::rgb, PaletteColorValueFormat::hsl})
                m_formatPicker->addItem(PaletteValueOverlay::formatLabel(format), QVariant::fromValue(int(format)));
            // The row index doubles as the enum's number, here and in the handler below, so the
            // rows must be added in the order of the enum's values.
            m_formatPicker->setCurrentIndex(int(m_paletteFormat));
            m_formatPicker->setFixedWidth(formatPickerWidth);
            m_formatPicker->setFocusPolicy(Qt::NoFocus);
            ChromeTooltip::set(m_formatPicker, tooltip(item, m_stored));
            // Ink of the bar's theme: white text on the light bar could not be read.
            const bool dark = PanelTheme::usesDarkPanelTheme();
            const QString ink = dark ? QStringLiteral("rgba(255, 255, 255, 240)") : QStringLiteral("rgba(0, 0, 0, 217)");
            const QString edge = dark ? QStringLiteral("rgba(255, 255, 255, 46)") : QStringLiteral("rgba(0, 0, 0, 38)");
            m_formatPicker->setStyleSheet(
                QStringLiteral("QComboBox { color: %1; background: transparent;"
                               " border: 1px solid %2; border-radius: 6px; padding: 3px 8px; }"
                               // The list opens on a dark plate in either theme: it keeps white text.
                               "QComboBox QAbstractItemView { color: rgba(255, 255, 255, 240); background: rgb(30, 30, 32);"
                               " selection-background-color: rgba(255, 255, 255, 38); border: 1px solid rgba(255, 255, 255, 46);"
                               " padding: 4px; outline: 0; }"
                               "QComboBox QAbstractItemView::item { min-height: 24px; padding: 0px 8px; border-radius: 5px; }")
                    .arg(ink, edge));
            // The combo's own delegate draws the list with the bar's ink and
            // ignores the list's style sheet: dark text on the dark plate.
            m_formatPicker->setItemDelegate(new QStyledItemDelegate(m_formatPicker));
            for (int i = 0; i < m_formatPicker->count(); ++i)
                m_formatPicker->setItemData(i, QColor(255, 255, 255, 240), Qt::ForegroundRole);
            // activated fires for a choice by the user and not for setCurrentIndex(), so setting
            // the format from outside is not reported back as a choice.
            connect(m_formatPicker, &QComboBox::activated, this, [this](int index) {
                m_paletteFormat = PaletteColorValueFormat(index);
                emit paletteFormatChosen(m_paletteFormat);
            });
            row->addWidget(m_formatPicker);
            made.push_back(m_formatPicker);
            continue;
        }
        if (item == Item::divider) {
            auto* line = new QWidget(this);
            line->setFixedSize(1, 20);
            // The colour is fixed when the divider is made, as is the picker's ink. The buttons,
            // by contrast, read the theme at each paint.
            line->setStyleSheet(PanelTheme::usesDarkPanelTheme() ? QStringLiteral("background: rgba(255, 255, 255, 77);")
                                                                 : QStringLiteral("background: rgba(0, 0, 0, 51);"));
            row->addWidget(line);
            made.push_back(line);
            continue;
        }
        auto* button = new ToolbarButton(item, this);
        // Save says what it does on its face.
        if (item != Item::save)
            ChromeTooltip::set(button, tooltip(item, m_stored));
        connect(button, &QAbstractButton::clicked, this, [this, item] { emit triggered(item); });
        row->addWidget(button);
        made.push_back(button);
        // Only real ToolbarButtons enter this map. The casts in sync() and applyMetrics() rely on
        // that, so the picker, dividers and empty rooms stay out.
        m_buttons.insert(int(item), button);
    }
    m_built = true;
    // Laid out while hidden, then shown in their places: a widget shown
    // before the layout placed it takes the pointer's enter wherever it
    // stood, and its hover and tooltip stay on while the pointer rests in
    // another's place (after Save, in the room Save leaves).
    for (QWidget* widget : made) {
        // A layout normally skips hidden widgets. Keeping their size lets applyMetrics() place
        // them all before the first one is shown.
        QSizePolicy policy = widget->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        widget->setSizePolicy(policy);
    }
    applyMetrics();
    for (QWidget* widget : made)
        widget->show();
}

// Works out the bar's width for either layout without touching a widget, so it can be asked before
// switching. An unstored image has six items: in full that is 16 for margins, 40 for gaps, 120 for
// four buttons, 1 for the divider and 70 for Save, 247 in all; compact comes to 177.
int PreviewToolbar::widthFor(bool compact) const
{
    const BarMetrics& metrics = metricsFor(compact);
    // The same condition as in rebuild(), so that room held for Save still counts towards the
    // width.
    const std::vector<Item> shown = items(m_type, m_stored, m_hasAnnotations || m_holdSavePlace);
    int width = 2 * metrics.margin + metrics.spacing * std::max(0, int(shown.size()) - 1);
    for (Item item : shown) {
        switch (item) {
        case Item::paletteFormat: width += formatPickerWidth; break;
        case Item::divider: width += 1; break;
        case Item::save: width += metrics.save; break;
        default: width += metrics.button; break;
        }
    }
    return width;
}

void PreviewToolbar::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    applyMetrics();
}

void PreviewToolbar::applyMetrics()
{
    const BarMetrics& metrics = metricsFor(m_compact);
    auto* row = static_cast<QHBoxLayout*>(layout());
    row->setContentsMargins(metrics.margin, metrics.margin, metrics.margin, metrics.margin);
    row->setSpacing(metrics.spacing);
    for (QAbstractButton* button : std::as_const(m_buttons))
        static_cast<ToolbarButton*>(button)->setMetrics(metrics);
    // The held room follows the metrics too, so a switch between full and compact still leaves
    // exactly the space Save would take.
    if (m_savePlace)
        m_savePlace->setFixedSize(metrics.save, buttonHeight);
    // Lays the row out now rather than at the next event. rebuild() needs this, since it shows the
    // widgets straight afterwards.
    row->activate();
    adjustSize();
}

void PreviewToolbar::sync(bool annotating, bool hasAnnotations, bool grayscale, bool pixelPerfect,
                          bool showingPalette, const std::optional<QString>& backgroundHex, bool editingText,
                          bool ghostMode)
{
    if (hasAnnotations != m_hasAnnotations) {
        // Save going away under the pointer that pressed it (or Annotate,
        // or an undo): the bar would shrink, re-centre and slide Delete
        // under that pointer, where a second click trashes the card. The
        // buttons keep their places until the pointer leaves the bar.
        // A capture's Save stays whatever the shapes: only a stored card's goes.
        m_holdSavePlace = m_stored && !hasAnnotations && m_buttons.contains(int(Item::save)) && isVisible() &&
                          rect().contains(mapFromGlobal(QCursor::pos()));
        // Comes before the loop, which has to dress the new buttons. If a shape is added while the
        // place is held, the flag has just become false and the real Save returns to the same
        // spot.
        rebuild(hasAnnotations);
    }
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it) {
        const Item item = Item(it.key());
        auto* button = static_cast<ToolbarButton*>(it.value());
        button->setEnabled(!(annotating && isLockedWhileAnnotating(item)));
        // Starts out invalid, so a button whose state has just ended loses its old tint.
        QColor tint;
        if (item == Item::annotate && annotating)
            tint = QColor(0, 122, 255);
        else if (item == Item::grayscale && grayscale)
            tint = QColor(255, 204, 0);
        else if (item == Item::pixelPerfect && pixelPerfect)
            tint = QColor(255, 149, 0);
        else if (item == Item::extractPalette && showingPalette)
            tint = QColor(255, 149, 0);
        else if (item == Item::editText && editingText)
            tint = QColor(52, 199, 89);
        else if (item == Item::ghostMode && ghostMode)
            tint = QColor(255, 59, 48);
        // While text is being edited this button finishes the edit, so both its face and its
        // tooltip change. It has no drawn symbol, so the text set here is what gets painted.
        if (item == Item::editText) {
            button->setText(editingText ? QStringLiteral("\u2713") : glyph(item));
            ChromeTooltip::set(button, editingText ? QStringLiteral("Save & Done") : QStringLiteral("Edit Text"));
        }
        button->setTint(tint);
        if (item == Item::ghostMode)
            button->setSymbol(ghostMode ? QStringLiteral("eye.slash") : QStringLiteral("eye"));
        if (item == Item::backgroundColor)
            button->setDot(backgroundHex);
    }
}

// Ends the hold and closes the gap. The flag is cleared first, so rebuild() leaves Save out and a
// later call, say a queued one from leaveEvent() after a hide, returns at once.
void PreviewToolbar::releaseSavePlace()
{
    if (!m_holdSavePlace)
        return;
    m_holdSavePlace = false;
    rebuild(m_hasAnnotations);
    // The bar is now narrower and its buttons are new, so whoever placed it has to centre and sync
    // it again.
    emit reflowed();
}

void PreviewToolbar::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // After the leave has been dealt out to the buttons too.
    QMetaObject::invokeMethod(this, &PreviewToolbar::releaseSavePlace, Qt::QueuedConnection);
}

void PreviewToolbar::hideEvent(QHideEvent* event)
{
    // A bar that is hidden has no pointer over its buttons to protect, so the hold ends here
    // without waiting for a leave event.
    releaseSavePlace();
    QWidget::hideEvent(event);
}

void PreviewToolbar::setPaletteFormat(PaletteColorValueFormat format)
{
    // Kept even when there is no picker, because rebuild() selects the row of a new one from it.
    m_paletteFormat = format;
    if (m_formatPicker) {
        const QSignalBlocker quiet(m_formatPicker);
        m_formatPicker->setCurrentIndex(int(format));
    }
}

void PreviewToolbar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = PanelTheme::usesDarkPanelTheme();
    p.setPen(QPen(PanelTheme::color(PanelTheme::Role::border, dark), 1));
    p.setBrush(dark ? QColor(0, 0, 0, 240) : PanelTheme::lightPanelBaseColor());
    // Insetting by half a pixel puts the middle of the 1-wide outline on pixel centres, so it
    // stays sharp and is not cut off at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

} // namespace quorvane
