/*
 * Paints the sidebar's current view as a small symbol, with a shortened title beside it if wanted.
 * The title, icon and tint are not stored here: sizeHint and paintEvent read them from the view
 * model each time, and its changed signal asks for a new measure and a repaint. Measuring and
 * painting share one font and one shortened title, so the reserved width fits the drawn text.
 */
#include "views/panels/FolderToolbarButtonLabel.h"

#include "viewmodels/QuorvaneViewModel.h"
#include "views/explorer/FolderGlyph.h"

#include <QPainter>
#include <QTextBoundaryFinder>

namespace quorvane {

namespace {

QFont toolbarLabelFont()
{
    QFont font;
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

QString shortenedPanelTitle(const QString& title, int limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, title);
    int clusters = 0;
    qsizetype cut = -1;
    while (finder.toNextBoundary() != -1) {
        ++clusters;
        // The cut is only remembered here, since one more cluster must exist before anything is
        // dropped. With a limit of 10, a title of 10 clusters ends the loop and is returned whole;
        // one of 11 returns its first 10 plus the dots.
        if (clusters == limit)
            cut = finder.position();
        if (clusters > limit)
            return title.left(cut) + QStringLiteral("...");
    }
    return title;
}

FolderToolbarButtonLabel::FolderToolbarButtonLabel(QuorvaneViewModel& viewModel, bool showsTitle, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_showsTitle(showsTitle), m_theme(SidePanelTheme::fromPalette(palette()))
{
    setFixedHeight(18);
    // Clicks pass through to the widget underneath, so the label can lie on a button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&m_viewModel, &QuorvaneViewModel::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void FolderToolbarButtonLabel::setDarkTheme(bool dark)
{
    m_theme.dark = dark;
    update();
}

QString FolderToolbarButtonLabel::shownTitle() const
{
    return shortenedPanelTitle(m_viewModel.currentExplorerTitle());
}

QSize FolderToolbarButtonLabel::sizeHint() const
{
    int width = 16;
    // 16 for the glyph and 8 for the gap put the text at x = 24, where paintEvent draws it; change
    // both together.
    if (m_showsTitle)
        width += 8 + QFontMetrics(toolbarLabelFont()).horizontalAdvance(shownTitle());
    return {width, 18};
}

void FolderToolbarButtonLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF glyph(0, 2.5, 16, 13);
    // A folder keeps its own colour; the board's views take the label's text
    // colour, which the board's neutral tint does not know on a dark button.
    const QColor tint = m_viewModel.explorerTarget().isFolder() ? m_viewModel.currentExplorerTint()
                                                                 : m_theme.primaryText();
    const QString icon = m_viewModel.currentExplorerIconName();
    if (icon == QLatin1String("trash"))
        paintTrashGlyph(painter, glyph, tint);
    else if (icon == QLatin1String("clock"))
        paintClockGlyph(painter, glyph, tint);
    else if (icon.startsWith(QLatin1String("tray")))
        paintTrayGlyph(painter, glyph, tint, icon == QLatin1String("tray.full"));
    else
        paintFolderGlyph(painter, glyph, tint);
    if (!m_showsTitle)
        return;
    painter.setFont(toolbarLabelFont());
    painter.setPen(m_theme.primaryText());
    painter.drawText(QRectF(24, 0, width() - 24, height()), Qt::AlignVCenter | Qt::AlignLeft, shownTitle());
}

} // namespace quorvane
