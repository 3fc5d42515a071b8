/*
 * Draws one button in two shapes: a pill with a symbol and a shortened title when horizontal, a
 * square with the symbol alone when vertical. The setters return early when nothing differs, so
 * the owner can push its whole state again without causing a repaint. sizeHint() and paintEvent()
 * share the pill constants, titleFont() and shortTitle(); if one of them measured or drew
 * differently, the title would no longer fit its pill.
 */
#include "views/chrome/SidebarExplorerButton.h"

#include "views/chrome/PanelTheme.h"
#include "views/chrome/SymbolIcons.h"
#include "views/chrome/ToolbarButton.h"
#include "views/explorer/FolderGlyph.h"

#include <QEvent>
#include <QPainter>
#include <QTextBoundaryFinder>

namespace quorvane {

namespace {

constexpr int pillPaddingX = 10;
constexpr int pillPaddingY = 7;
constexpr int pillRowHeight = 18;
constexpr int pillSymbolFrame = 16;
// Larger than pillSymbolFrame: SymbolIcons::paint() centres the drawing without clipping, so it
// reaches past the frame while the layout counts only 16 pixels.
constexpr int pillSymbolSide = 19; // a 14-point symbol
constexpr int pillSpacing = 8;

} // namespace

// Walks the grapheme boundaries, remembers where the tenth cluster ends, and cuts there only if an
// eleventh follows. "Screenshots" has 11 clusters and becomes "Screenshot..."; a title of exactly
// 10 is returned whole, as is an empty one, which has no boundary to step to.
QString SidebarExplorerButton::shortTitle(const QString& title)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, title);
    int clusters = 0;
    qsizetype cut = -1;
    while (finder.toNextBoundary() != -1) {
        ++clusters;
        if (clusters == titleLimit)
            cut = finder.position();
        if (clusters > titleLimit)
            return title.left(cut) + QStringLiteral("...");
    }
    return title;
}

SidebarExplorerButton::SidebarExplorerButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("explorerButton"));
}

QFont SidebarExplorerButton::titleFont()
{
    QFont font;
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    return font;
}

void SidebarExplorerButton::setOrientation(ToolbarOrientation orientation)
{
    if (m_orientation == orientation)
        return;
    m_orientation = orientation;
    // The two shapes differ in size, so the parent layout has to ask for sizeHint() again;
    // update() alone would repaint in the old rectangle.
    updateGeometry();
    update();
}

void SidebarExplorerButton::setExplorer(const QString& title, const QString& symbol, const QColor& tint,
                                        const QColor& folderColor)
{
    if (m_title == title && m_symbol == symbol && m_tint == tint && m_folderColor == folderColor)
        return;
    // Only the title can change the pill's width: the symbol has a fixed frame and the colours
    // take no room. Compared before m_title is replaced.
    const bool resized = m_title != title;
    m_title = title;
    m_symbol = symbol;
    m_tint = tint;
    m_folderColor = folderColor;
    setToolTip(title);
    setAccessibleName(title);
    if (resized)
        updateGeometry();
    update();
}

void SidebarExplorerButton::setPanelOpen(bool open)
{
    if (m_panelOpen == open)
        return;
    m_panelOpen = open;
    update();
}

QSize SidebarExplorerButton::sizeHint() const
{
    if (m_orientation == ToolbarOrientation::vertical)
        return {ToolbarButton::side, ToolbarButton::side};
    // The pill takes its ideal width: the title is never squeezed.
    const int textWidth = QFontMetrics(titleFont()).horizontalAdvance(shortTitle(m_title));
    // The fixed parts add up to 10 + 16 + 8 + 10 = 44 pixels, so a title 60 pixels wide gives a
    // pill of 104 by 32.
    return {pillPaddingX + pillSymbolFrame + pillSpacing + textWidth + pillPaddingX,
            pillPaddingY + pillRowHeight + pillPaddingY};
}

void SidebarExplorerButton::paintEvent(QPaintEvent*)
{
    const bool dark = PanelTheme::usesDarkPanelTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (m_orientation == ToolbarOrientation::vertical) {
        if (m_panelOpen || m_hovered) {
            painter.setBrush(PanelTheme::color(PanelTheme::Role::hoverFill, dark));
            painter.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        // The square draws the symbol in the tint. The pill below ignores the tint and uses the
        // folder's colour or the text colour.
        SymbolIcons::paint(painter, QRectF(rect()), m_symbol, ToolbarButton::symbolSide, m_tint);
        return;
    }
    // The pill marks only whether the explorer is open; it has no hover look.
    painter.setBrush(PanelTheme::color(m_panelOpen ? PanelTheme::Role::selectedFill : PanelTheme::Role::controlFill, dark));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    const QColor text = PanelTheme::color(PanelTheme::Role::primaryText, dark);
    // In a pill 32 pixels high the frame starts at y = (32 - 16) / 2 = 8.
    const QRectF symbolFrame(pillPaddingX, (height() - pillSymbolFrame) / 2.0, pillSymbolFrame, pillSymbolFrame);
    // A coloured folder is drawn as the explorer draws it, in its colour.
    if (m_folderColor.isValid())
        paintFolderSymbol(painter, symbolFrame, m_symbol, m_folderColor);
    else
        SymbolIcons::paint(painter, symbolFrame, m_symbol, pillSymbolSide, text);
    painter.setFont(titleFont());
    // Text is drawn with the pen, which was switched off above for the fill.
    painter.setPen(text);
    // QRectF::right() is x plus width, here 26, so the text starts at 34. The rectangle runs to
    // the pill's edge and so takes in the right padding as slack.
    const QRectF textRect(symbolFrame.right() + pillSpacing, 0, width() - symbolFrame.right() - pillSpacing, height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shortTitle(m_title));
}

void SidebarExplorerButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // Tracked in both orientations for isHovered(), though only the square draws it.
    m_hovered = true;
    update();
}

void SidebarExplorerButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

} // namespace quorvane
