/*
 * Builds the settings window's content: a draggable top bar with the tab buttons, a divider, and
 * one tab at a time below them. Only the selected tab exists; choosing another retires the old
 * widget and builds a new one. A change of appearance goes further and rebuilds the bar, divider
 * and tab under a new palette, carrying the scroll offset over. Widgets are retired with a delayed
 * delete, since the request often comes from a control inside them. The custom-drawn parts take
 * their colours from the palette when they paint.
 */
#include "views/settings/SettingsView.h"

#include "views/bridges/WindowDragArea.h"

#include "platform/notifications/NotificationNames.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "views/settings/BasicSettingsTab.h"
#include "views/settings/ControlsSettingsTab.h"
#include "views/settings/PermissionsSettingsTab.h"
#include "views/settings/SettingsControls.h"
#include "views/settings/SettingsTheme.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace quorvane {

namespace {

// The tab's symbol, drawn in a 16-point box centred on `c`.
void drawTabSymbol(QPainter& painter, SettingsView::Tab tab, QPointF c, const QColor& color)
{
    // The pen and brush are left changed on return, and the info symbol even ends with no pen, so
    // a caller must set its own before drawing on.
    QPen pen(color, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (tab) {
    case SettingsView::Tab::basic: {
        // Three slider tracks at -5, 0 and 5 from the centre; these are the sideways offsets of
        // their knobs.
        const double xs[] = {-3.0, 3.0, -1.0};
        for (int i = 0; i < 3; ++i) {
            const double y = c.y() - 5 + i * 5;
            painter.drawLine(QPointF(c.x() - 7, y), QPointF(c.x() + 7, y));
            painter.setBrush(color);
            painter.drawEllipse(QPointF(c.x() + xs[i], y), 2.1, 2.1);
            painter.setBrush(Qt::NoBrush);
        }
        break;
    }
    case SettingsView::Tab::controls: {
        // Four loops joined by a square: the command key.
        const double s = 2.6;
        // The square runs 2.6 each way from the centre. Each loop's centre lies 1.43 further out,
        // at 4.03, and its radius is 2.47, so the symbol reaches 6.5 and stays inside the 16-point
        // box even with half the pen width added.
        const QRectF inner(c.x() - s, c.y() - s, 2 * s, 2 * s);
        painter.drawRect(inner);
        for (QPointF corner : {inner.topLeft(), inner.topRight(), inner.bottomLeft(), inner.bottomRight()}) {
            const double dx = corner.x() < c.x() ? -s : s;
            const double dy = corner.y() < c.y() ? -s : s;
            painter.drawEllipse(QPointF(corner.x() + dx / 1.0 * 0.55, corner.y() + dy * 0.55), s * 0.95, s * 0.95);
        }
        break;
    }
    case SettingsView::Tab::permissions: {
        // Four curves run clockwise from the top point and end there again, so the outline closes
        // without a closing call. The left half mirrors the right; a changed point needs its
        // counterpart changed too.
        QPainterPath shield;
        shield.moveTo(c.x(), c.y() - 7.5);
        shield.cubicTo(c.x() + 3, c.y() - 6, c.x() + 6.5, c.y() - 5.5, c.x() + 6.5, c.y() - 5.5);
        shield.cubicTo(c.x() + 6.5, c.y() + 2, c.x() + 4, c.y() + 5.5, c.x(), c.y() + 7.5);
        shield.cubicTo(c.x() - 4, c.y() + 5.5, c.x() - 6.5, c.y() + 2, c.x() - 6.5, c.y() - 5.5);
        shield.cubicTo(c.x() - 6.5, c.y() - 5.5, c.x() - 3, c.y() - 6, c.x(), c.y() - 7.5);
        painter.drawPath(shield);
        painter.drawPolyline(QPolygonF({QPointF(c.x() - 3, c.y()), QPointF(c.x() - 0.8, c.y() + 2.4),
                                        QPointF(c.x() + 3.2, c.y() - 2.4)}));
        break;
    }
    case SettingsView::Tab::data: {
        const QRectF box(c.x() - 7.5, c.y() - 6.5, 15, 13);
        painter.drawRoundedRect(box, 2.5, 2.5);
        QPainterPath well;
        well.moveTo(box.left(), c.y() + 1.5);
        well.lineTo(c.x() - 3, c.y() + 1.5);
        well.lineTo(c.x() - 2, c.y() + 3.5);
        well.lineTo(c.x() + 2, c.y() + 3.5);
        well.lineTo(c.x() + 3, c.y() + 1.5);
        well.lineTo(box.right(), c.y() + 1.5);
        painter.drawPath(well);
        painter.drawLine(QPointF(c.x() - 3.5, c.y() - 3.2), QPointF(c.x() + 3.5, c.y() - 3.2));
        painter.drawLine(QPointF(c.x() - 3.5, c.y() - 0.8), QPointF(c.x() + 3.5, c.y() - 0.8));
        break;
    }
    case SettingsView::Tab::info:
        painter.drawEllipse(c, 7.5, 7.5);
        painter.drawLine(QPointF(c.x(), c.y() - 0.5), QPointF(c.x(), c.y() + 3.8));
        painter.setBrush(color);
        // Without a pen the dot keeps its radius of 1.1; the 1.6 stroke would add 0.8 to it.
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(c.x(), c.y() - 3.6), 1.1, 1.1);
        break;
    }
}

class SettingsTabButton : public QAbstractButton {
public:
    SettingsTabButton(SettingsView::Tab tab, QWidget* parent)
        : QAbstractButton(parent)
        , m_tab(tab)
    {
        setText(SettingsView::title(tab));
        // The buttons are checkable but not exclusive among themselves: SettingsView::selectTab()
        // sets the checked state of them all after a click.
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
        setFont(settingsFont(11, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override
    {
        // The height is padding 8, symbol 16, gap 6, one text line, padding 8, and paintEvent()
        // places things by the same numbers, so change both together. A 40-pixel title asks for 56
        // and gets the minimum of 62; a 60-pixel one gets 76.
        const int textWidth = fontMetrics().horizontalAdvance(text()) + 16;
        return {std::max(62, textWidth), 8 + 16 + 6 + fontMetrics().height() + 8};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const SettingsTheme theme = SettingsTheme::fromPalette(palette());
        // The half-pixel inset centres the one-pixel border on pixel rows, which keeps it sharp
        // and within the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (isChecked()) {
            painter.setBrush(theme.selectedTabFill);
            painter.setPen(QPen(theme.selectedTabBorder, 1.0));
            painter.drawRoundedRect(r, 12, 12);
        }
        const QColor ink = isChecked() ? theme.primaryText : theme.secondaryText;
        // A centre at 16 puts the symbol's box between 8 and 24, and the text starts 6 below that.
        drawTabSymbol(painter, m_tab, QPointF(r.center().x(), 8 + 8), ink);
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(QRectF(0, 8 + 16 + 6, width(), fontMetrics().height()), Qt::AlignCenter, text());
    }

private:
    SettingsView::Tab m_tab;
};

// Draws a cross on a rounded face; the click is connected by the owner. Having no text, it needs
// the accessible name for screen readers.
class SettingsCloseButton : public QAbstractButton {
public:
    explicit SettingsCloseButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(26, 26);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QObject::tr("Close"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const SettingsTheme theme = SettingsTheme::fromPalette(palette());
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.controlFill);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        QPen pen(theme.secondaryText, 1.6);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const QPointF c = QRectF(rect()).center();
        painter.drawLine(c + QPointF(-3.5, -3.5), c + QPointF(3.5, 3.5));
        painter.drawLine(c + QPointF(3.5, -3.5), c + QPointF(-3.5, 3.5));
    }
};

} // namespace

// The titles are button labels and also the ending of the tab's object name in buildContent(), as
// in "settingsTabBasic", so a new wording changes both.
QString SettingsView::title(Tab tab)
{
    switch (tab) {
    case Tab::basic: return QStringLiteral("Basic");
    case Tab::controls: return QStringLiteral("Controls");
    case Tab::permissions: return QStringLiteral("Permissions");
    case Tab::data: return QStringLiteral("Data");
    case Tab::info: return QStringLiteral("Info");
    }
    return {};
}

QString SettingsView::resetTitle()
{
    return tr("Reset All Settings?");
}

QString SettingsView::resetMessage()
{
    return tr("This will restore all settings to their defaults. This action can\u2019t be undone.");
}

SettingsView::SettingsView(Dependencies dependencies, double controlColumnWidth, double shortcutFieldWidth,
                           QWidget* parent)
    : QWidget(parent)
    , m_deps(std::move(dependencies))
    , m_controlWidth(controlColumnWidth)
    , m_shortcutFieldWidth(shortcutFieldWidth)
{
    setMinimumWidth(308);
    setAttribute(Qt::WA_TranslucentBackground, false);
    m_layout = new QVBoxLayout(this);
    // One pixel is kept free on each side for the outline that paintEvent() draws, which child
    // widgets would otherwise cover.
    m_layout->setContentsMargins(1, 1, 1, 1);
    m_layout->setSpacing(0);
    NotificationCenter& center = m_deps.notifications ? *m_deps.notifications : NotificationCenter::shared();
    m_appearanceObserver = ObserverRegistration(center, NotificationNames::appearanceDidChange, nullptr,
                                                [this](const Notification&) {
                                                    // The token goes into the object names of the top
                                                    // bar and the content, so it has to rise before
                                                    // rebuild() for the new widgets to differ in name
                                                    // from the old.
                                                    ++m_refreshToken;
                                                    rebuild();
                                                });
    rebuild();
}

SettingsView::~SettingsView() = default;

Defaults& SettingsView::defaults() const
{
    return m_deps.defaults ? *m_deps.defaults : Defaults::standard();
}

// The injected answer wins, then the stored choice. Any other stored text, such as "System", or
// none at all falls through to the application's palette. This widget's own palette wouldn't do,
// because rebuild() sets it and it would only repeat the last theme.
bool SettingsView::usesDarkTheme() const
{
    if (m_deps.usesDarkPanelTheme)
        return m_deps.usesDarkPanelTheme();
    const QString appearance = defaults().stringValue(SettingsKeys::appearance).value_or(QString());
    if (appearance == QLatin1String("Dark"))
        return true;
    if (appearance == QLatin1String("Light"))
        return false;
    return QApplication::palette().color(QPalette::Window).lightnessF() < 0.5f;
}

QAbstractButton* SettingsView::tabButton(Tab tab) const
{
    // The enum value is the index, so the tabs must number from zero without gaps. The pointer is
    // current only until the next rebuild(), which puts new buttons in these places.
    return m_tabButtons.at(size_t(tab));
}

// Takes a widget out of the window now and deletes it once control is back in the event loop. Null
// is accepted. The caller's pointer is not cleared, so each caller sets its member to null or
// replaces it straight after.
void SettingsView::retire(QWidget* widget)
{
    if (!widget)
        return;
    m_layout->removeWidget(widget);
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

namespace {

// Returns null when there is no content yet or the tab has no scroll area; scrollOffset() and
// restoreScrollOffset() both accept that.
QScrollBar* tabScroller(const QWidget* content)
{
    const auto* view = content ? content->findChild<QAbstractScrollArea*>() : nullptr;
    return view ? view->verticalScrollBar() : nullptr;
}

// An offset still to be given back: a second redraw before the layout has
// settled keeps it too.
constexpr char pendingOffset[] = "quorvanePendingOffset";

int scrollOffset(const QScrollBar* scroller)
{
    // While a restore is pending the bar may stand at 120 because its range is short, with 300
    // still owed; the larger figure is the true position. A missing property counts as 0.
    return scroller ? std::max(scroller->value(), scroller->property(pendingOffset).toInt()) : 0;
}

// The new tab reaches its height over a few layout passes: the offset is
// given back once the scroller can take it, and forgotten when the person
// scrolls first.
void restoreScrollOffset(QScrollBar* scroller, int offset)
{
    if (!scroller || offset <= 0)
        return;
    // setValue() clamps to the current range, so reading the value back tells whether the offset
    // fitted. With a maximum of 200, an offset of 300 reads back as 200 and the wait below begins.
    scroller->setValue(offset);
    if (scroller->value() == offset)
        return;
    scroller->setProperty(pendingOffset, offset);
    // The handler has to cut its own connection, whose handle exists only after connect() returns,
    // so the handle lives in shared storage that both sides can reach.
    auto pending = std::make_shared<QMetaObject::Connection>();
    const auto done = [scroller, pending] {
        QObject::disconnect(*pending);
        scroller->setProperty(pendingOffset, QVariant());
    };
    *pending = QObject::connect(scroller, &QScrollBar::rangeChanged, scroller, [scroller, offset, done](int, int max) {
        // For an offset of 300, a maximum of 120 moves the bar to 120 and keeps waiting; a later
        // maximum of 340 moves it to 300 and ends the wait.
        scroller->setValue(std::min(offset, max));
        if (max >= offset)
            done();
    });
    // Setting the value from code doesn't emit actionTriggered, so the restore can't cancel
    // itself; only a user's scroll action does. Calling done again later has no further effect.
    QObject::connect(scroller, &QScrollBar::actionTriggered, scroller, done);
}

} // namespace

void SettingsView::rebuild()
{
    // A new appearance redraws the tab: it stays where the person had scrolled it.
    const int scrolled = scrollOffset(tabScroller(m_content));
    // Set before the new widgets are made, so they inherit the new colours and fromPalette() gives
    // the right theme at their first paint.
    setPalette(SettingsTheme::forDarkPanels(usesDarkTheme()).palette());
    // New widgets: transient state inside them starts over. The old ones
    // leave the window at once but are deleted later: the change may come
    // from a control inside them whose handler is still running.
    for (QWidget* old : {m_topBar, m_divider, m_content})
        retire(old);
    m_topBar = nullptr;
    m_divider = nullptr;
    m_content = nullptr;
    // The bar goes in at index 0, then the divider and the content are appended, which gives the
    // order from top to bottom. The scroll offset comes after them because it needs the new tab's
    // scroller.
    buildTopBar();
    m_divider = new QWidget(this);
    m_divider->setFixedHeight(1);
    m_layout->addWidget(m_divider);
    m_divider->show();
    buildContent();
    restoreScrollOffset(tabScroller(m_content), scrolled);
    update();
}

void SettingsView::buildTopBar()
{
    // The window has no title bar of its own: its top bar carries it.
    m_topBar = new WindowDragArea(this);
    m_topBar->setObjectName(QStringLiteral("settings-top-%1").arg(m_refreshToken));
    auto* column = new QVBoxLayout(m_topBar);
    column->setContentsMargins(20, 16, 20, 14);
    column->setSpacing(12);

    // Title and close button share one grid cell, so the title is centred on the full width and
    // the button doesn't push it aside.
    auto* titleRow = new QGridLayout;
    auto* titleLabel = new QLabel(tr("Settings"), m_topBar);
    titleLabel->setFont(settingsFont(16, QFont::DemiBold));
    titleLabel->setAlignment(Qt::AlignCenter);
    m_closeButton = new SettingsCloseButton(m_topBar);
    // Closes the top-level window that holds this view, not just the view.
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] { window()->close(); });
    titleRow->addWidget(titleLabel, 0, 0, Qt::AlignCenter);
    titleRow->addWidget(m_closeButton, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addLayout(titleRow);

    auto* tabs = new QHBoxLayout;
    tabs->setSpacing(6);
    tabs->addStretch(1);
    for (Tab tab : allTabs) {
        auto* button = new SettingsTabButton(tab, m_topBar);
        button->setChecked(tab == m_selectedTab);
        connect(button, &QAbstractButton::clicked, this, [this, tab] { selectTab(tab); });
        tabs->addWidget(button);
        m_tabButtons.at(size_t(tab)) = button;
    }
    tabs->addStretch(1);
    column->addLayout(tabs);
    m_layout->insertWidget(0, m_topBar);
    m_topBar->show();
}

// Builds the tab named by m_selectedTab inside a fresh holder. It doesn't remove an earlier one:
// callers retire m_content first, or two would stand in the layout.
void SettingsView::buildContent()
{
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("settings-content-%1").arg(m_refreshToken));
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 20, 0, 20);
    QWidget* tab = nullptr;
    switch (m_selectedTab) {
    case Tab::basic:
        if (m_deps.makeBasicTab) {
            tab = m_deps.makeBasicTab(m_controlWidth);
        } else {
            BasicSettingsTab::Services services = m_deps.basic;
            // Filled in on a copy, so m_deps keeps what it was given. If neither place names a
            // store, the pointer stays null.
            if (!services.defaults)
                services.defaults = m_deps.defaults;
            tab = new BasicSettingsTab(services, m_controlWidth);
        }
        break;
    case Tab::controls:
        tab = new ControlsSettingsTab(defaults(), m_deps.hotkeys, m_controlWidth, m_shortcutFieldWidth,
                                      m_deps.globalShortcutsNote);
        break;
    case Tab::permissions:
        // A supplied factory comes first, then the built-in tab if there is a permissions object.
        // With neither, tab stays null and the holder gets only a stretch.
        if (m_deps.makePermissionsTab)
            tab = m_deps.makePermissionsTab(m_controlWidth, [this] { selectTab(Tab::data); });
        else if (m_deps.permissions)
            tab = new PermissionsSettingsTab(*m_deps.permissions, m_controlWidth, [this] {
                // Switched after the click that asked for it has returned.
                QMetaObject::invokeMethod(this, [this] { selectTab(Tab::data); }, Qt::QueuedConnection);
            });
        break;
    case Tab::data:
        tab = new DataSettingsTab(defaults(), m_controlWidth, m_deps.chooseFolder);
        break;
    case Tab::info: {
        InfoSettingsTab::Actions actions = m_deps.info;
        // Replaces any requestReset supplied in m_deps.info, so the tab's reset goes through the
        // confirmation here.
        actions.requestReset = [this] { requestResetAllSettings(); };
        tab = new InfoSettingsTab(defaults(), m_controlWidth, actions);
        break;
    }
    }
    if (tab) {
        tab->setObjectName(QStringLiteral("settingsTab") + title(m_selectedTab));
        // The tabs made above without a parent get one here, when the layout hands them to the
        // holder.
        layout->addWidget(tab);
    } else {
        layout->addStretch(1);
    }
    m_content = holder;
    m_layout->addWidget(m_content, 1);
    // Shown now rather than on the next event-loop turn, so a grab sees it.
    m_content->show();
}

void SettingsView::selectTab(Tab tab)
{
    // This runs even when the tab is already selected: a click on a checked button unchecks it,
    // and the loop checks it again before the early return.
    for (Tab each : allTabs)
        m_tabButtons.at(size_t(each))->setChecked(each == tab);
    if (tab == m_selectedTab && m_content)
        return;
    // Must be set before buildContent(), which reads it. The top bar stays as it is, and no scroll
    // offset is carried over to the other tab.
    m_selectedTab = tab;
    // The Permissions tab asks for the Data tab from inside itself.
    retire(m_content);
    m_content = nullptr;
    buildContent();
}

void SettingsView::requestResetAllSettings()
{
    // Stays false unless the hook or the box says otherwise. The box counts only a click on its
    // own Reset button, so closing it any other way changes nothing, and Cancel as the default
    // keeps a stray Enter from resetting.
    bool confirmed = false;
    if (m_deps.confirmReset) {
        confirmed = m_deps.confirmReset(this, resetTitle(), resetMessage());
    } else {
        QMessageBox box(QMessageBox::Warning, resetTitle(), resetMessage(), QMessageBox::NoButton, window());
        box.addButton(QMessageBox::Cancel);
        QPushButton* reset = box.addButton(tr("Reset"), QMessageBox::DestructiveRole);
        box.setDefaultButton(QMessageBox::Cancel);
        box.exec();
        confirmed = box.clickedButton() == reset;
    }
    if (confirmed)
        resetAllSettings();
}

// Runs the reset without asking. Store, notification centre and hotkeys missing from the reset's
// own services are taken from the view's, so both work on the same objects.
void SettingsView::resetAllSettings()
{
    SettingsReset::Services services = m_deps.reset;
    if (!services.defaults)
        services.defaults = m_deps.defaults;
    if (!services.notifications)
        services.notifications = m_deps.notifications;
    if (!services.hotkeys)
        services.hotkeys = m_deps.hotkeys;
    SettingsReset(services).run();
    // Without an appearance controller no notice comes back: redraw here.
    if (!services.appearance) {
        // The click that led here may come from the Info tab, which rebuild() replaces; the
        // delayed delete in retire() lets its handler finish first.
        ++m_refreshToken;
        rebuild();
    }
}

void SettingsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the dark flag is taken from the palette; the colours themselves are looked up afresh
    // from it.
    const SettingsTheme theme = SettingsTheme::forDarkPanels(SettingsTheme::fromPalette(palette()).dark);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(r, 12, 12);
    painter.fillPath(outline, theme.windowBackground);
    painter.save();
    // The bands below are plain rectangles, so the clip keeps them inside the rounded corners.
    // They go over the window background, which shows through where their colour is translucent.
    painter.setClipPath(outline);
    // bottom() is the last row inside the bar, hence the + 1: a bar at y 1 with height 120 has
    // bottom 120, and 121 rows from 0 cover the margin as well.
    if (m_topBar)
        painter.fillRect(QRect(0, 0, width(), m_topBar->geometry().bottom() + 1), theme.topBarBackground);
    if (m_divider) {
        QColor line = theme.primaryText;
        // This replaces the text colour's alpha and doesn't multiply it: 0.94 in the dark theme
        // becomes 0.12.
        line.setAlphaF(0.12f);
        painter.fillRect(QRect(0, m_divider->y(), width(), 1), line);
    }
    if (m_content)
        painter.fillRect(QRect(0, m_content->y(), width(), height() - m_content->y()), theme.contentBackground);
    painter.restore();
    // The outline comes last and outside the clip, so the bands can't cover it and its outer half
    // isn't cut away.
    painter.setPen(QPen(theme.windowOutline, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

} // namespace quorvane
