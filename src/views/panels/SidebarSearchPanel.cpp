/*
 * Builds the search panel and passes its edits to the host, which holds both the draft and the
 * applied text. Typing updates the draft; leaving the field applies it, while Return, Esc and the
 * close button ask the host to commit and hide the panel. Clearing empties both texts at once and
 * keeps the panel open. The small painted widgets refer to the panel's own theme, so setDarkTheme
 * has to change it in one place, then refresh the palettes and repaint.
 */
#include "views/panels/SidebarSearchPanel.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvane {

namespace {

QFont searchPanelFont(double px, QFont::Weight weight)
{
    QFont font;
    // Pixel sizes are whole numbers, so the 11.5 asked for by the small labels becomes 12.
    font.setPixelSize(qRound(px));
    font.setWeight(weight);
    return font;
}

// Text made of spaces alone counts as empty, so it does not bring up the clear button.
bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// Painted glyph buttons of the panel: the close cross and the clear disc.
class SearchGlyphButton final : public QAbstractButton {
public:
    enum class Kind { close, clear };

    SearchGlyphButton(Kind kind, const SidePanelTheme& theme) : m_kind(kind), m_theme(theme)
    {
        setFixedSize(kind == Kind::close ? QSize(24, 24) : QSize(20, 20));
        setCursor(Qt::PointingHandCursor);
        // A click must not take the focus from the field: the resulting FocusOut would apply the
        // draft before the button's own action runs.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        if (m_kind == Kind::close) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_theme.controlFill());
            painter.drawRoundedRect(QRectF(rect()), 7, 7);
            QPen pen(m_theme.primaryText(), 1.8);
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
            painter.drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
            painter.drawLine(c + QPointF(4, -4), c + QPointF(-4, 4));
            return;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_theme.secondaryText());
        painter.drawEllipse(c, 8, 8);
        // The disc is light in the dark theme and dark in the light one, so the cross takes the
        // opposite colour.
        QPen pen(m_theme.dark ? QColor(0, 0, 0) : QColor(255, 255, 255), 1.7);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(c + QPointF(-3, -3), c + QPointF(3, 3));
        painter.drawLine(c + QPointF(3, -3), c + QPointF(-3, 3));
    }

private:
    Kind m_kind;
    const SidePanelTheme& m_theme;
};

// The magnifying glass before the field.
class MagnifierGlyph final : public QWidget {
public:
    explicit MagnifierGlyph(const SidePanelTheme& theme) : m_theme(theme) { setFixedSize(24, 24); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(m_theme.secondaryText(), 2.4);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawEllipse(QPointF(10, 10), 7, 7);
        // The circle's edge on the diagonal lies at 10 + 7 * 0.707, about 14.95, so the handle
        // starts just outside it.
        painter.drawLine(QPointF(15.2, 15.2), QPointF(21, 21));
    }

private:
    const SidePanelTheme& m_theme;
};

// The rounded well around the field.
class SearchFieldWell final : public QWidget {
public:
    explicit SearchFieldWell(const SidePanelTheme& theme) : m_theme(theme) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_theme.dark ? QColor(255, 255, 255, 31) : QColor(0, 0, 0, 31), 1));
        painter.setBrush(m_theme.dark ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 11));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }

private:
    const SidePanelTheme& m_theme;
};

// A small key cap such as "Esc".
class KeyCap final : public QLabel {
public:
    KeyCap(const QString& key, const SidePanelTheme& theme) : QLabel(key), m_theme(theme)
    {
        setFont(searchPanelFont(11, QFont::DemiBold));
        setContentsMargins(8, 4, 8, 4);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(m_theme.dark ? Qt::NoPen : QPen(m_theme.sheetBorder(), 1));
        painter.setBrush(m_theme.controlFill());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        // QLabel opens its own painter on this widget, and two may not be active on it at once.
        // The cap is drawn first so that the text lies on top.
        painter.end();
        QLabel::paintEvent(event);
    }

private:
    const SidePanelTheme& m_theme;
};

} // namespace

// The host is kept by reference and is already asked for its texts here, so it must be ready now
// and outlive the panel's use.
SidebarSearchPanel::SidebarSearchPanel(SidebarSearchHost& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_theme(SidePanelTheme::fromPalette(palette()))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(panelWidth);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(22, 22, 22, 22);
    stack->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Search"));
    title->setObjectName(QStringLiteral("searchTitle"));
    title->setFont(searchPanelFont(14, QFont::DemiBold));
    auto* subtitle = new QLabel(QStringLiteral("Find cards by name, file name, note, or URL"));
    subtitle->setObjectName(QStringLiteral("searchSubtitle"));
    subtitle->setFont(searchPanelFont(11.5, QFont::Medium));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    header->addLayout(titles);
    header->addStretch(1);
    auto* close = new SearchGlyphButton(SearchGlyphButton::Kind::close, m_theme);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QAbstractButton::clicked, this, &SidebarSearchPanel::commitAndClose);
    header->addWidget(close, 0, Qt::AlignTop);
    stack->addLayout(header);

    m_fieldRow = new SearchFieldWell(m_theme);
    auto* fieldRow = new QHBoxLayout(m_fieldRow);
    fieldRow->setContentsMargins(18, 18, 18, 18);
    fieldRow->setSpacing(14);
    fieldRow->addWidget(new MagnifierGlyph(m_theme));
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setPlaceholderText(QStringLiteral("Search cards"));
    m_field->setFrame(false);
    m_field->setFont(searchPanelFont(26, QFont::DemiBold));
    // Shows a draft left from before. This does not emit textEdited, so nothing is written back to
    // the host.
    m_field->setText(m_host.sidebarSearchDraftQuery());
    // The filter sees Esc and the loss of focus before the field itself does.
    m_field->installEventFilter(this);
    // textEdited reports the user's edits but not setText or clear, so code that changes the field
    // must update the host itself, as clear() does.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_host.setSidebarSearchDraftQuery(text);
        updateClearButton();
    });
    connect(m_field, &QLineEdit::returnPressed, this, &SidebarSearchPanel::commitAndClose);
    fieldRow->addWidget(m_field, 1);
    m_clear = new SearchGlyphButton(SearchGlyphButton::Kind::clear, m_theme);
    m_clear->setObjectName(QStringLiteral("clearButton"));
    connect(m_clear, &QAbstractButton::clicked, this, &SidebarSearchPanel::clear);
    fieldRow->addWidget(m_clear);
    stack->addWidget(m_fieldRow);

    auto* hints = new QHBoxLayout;
    hints->setSpacing(10);
    m_escapeCap = new KeyCap(QStringLiteral("Esc"), m_theme);
    m_escapeCap->setObjectName(QStringLiteral("escapeKeyCap"));
    hints->addWidget(m_escapeCap);
    auto* closeHint = new QLabel(QStringLiteral("Close"));
    closeHint->setObjectName(QStringLiteral("closeHint"));
    closeHint->setFont(searchPanelFont(11.5, QFont::Medium));
    hints->addWidget(closeHint);
    hints->addStretch(1);
    stack->addLayout(hints);

    // Both calls need the finished tree: applyColors finds labels by object name among the panel's
    // children and uses the results unchecked, and updateClearButton needs m_clear. Renaming a
    // label here means renaming it there too.
    applyColors();
    updateClearButton();
}

void SidebarSearchPanel::setDarkTheme(bool dark)
{
    m_theme.dark = dark;
    // The labels and the field take their colours from palettes, which must be set anew; the
    // painted parts read the theme during the repaint below.
    applyColors();
    update();
}

void SidebarSearchPanel::applyColors()
{
    auto color = [](QWidget* widget, QPalette::ColorRole role, const QColor& value) {
        QPalette palette = widget->palette();
        palette.setColor(role, value);
        widget->setPalette(palette);
    };
    const QColor strong = m_theme.dark ? QColor(255, 255, 255, 235) : QColor(0, 0, 0, 230);
    color(findChild<QLabel*>(QStringLiteral("searchTitle")), QPalette::WindowText, strong);
    color(findChild<QLabel*>(QStringLiteral("searchSubtitle")), QPalette::WindowText, m_theme.secondaryText());
    color(findChild<QLabel*>(QStringLiteral("closeHint")), QPalette::WindowText, m_theme.secondaryText());
    // Held by pointer: the key cap class has no meta-object of its own, so
    // looking it up by class would colour every label of the panel.
    color(m_escapeCap, QPalette::WindowText, m_theme.primaryText());
    QPalette fieldPalette = m_field->palette();
    // Lets the painted well show through behind the text.
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    fieldPalette.setColor(QPalette::Text, m_theme.primaryText());
    fieldPalette.setColor(QPalette::PlaceholderText, m_theme.secondaryText());
    m_field->setPalette(fieldPalette);
}

bool SidebarSearchPanel::isClearButtonShown() const
{
    // Asks for the button's own hidden flag, because isVisible() would also be false whenever the
    // panel itself is not shown.
    return !m_clear->isHidden();
}

void SidebarSearchPanel::updateClearButton()
{
    // The applied text counts as well: with the draft erased but "cat" still applied, the button
    // stays so that the search can be dropped.
    m_clear->setVisible(!isBlank(m_host.sidebarSearchDraftQuery()) || !isBlank(m_host.appliedSidebarSearchQuery()));
}

void SidebarSearchPanel::focusSearchField()
{
    QPointer<QLineEdit> field(m_field);
    // The wait lets the show event or click being handled finish before the focus moves.
    QTimer::singleShot(0, this, [field] {
        if (field)
            field->setFocus(Qt::OtherFocusReason);
    });
}

void SidebarSearchPanel::clear()
{
    m_field->clear();
    // Emptying the field did not reach the host, so both texts are reset here. Without the second
    // reset, the old search would stay applied until the empty draft was committed.
    m_host.setSidebarSearchDraftQuery(QString());
    m_host.setAppliedSidebarSearchQuery(QString());
    updateClearButton();
    focusSearchField();
}

// The shared way out for the close button, Return and Esc. If the field loses focus as the panel
// hides, eventFilter applies the draft too, so applying the same draft twice must do no harm in
// the host.
void SidebarSearchPanel::commitAndClose()
{
    m_host.dismissSidebarSearchPanel(true);
}

void SidebarSearchPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    focusSearchField();
}

void SidebarSearchPanel::keyPressEvent(QKeyEvent* event)
{
    // Handles Esc when the focus is elsewhere in the panel; with the focus in the field,
    // eventFilter has already consumed it.
    if (event->key() == Qt::Key_Escape) {
        commitAndClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool SidebarSearchPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            commitAndClose();
            // Consuming the key keeps it from travelling on to keyPressEvent and closing the panel
            // a second time.
            return true;
        }
        // Leaving the field applies what was typed; the panel stays.
        if (event->type() == QEvent::FocusOut)
            m_host.applySidebarSearchDraft();
    }
    // FocusOut is observed but not consumed, so the field still does its own focus handling.
    return QWidget::eventFilter(watched, event);
}

void SidebarSearchPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_theme.sheetBorder(), 1));
    // Both fills are slightly see-through. The theme's sheetBackground() is not used because its
    // light colour is opaque.
    painter.setBrush(m_theme.dark ? QColor(0, 0, 0, 240) : QColor::fromRgbF(0.965f, 0.965f, 0.965f, 0.94f));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

} // namespace quorvane
