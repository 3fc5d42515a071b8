/*
 * Draws one folder row and turns mouse, drag and menu input into host callbacks or view model
 * calls. A left press is only remembered; the move or release after it decides between dragging,
 * folding and selecting. A drag marks its folder in the view model, and a drop reads that mark
 * before it looks at the mime data. The drag and the context menu run nested event loops, so both
 * tell the host they are busy before and after, and afterwards they use only local copies.
 */
#include "views/explorer/FolderTreeRow.h"

#include "media/color/ColorHex.h"
#include "platform/time/Scheduler.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/explorer/ExplorerCardSelectionPayload.h"
#include "viewmodels/explorer/ExplorerFolderDragPayload.h"
#include "views/capture/ColorChipGrid.h"
#include "views/chrome/SymbolIcons.h"
#include "views/explorer/FolderGlyph.h"
#include "views/explorer/FolderIconGrid.h"
#include "views/menus/MenuPresenter.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMouseEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidgetAction>

namespace quorvane {

namespace {

QFont folderRowFont(double px, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(qRound(px));
    font.setWeight(weight);
    return font;
}

bool carriesExternalItems(const QMimeData* mime)
{
    return mime->hasUrls() || mime->hasImage() || mime->hasText();
}

} // namespace

// The QWidget base is built before the members, so the palette can already supply the first theme.
// setTheme replaces it later.
FolderTreeRow::FolderTreeRow(QuorvaneViewModel& viewModel, Scheduler& scheduler, FolderDisplayFolder item,
                             bool isCollapsed, bool isSelected, int cardCount, Actions actions, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_scheduler(scheduler), m_item(std::move(item)),
      m_isCollapsed(isCollapsed), m_isSelected(isSelected), m_cardCount(cardCount), m_actions(std::move(actions)),
      m_theme(SidePanelTheme::fromPalette(palette()))
{
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAcceptDrops(true);
    setObjectName(QStringLiteral("folderRow-%1").arg(folderID()));
}

qint64 FolderTreeRow::folderID() const
{
    return m_item.folder->numericID();
}

void FolderTreeRow::setTheme(const SidePanelTheme& theme)
{
    m_theme = theme;
    update();
}

// At depth 2 the box starts at 8 + 36 = 44 and ends at 56, which is also what excludedLeadingWidth
// gives for that depth (36 + 20). Change the two together, or double clicks stop matching the
// drawn chevron.
QRectF FolderTreeRow::chevronRect() const
{
    return QRectF(8 + m_item.depth * 18.0, (height() - 12) / 2.0, 12, 12);
}

void FolderTreeRow::setSelected(bool selected)
{
    if (selected == m_isSelected)
        return;
    m_isSelected = selected;
    update();
}

void FolderTreeRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    // A drop target outranks the selection: the accent fill stays when both are set, and the
    // neutral fill replaces it only for a row that is merely selected.
    if (m_isDropTargeted || m_isSelected) {
        QColor fill = SidePanelTheme::accent();
        fill.setAlphaF(0.2f);
        if (!m_isDropTargeted)
            fill = m_theme.dark ? QColor(255, 255, 255, 31) : QColor(0, 0, 0, 15);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 10, 10);
    }
    const QColor tertiary = m_theme.dark ? QColor(255, 255, 255, 115) : QColor(0, 0, 0, 102);
    const QRectF chevron = chevronRect();
    if (m_item.hasChildren) {
        QPen pen(tertiary, 1.5);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        const QPointF c = chevron.center();
        QPainterPath path;
        // The points are offsets from the centre of the box. A collapsed row's chevron points
        // right, an open one's points down.
        if (m_isCollapsed) {
            path.moveTo(c + QPointF(-1.5, -3.5));
            path.lineTo(c + QPointF(2.0, 0));
            path.lineTo(c + QPointF(-1.5, 3.5));
        } else {
            path.moveTo(c + QPointF(-3.5, -1.5));
            path.lineTo(c + QPointF(0, 2.0));
            path.lineTo(c + QPointF(3.5, -1.5));
        }
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    // At depth 0 the chevron ends at 20, so the icon runs from 29 to 45 and the name starts at 29
    // + 18 + 8 - 1 = 54. Each further level shifts all of them by 18.
    const QRectF icon(chevron.right() + 8 + 1, (height() - 13) / 2.0, 16, 13);
    const QColor tint = folderDisplayColor(m_item.folder->colorHex(), m_theme.primaryText());
    paintFolderSymbol(painter, icon, m_item.folder->iconName(), tint);

    const QString count = QString::number(m_cardCount);
    painter.setFont(folderRowFont(11, QFont::DemiBold));
    const int countWidth = painter.fontMetrics().horizontalAdvance(count);
    // The count is measured first and takes just the width of its digits, 10 from the right edge.
    // The name gets what is left.
    const QRectF countBox(width() - 10 - countWidth, 0, countWidth, height());
    painter.setPen(tertiary);
    painter.drawText(countBox, Qt::AlignVCenter | Qt::AlignRight, count);

    painter.setFont(folderRowFont(13, QFont::Medium));
    painter.setPen(m_theme.dark ? QColor(255, 255, 255, 235) : QColor(0, 0, 0, 230));
    const double nameLeft = icon.left() + 18 + 8 - 1;
    // In a very narrow row the count can lie left of the name's start; the lower bound of zero
    // keeps the width from going negative.
    const QRectF nameBox(nameLeft, 0, qMax(0.0, countBox.left() - 8 - nameLeft), height());
    painter.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(m_item.folder->name(), Qt::ElideRight, int(nameBox.width())));
}

void FolderTreeRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Nothing is selected or folded on the press, because it may still become a drag.
    m_pressed = true;
    m_pressPosition = event->position().toPoint();
}

void FolderTreeRow::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton))
        return;
    // The distance is the sum of both axes: 6 across and 5 down count as 11 against the platform's
    // threshold.
    if ((event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before the drag loop starts, so that a release arriving later is ignored and a drag
    // does not also select the folder.
    m_pressed = false;
    startDrag();
}

void FolderTreeRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    // The hit area is larger than the drawn chevron. At depth 0 it spans 4 to 24 across and the
    // full row height of 24. A hit folds without selecting; a row without children has no such
    // area and selects instead.
    if (m_item.hasChildren && chevronRect().adjusted(-4, -6, 4, 6).contains(event->position())) {
        if (m_actions.toggleCollapse)
            m_actions.toggleCollapse();
        return;
    }
    if (m_actions.select)
        m_actions.select();
}

void FolderTreeRow::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The first click already selected; the second folds, except on the
    // chevron, which folds on its own.
    if (event->button() == Qt::LeftButton && m_item.hasChildren && event->position().x() > excludedLeadingWidth()
        && m_actions.toggleCollapse) {
        // m_pressed stays false on this path, so the release that ends the double click does not
        // select again.
        m_actions.toggleCollapse();
        return;
    }
    // Everything else counts as an ordinary press, which lets the second of two quick chevron
    // clicks fold on its release.
    mousePressEvent(event);
}

// The number also travels as plain text, so this data passes carriesExternalItems as well. The
// caller owns the result.
std::unique_ptr<QMimeData> FolderTreeRow::folderDragMimeData(qint64 folderID)
{
    auto mime = std::make_unique<QMimeData>();
    mime->setData(ExplorerFolderDragPayload::contentType, ExplorerFolderDragPayload(folderID).encoded());
    mime->setText(QString::number(folderID));
    return mime;
}

// The timed callback captures the number and a guarded pointer but not the row, which may be gone
// after 30 seconds. It compares the mark with its own number so that it leaves the mark of another
// folder's drag alone.
void FolderTreeRow::beginFolderDrag()
{
    const qint64 number = folderID();
    m_viewModel.setDraggingFolderID(number);
    QPointer<QuorvaneViewModel> viewModel(&m_viewModel);
    m_scheduler.scheduleOnce(dragExpirySeconds, [viewModel, number] {
        if (viewModel && viewModel->draggingFolderID() == number)
            viewModel->setDraggingFolderID(std::nullopt);
    });
}

void FolderTreeRow::startDrag()
{
    const qint64 number = folderID();
    QPointer<QuorvaneViewModel> viewModel(&m_viewModel);
    beginFolderDrag();
    // Passing the row as the source is what makes event->source() non-null in dropEvent when the
    // drop lands in this process.
    auto* drag = new QDrag(this);
    // QDrag takes ownership of the mime data, hence the release().
    drag->setMimeData(folderDragMimeData(number).release());
    // A transparent pixel stands in for the drag picture, so none is seen following the pointer.
    QPixmap invisible(1, 1);
    invisible.fill(Qt::transparent);
    drag->setPixmap(invisible);
    // Copied before exec(), since members may not be touched once the loop has returned. The
    // number and the guarded view model above are locals for the same reason.
    const auto busy = m_actions.busy;
    if (busy)
        busy(true);
    drag->exec(Qt::MoveAction);
    if (busy)
        busy(false);
    // A drop that was taken has already cleared the mark. This covers a cancelled or refused drag,
    // and the comparison spares a mark that now names another folder.
    if (viewModel && viewModel->draggingFolderID() == number)
        viewModel->setDraggingFolderID(std::nullopt);
}

// Files a dragged folder inside this one. A mark in the view model decides alone; the payload is
// read only when there is no mark, for instance after the expiry cleared it.
bool FolderTreeRow::handleFolderDrop(const QMimeData* mime, bool fromThisProcess)
{
    const qint64 number = folderID();
    if (const auto dragging = m_viewModel.draggingFolderID()) {
        // A folder cannot go into itself. The drop is refused here and the mark is left for the
        // end of the drag to clear.
        if (*dragging == number)
            return false;
        // The number was copied out above, so the mark can go before the move, which may rebuild
        // the rows.
        m_viewModel.setDraggingFolderID(std::nullopt);
        m_viewModel.moveFolder(*dragging, number, FolderDropPlacement::into);
        return true;
    }
    // Another process's folder numbers name folders of another board.
    if (!fromThisProcess || !mime || !mime->hasFormat(ExplorerFolderDragPayload::contentType))
        return false;
    const auto payload = ExplorerFolderDragPayload::decode(mime->data(ExplorerFolderDragPayload::contentType));
    // A payload that cannot be decoded, or that names this very folder, moves nothing but still
    // counts as taken, so the card handlers do not see it.
    if (payload.ok() && payload.value().folderID() != number) {
        m_viewModel.setDraggingFolderID(std::nullopt);
        m_viewModel.moveFolder(payload.value().folderID(), number, FolderDropPlacement::into);
    }
    return true;
}

// The cards come from the view model, not from the mime data, which only has to carry a fitting
// format. The whole selection moves; the dragged card is used only when nothing is selected.
bool FolderTreeRow::handleInternalSidebarCardDrop(const QMimeData* mime)
{
    const auto dragging = m_viewModel.draggingCardID();
    if (!dragging || !mime)
        return false;
    if (!mime->hasFormat(ExplorerCardSelectionPayload::contentType) && !carriesExternalItems(mime))
        return false;
    QSet<QUuid> cards = m_viewModel.selectedCardIDs();
    if (cards.isEmpty())
        cards.insert(*dragging);
    m_viewModel.moveCards(cards, folderID(), true);
    m_viewModel.setDraggingCardID(std::nullopt);
    return true;
}

// Takes the cards from the payload itself. handleDrop gets here with a card payload only when no
// dragged card is marked in the view model. An unreadable payload is taken without moving
// anything.
bool FolderTreeRow::handleCardDrop(const QMimeData* mime, bool fromThisProcess)
{
    if (!fromThisProcess || !mime || !mime->hasFormat(ExplorerCardSelectionPayload::contentType))
        return false;
    const auto cards = ExplorerCardSelectionPayload::decodedCardIDs(mime->data(ExplorerCardSelectionPayload::contentType));
    if (cards)
        m_viewModel.moveCards(*cards, folderID(), true);
    return true;
}

// The order matters, as the first handler to return true ends the chain. A folder drag also
// carries text, which the second handler would accept if a card were marked as dragged, so folders
// are tried first.
bool FolderTreeRow::handleDrop(const QMimeData* mime, bool fromThisProcess)
{
    return handleFolderDrop(mime, fromThisProcess) || handleInternalSidebarCardDrop(mime)
           || handleCardDrop(mime, fromThisProcess);
}

// Only the formats are checked here. Where the drag comes from is settled on the drop, so a row
// can light up and still refuse it.
void FolderTreeRow::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* mime = event->mimeData();
    if (!mime->hasFormat(ExplorerFolderDragPayload::contentType)
        && !mime->hasFormat(ExplorerCardSelectionPayload::contentType) && !carriesExternalItems(mime)) {
        event->ignore();
        return;
    }
    m_isDropTargeted = true;
    update();
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void FolderTreeRow::dragLeaveEvent(QDragLeaveEvent*)
{
    m_isDropTargeted = false;
    update();
}

void FolderTreeRow::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event after a drop, so the highlight has to be taken down here.
    m_isDropTargeted = false;
    update();
    // The row may be rebuilt by the move; nothing of it is used afterwards.
    if (handleDrop(event->mimeData(), event->source() != nullptr)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// Selects the folder first, so the host shows what the menu acts on. The actions capture the
// number, a guarded view model and copied callbacks, never the row, so they still work if it is
// rebuilt. The caller owns the menu.
std::unique_ptr<QMenu> FolderTreeRow::buildContextMenu()
{
    if (m_actions.select)
        m_actions.select();
    auto menu = std::make_unique<EntryMenu>();
    const qint64 number = folderID();
    QPointer<QuorvaneViewModel> viewModel(&m_viewModel);
    const QColor ink = menu->palette().color(QPalette::Text);
    // Without a valid colour the symbol is drawn in the menu's own text colour.
    const auto symbol = [ink](const char* name, const QColor& color = {}) {
        return SymbolIcons::icon(QString::fromLatin1(name), color.isValid() ? color : ink, 16);
    };

    menu->addAction(symbol("pencil"), QStringLiteral("Rename"), [viewModel, number] {
        if (viewModel)
            viewModel->presentRenameFolderDialog(number);
    });

    QMenu* colors = menu->addMenu(symbol("paintpalette"), QStringLiteral("Change Color"));
    colors->setObjectName(QStringLiteral("colorMenu"));
    const QString current = m_item.folder->colorHex();
    // The clear chip picks no colour: the folder keeps the one it has.
    ColorChipGrid::addToMenu(*colors, groupColorHexes(),
                             current.isEmpty() ? std::nullopt : std::optional<QString>(current),
                             [viewModel, number](const std::optional<QString>& hex) {
                                 if (viewModel && hex)
                                     viewModel->updateFolderColor(number, *hex);
                             });

    QMenu* icons = menu->addMenu(symbol("folder.badge.gearshape"), QStringLiteral("Change Icon"));
    icons->setObjectName(QStringLiteral("iconMenu"));
    const QString currentIcon = m_item.folder->iconName();
    FolderIconGridView::addToMenu(
        *icons, FolderIconGridView::offeredSymbols(),
        currentIcon.isEmpty() ? std::nullopt : std::optional<QString>(currentIcon),
        [viewModel, number](const QString& symbol) {
            if (viewModel)
                viewModel->updateFolderIcon(number, symbol);
        },
        m_theme.dark);

    menu->addSeparator();
    // The images are collected when the menu is built, and the action presents exactly this list.
    // An empty list or a missing callback disables the item.
    const std::vector<QUuid> images = m_viewModel.presentationImageCardIDs(number);
    QAction* present = menu->addAction(symbol("play.rectangle.on.rectangle"), QStringLiteral("Presentation Mode"));
    present->setEnabled(!images.empty() && m_actions.present);
    QObject::connect(present, &QAction::triggered, menu.get(), [present = m_actions.present, images] {
        if (present)
            present(images);
    });
    menu->addSeparator();

    QAction* deleteAction = menu->addAction(symbol("trash", EntryMenu::destructiveColor()), QStringLiteral("Delete"));
    deleteAction->setProperty("destructive", true);
    // Nothing is deleted here; the host gets the request and decides how to go on.
    QObject::connect(deleteAction, &QAction::triggered, menu.get(), [request = m_actions.requestDelete] {
        if (request)
            request();
    });
    return menu;
}

void FolderTreeRow::contextMenuEvent(QContextMenuEvent* event)
{
    // Busy is raised before the menu is built, because building it already calls select, and a
    // host that rebuilds its rows then could destroy this one. The callback is copied so that it
    // can be called after the loop.
    const auto busy = m_actions.busy;
    if (busy)
        busy(true);
    auto menu = buildContextMenu();
    menu->exec(event->globalPos());
    if (busy)
        busy(false);
}

} // namespace quorvane
