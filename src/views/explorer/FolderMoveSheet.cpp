/*
 * Shows a card with one row per folder and moves the requested cards to the folder that is
 * clicked, or to none. The rows come from a depth-first walk of the view model's folder tree, and
 * rebuildRows() throws away and remakes the whole content. A text signature of the listed folders
 * is kept with the rows, so a change signal leads to a rebuild only when that signature differs. A
 * click on a row goes through moveSelection(), while the close button and Escape go through
 * close(); both call the dismiss callback if there is one.
 */
#include "views/explorer/FolderMoveSheet.h"

#include "viewmodels/QuorvaneViewModel.h"
#include "views/explorer/FolderGlyph.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quorvane {

namespace {

QFont moveSheetFont(double px, bool bold = false)
{
    QFont font;
    font.setPixelSize(qRound(px));
    font.setBold(bold);
    return font;
}

// A flat row: a glyph, a title and an optional trailing note, with a hover fill.
class MoveSheetRow final : public QAbstractButton {
public:
    enum class Glyph { folder, tray };

    // The theme is held by reference and read at each paint, so it must outlive the row; the glyph
    // colour is copied and stays as it was when the row was built.
    MoveSheetRow(Glyph glyph, QColor glyphColor, QString title, QString note, int indent, const SidePanelTheme& theme,
                 QWidget* parent, QString symbol = {})
        : QAbstractButton(parent), m_glyph(glyph), m_glyphColor(glyphColor), m_symbol(std::move(symbol)),
          m_note(std::move(note)),
          m_indent(indent), m_theme(theme)
    {
        setText(std::move(title));
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the row as the pointer enters and leaves; the hover fill depends on it.
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(32);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_theme.hoverFill());
            painter.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 0), 7, 7);
        }
        const double left = m_indent + 10;
        const QRectF glyphBox(left, (height() - 14) / 2.0, 16, 14);
        if (m_glyph == Glyph::folder)
            paintFolderSymbol(painter, glyphBox, m_symbol, m_glyphColor);
        else
            paintTrayGlyph(painter, glyphBox, m_glyphColor);

        // The title gets what the glyph and note leave. In a row 320 wide without a note, indent
        // 40 leaves 310 - 66 - 8 = 236 px.
        double right = width() - 10;
        if (!m_note.isEmpty()) {
            painter.setFont(moveSheetFont(11));
            painter.setPen(m_theme.secondaryText());
            const int noteWidth = painter.fontMetrics().horizontalAdvance(m_note);
            painter.drawText(QRectF(right - noteWidth, 0, noteWidth, height()), Qt::AlignVCenter | Qt::AlignRight,
                             m_note);
            right -= noteWidth + 8;
        }
        painter.setFont(moveSheetFont(13));
        painter.setPen(m_theme.primaryText());
        // Deep nesting can use up the row: at width 320 and indent 280 the sum is -4, and the
        // title's width is held at 0.
        const QRectF titleBox(glyphBox.right() + 8, 0, qMax(0.0, right - glyphBox.right() - 8), height());
        painter.drawText(titleBox, Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(titleBox.width())));
    }

private:
    Glyph m_glyph;
    QColor m_glyphColor;
    QString m_symbol;
    QString m_note;
    int m_indent;
    const SidePanelTheme& m_theme;
};

// The 28 px rounded close button with its cross.
class MoveSheetCloseButton final : public QAbstractButton {
public:
    MoveSheetCloseButton(const SidePanelTheme& theme, QWidget* parent) : QAbstractButton(parent), m_theme(theme)
    {
        setFixedSize(28, 28);
        setCursor(Qt::PointingHandCursor);
        // The cross is painted, so without this name the button would have no text for screen
        // readers.
        setAccessibleName(QStringLiteral("Close"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(m_theme.dark ? Qt::NoPen : QPen(m_theme.sheetBorder(), 1));
        painter.setBrush(m_theme.controlFill());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        QPen cross(m_theme.dark ? QColor(255, 255, 255, 240) : m_theme.primaryText(), 1.8);
        cross.setCapStyle(Qt::RoundCap);
        painter.setPen(cross);
        const QPointF c = QRectF(rect()).center();
        painter.drawLine(c + QPointF(-4.5, -4.5), c + QPointF(4.5, 4.5));
        painter.drawLine(c + QPointF(4.5, -4.5), c + QPointF(-4.5, 4.5));
    }

private:
    const SidePanelTheme& m_theme;
};

// Depth first, skipping a number already on the path: a damaged table with a
// folder under itself would otherwise list it without end.
void collectFolderOptions(const FolderTree::FolderChildrenLookup& lookup, std::optional<qint64> parent, int depth,
                          QSet<qint64>& path, std::vector<std::pair<qint64, int>>& out)
{
    // Each folder is listed before its children, so the result reads from top to bottom as a tree.
    for (const auto& folder : lookup.value(FolderTree::childrenKey(parent))) {
        const qint64 number = folder->numericID();
        if (path.contains(number))
            continue;
        out.emplace_back(number, depth);
        path.insert(number);
        collectFolderOptions(lookup, number, depth + 1, path, out);
        // Only ancestors stay on the path. With 2 under 1 and 1 again under 2, the result is (1,
        // 0), (2, 1) and the second 1 is skipped.
        path.remove(number);
    }
}

} // namespace

FolderMoveSheet::FolderMoveSheet(QuorvaneViewModel& viewModel, FolderMoveRequest request,
                                 std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_request(std::move(request)), m_dismiss(std::move(dismiss)),
      m_theme(SidePanelTheme::fromPalette(palette()))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Lets the sheet itself hold the keyboard focus, so Escape reaches keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(380);
    rebuildRows();
    // Queued: a click that moves cards must not delete its own row.
    connect(&m_viewModel, &QuorvaneViewModel::changed, this, [this] {
        if (rowSignature() != m_rowSignature)
            rebuildRows();
    }, Qt::QueuedConnection);
}

// One text per listed folder, made of what its row depends on; the list's order counts too, so
// moving a folder among its siblings gives another signature.
QStringList FolderMoveSheet::rowSignature() const
{
    QStringList signature;
    for (const auto& [number, depth] : folderOptions()) {
        const auto folder = m_viewModel.folderLookup().value(number);
        // The three texts go in with one arg() call, which fills their places in a single pass: a
        // folder named "%4" keeps its name and does not take in the colour.
        signature << QStringLiteral("%1/%2/%3/%4/%5")
                         .arg(number)
                         .arg(depth)
                         .arg(folder ? folder->name() : QString(), folder ? folder->colorHex() : QString(),
                              folder ? folder->iconName() : QString());
    }
    return signature;
}

void FolderMoveSheet::setDarkTheme(bool dark)
{
    m_theme.dark = dark;
    // Label palettes and glyph colours were fixed when the rows were built, so a repaint would not
    // be enough.
    rebuildRows();
}

std::vector<std::pair<qint64, int>> FolderMoveSheet::folderOptions() const
{
    std::vector<std::pair<qint64, int>> out;
    QSet<qint64> path;
    collectFolderOptions(m_viewModel.folderChildrenLookup(), std::nullopt, 0, path, out);
    return out;
}

void FolderMoveSheet::rebuildRows()
{
    // Deletes at once, not later, so this must not run inside a click of one of these widgets. The
    // scroll area takes the list and its rows along.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    // A widget holds one layout; the old one has to go before the new one can be installed.
    delete layout();

    auto* outer = new QVBoxLayout(this);
    // 12 px around the painted card plus 18 px inside it; 380 - 2 * 30 = 320 is the scroll area's
    // width.
    outer->setContentsMargins(12 + 18, 12 + 18, 12 + 18, 12 + 18);
    outer->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Move to Folder"), this);
    title->setFont(moveSheetFont(16, true));
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, m_theme.primaryText());
    title->setPalette(titlePalette);
    header->addWidget(title);
    header->addStretch(1);
    auto* closeButton = new MoveSheetCloseButton(m_theme, this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    connect(closeButton, &QAbstractButton::clicked, this, &FolderMoveSheet::close);
    header->addWidget(closeButton);
    outer->addLayout(header);

    auto* subtitle = new QLabel(QStringLiteral("Choose a folder for the selected cards."), this);
    subtitle->setFont(moveSheetFont(12));
    QPalette subtitlePalette = subtitle->palette();
    subtitlePalette.setColor(QPalette::WindowText, m_theme.secondaryText());
    subtitle->setPalette(subtitlePalette);
    outer->addWidget(subtitle);

    auto* scroll = new QScrollArea(this);
    scroll->setFixedSize(320, 340);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(4);

    auto* noFolder = new MoveSheetRow(MoveSheetRow::Glyph::tray, m_theme.primaryText(), QStringLiteral("All"),
                                      QStringLiteral("No Folder"), 0, m_theme, list);
    noFolder->setObjectName(QStringLiteral("noFolderRow"));
    connect(noFolder, &QAbstractButton::clicked, this, [this] { moveSelection(std::nullopt); });
    m_rows->addWidget(noFolder);

    auto* divider = new QFrame(list);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, m_theme.divider());
    divider->setPalette(dividerPalette);
    m_rows->addSpacing(4);
    m_rows->addWidget(divider);
    m_rows->addSpacing(4);

    // A layout of its own, so folder rows touch while the rest keeps the 4 px spacing.
    auto* folderRows = new QVBoxLayout;
    folderRows->setSpacing(0);
    for (const auto& [number, depth] : folderOptions()) {
        const auto folder = m_viewModel.folderLookup().value(number);
        if (!folder)
            continue;
        auto* row = new MoveSheetRow(MoveSheetRow::Glyph::folder,
                                     folderDisplayColor(folder->colorHex(), m_theme.primaryText()), folder->name(),
                                     QString(), depth * 20, m_theme, list, folder->iconName());
        row->setObjectName(QStringLiteral("folderRow-%1").arg(number));
        // A plain copy, since lambdas could not capture structured bindings before C++20.
        const qint64 target = number;
        connect(row, &QAbstractButton::clicked, this, [this, target] { moveSelection(target); });
        folderRows->addWidget(row);
    }
    m_rows->addLayout(folderRows);
    // Taken from the same state as the rows, so the next change is compared with what is on
    // screen.
    m_rowSignature = rowSignature();
    // Keeps a short list at the top of the 340 px area.
    m_rows->addStretch(1);
    scroll->setWidget(list);
    // setWidget() turns the fill on; the sheet's own background shows through.
    list->setAutoFillBackground(false);
    outer->addWidget(scroll);
    update();
}

void FolderMoveSheet::moveSelection(std::optional<qint64> folderID)
{
    m_viewModel.moveCards(m_request.cardIDs, folderID, false);
    if (m_dismiss)
        m_dismiss();
}

// Hides QWidget::close(), which is not virtual: a call through a QWidget pointer does not come
// here. The dismiss callback must leave the sheet alive until it returns, since the view model is
// used after it.
void FolderMoveSheet::close()
{
    if (m_dismiss)
        m_dismiss();
    m_viewModel.setFolderMoveRequest(std::nullopt);
}

void FolderMoveSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FolderMoveSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 12 px outside the card are left unpainted here, so the translucent widget shows what is
    // behind it; the extra 0.5 px centres the 1 px border on pixels.
    const QRectF card = QRectF(rect()).adjusted(12.5, 12.5, -12.5, -12.5);
    painter.setPen(QPen(m_theme.sheetBorder(), 1));
    painter.setBrush(m_theme.sheetBackground());
    painter.drawRoundedRect(card, 16, 16);
}

} // namespace quorvane
