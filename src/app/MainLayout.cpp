/*
 * Stacks a card grid, a draggable strip and a drop overlay by hand, without a layout manager.
 * Window state is pulled, not pushed: each change signal makes syncWithWindows read the sidebar
 * mode and drop flag again, then layoutChildren recomputes the geometry, as it also does on a
 * resize. Pointer enter and leave take a separate path that changes only the strip's opacity, so
 * fading never moves the grid. The overlay and strip take their colours from the widget palette at
 * each paint.
 */
#include "app/MainLayout.h"

#include "app/ShellWindows.h"
#include "views/bridges/WindowDragArea.h"
#include "views/chrome/SymbolIcons.h"
#include "views/menus/MenuPresenter.h"
#include "viewmodels/QuorvaneViewModel.h"

#include <QGraphicsOpacityEffect>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace quorvane {

namespace {

// Judges by the palette's window colour, so it follows the colours the widget really has: a
// lightness of 0.2 counts as dark, exactly 0.5 as light.
bool usesDarkTheme(const QWidget* widget)
{
    return widget->palette().color(QPalette::Window).lightnessF() < 0.5;
}

// The strip's bar and its 40 x 4 capsule, in the panel colours.
class DragStrip final : public WindowDragArea {
public:
    using WindowDragArea::WindowDragArea;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = usesDarkTheme(this);
        painter.fillRect(rect(), dark ? QColor::fromRgbF(0, 0, 0, 0.94) : QColor::fromRgbF(0.955, 0.955, 0.955, 1.0));
        QColor capsule = dark ? QColor::fromRgbF(1, 1, 1, 0.62) : QColor::fromRgbF(0, 0, 0, 0.5);
        // Scales the alpha already in the colour: 0.62 becomes about 0.37 on dark, 0.5 becomes 0.3
        // on light.
        capsule.setAlphaF(capsule.alphaF() * 0.6);
        painter.setPen(Qt::NoPen);
        painter.setBrush(capsule);
        // Centred across, but one pixel below the middle: in a strip 300 wide and 18 high the
        // capsule spans x 130 to 170 and y 8 to 12.
        const QRectF bar(width() / 2.0 - 20.0, height() / 2.0 - 2.0 + 1.0, 40.0, 4.0);
        painter.drawRoundedRect(bar, 2.0, 2.0);
    }
};

// The overlay's download symbol, 32 points, in the text colour it is given.
class OverlaySymbol final : public QWidget {
public:
    explicit OverlaySymbol(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("BoardFileDropSymbol"));
        // The symbol fills the top 32 pixels; the other 8 stay empty and, with the layout's
        // spacing of 4, leave 12 above the title.
        setFixedHeight(32 + 8);
    }
    // Called from the overlay's paintEvent, so it asks for a repaint only when the colour differs;
    // an unconditional update would schedule another paint after each one.
    void setColor(const QColor& color)
    {
        if (color != m_color) {
            m_color = color;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        SymbolIcons::paint(painter, QRectF(0, 0, width(), 32), QStringLiteral("square.and.arrow.down"), 32, m_color);
    }

private:
    QColor m_color = Qt::black;
};

// "Load Quorvane File" over the grid while a board file is dragged over it.
class DropOverlay final : public QWidget {
public:
    explicit DropOverlay(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("BoardFileDropOverlay"));
        // Mouse events go to the widgets beneath, as if the overlay were not there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->setSpacing(4);
        // This stretch and the one after the labels share the spare height, which keeps the symbol
        // and text in the vertical middle.
        layout->addStretch();
        m_symbol = new OverlaySymbol(this);
        layout->addWidget(m_symbol);
        auto* title = new QLabel(QStringLiteral("Load Quorvane File"), this);
        auto* subtitle = new QLabel(QStringLiteral("Drop to replace current board"), this);
        QFont titleFont = font();
        titleFont.setPixelSize(14);
        titleFont.setBold(true);
        title->setFont(titleFont);
        QFont subtitleFont = font();
        subtitleFont.setPixelSize(11);
        subtitle->setFont(subtitleFont);
        for (QLabel* label : {title, subtitle}) {
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
            layout->addWidget(label);
        }
        m_subtitle = subtitle;
        layout->addStretch();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const bool dark = usesDarkTheme(this);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, dark ? QColor::fromRgbF(1, 1, 1, 0.94) : QColor::fromRgbF(0, 0, 0, 0.88));
        for (QLabel* label : findChildren<QLabel*>())
            label->setPalette(palette);
        m_symbol->setColor(palette.color(QPalette::WindowText));
        QPalette secondary = palette;
        secondary.setColor(QPalette::WindowText, dark ? QColor::fromRgbF(1, 1, 1, 0.62) : QColor::fromRgbF(0, 0, 0, 0.55));
        // Has to follow the loop above, which gives both labels the title's colour; done earlier,
        // the dimmer subtitle colour would be overwritten.
        m_subtitle->setPalette(secondary);
        QPainter painter(this);
        painter.fillRect(rect(), dark ? QColor::fromRgbF(0, 0, 0, 0.94) : QColor::fromRgbF(0.955, 0.955, 0.955, 0.97));
    }

private:
    OverlaySymbol* m_symbol = nullptr;
    QLabel* m_subtitle = nullptr;
};

} // namespace

MainLayout::MainLayout(QuorvaneViewModel& board, ShellWindows& windows, const SidebarGridFactory& gridFactory,
                       QWidget* parent)
    : QWidget(parent), m_board(board), m_windows(windows)
{
    setObjectName(QStringLiteral("MainLayout"));
    setAttribute(Qt::WA_Hover);
    SidebarGridInputs inputs;
    inputs.board = &board;
    inputs.windows = &windows;
    ShellWindows* shell = &windows;
    // Captures the pointer by value, since the local inputs are gone when a card is selected. The
    // ShellWindows object must outlive any call of this callback.
    inputs.onSelect = [shell](const std::shared_ptr<QorCard>& card) { shell->showPreview(card, false, true); };
    // An empty factory falls back to makeStandInSidebarGrid, so callers may pass none.
    m_grid = (gridFactory ? gridFactory : SidebarGridFactory(&makeStandInSidebarGrid))(inputs, this);

    m_strip = new DragStrip(this);
    m_strip->setObjectName(QStringLiteral("FloatingDragStrip"));
    // The widget takes ownership of the effect. Opacity changes only the drawing: at 0 a shown
    // strip still keeps its place and receives the mouse.
    m_stripOpacity = new QGraphicsOpacityEffect(m_strip);
    m_stripOpacity->setOpacity(0.0);
    m_strip->setGraphicsEffect(m_stripOpacity);
    m_stripFade = new QPropertyAnimation(m_stripOpacity, "opacity", this);
    m_stripFade->setDuration(fadeMs);
    m_stripFade->setEasingCurve(QEasingCurve::InOutQuad);

    m_overlay = new DropOverlay(this);
    m_overlay->hide();

    connect(&windows, &ShellWindows::changed, this, &MainLayout::syncWithWindows);
    // Applies the current state once, because the signal reports only later changes.
    syncWithWindows();
}

double MainLayout::stripOpacity() const
{
    return m_stripOpacity->opacity();
}

void MainLayout::syncWithWindows()
{
    const bool floating = m_windows.sidebarMode() == SidebarMode::Floating;
    m_strip->setVisible(floating);
    m_overlay->setVisible(m_windows.isQorDropTarget());
    if (m_overlay->isVisible())
        m_overlay->raise();
    layoutChildren();
}

void MainLayout::layoutChildren()
{
    const bool floating = m_windows.sidebarMode() == SidebarMode::Floating;
    const int top = floating ? dragStripHeight : 0;
    // In floating mode a 300 x 500 window gives the grid y 18 and height 482; otherwise it gets
    // all 500. The clamp keeps the height from going negative in a window lower than the strip.
    m_grid->setGeometry(0, top, width(), std::max(0, height() - top));
    m_strip->setGeometry(0, 0, width(), dragStripHeight);
    m_strip->raise();
    // Copies the grid's geometry, so it must come after the grid has been placed.
    m_overlay->setGeometry(m_grid->geometry());
}

void MainLayout::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void MainLayout::contextMenuEvent(QContextMenuEvent* event)
{
    // Ignoring the event when no menu was shown lets it travel on to the parent widget.
    if (showContextMenu(event->globalPos()))
        event->accept();
    else
        event->ignore();
}

bool MainLayout::showContextMenu(QPoint globalPos)
{
    if (!m_fillContextMenu)
        return false;
    // Built and filled anew for each request, so the filler sees the state of that moment.
    auto* menu = new QMenu(this);
    m_fillContextMenu(*menu);
    MenuPresenter::popUpOnce(menu, globalPos);
    return true;
}

void MainLayout::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    // Starting a running animation does nothing, so a fade under way is stopped first. The new one
    // begins at the present opacity to avoid a jump: leaving at 0.4 fades from 0.4 to 0, still
    // over the full 200 ms.
    m_stripFade->stop();
    m_stripFade->setStartValue(m_stripOpacity->opacity());
    m_stripFade->setEndValue(hovering ? 1.0 : 0.0);
    m_stripFade->start();
}

void MainLayout::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void MainLayout::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

} // namespace quorvane
