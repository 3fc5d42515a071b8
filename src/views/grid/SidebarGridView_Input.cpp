#include "views/grid/SidebarGridView.h"

#include "media/thumbnails/ThumbnailCache.h"
#include "models/QorCard.h"
#include "platform/files/AppPaths.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "views/bridges/FadedOut.h"
#include "views/cards/CardPlaceholders.h"
#include "views/grid/CardDragExport.h"
#include "views/grid/CardViewEnvironment.h"
#include "views/grid/SidebarCardCell.h"
#include "views/players/MediaBackendWarmUp.h"
#include "views/players/VideoCardPlayer.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextEdit>
#include <QWheelEvent>

#include <cmath>

namespace quorvane {

void SidebarGridView::setHovered(std::optional<QUuid> id)
{
    if (m_hovered == id)
        return;
    const auto previous = m_hovered;
    m_hovered = id;
    if (m_videoPlayer)
        m_videoPlayer->setHovered(id && *id == m_videoPlayer->property("cardID").value<QUuid>());
    // The play button of an animated image or a video follows the pointer with a short fade.
    const double t = now();
    if (previous) {
        if (auto fade = m_hoverButtonFades.find(*previous); fade != m_hoverButtonFades.end())
            fade->setTarget(0.0, t);
        repaintCard(*previous);
    }
    if (id) {
        const auto cell = m_cells.value(*id);
        const int index = indexOf(*id);
        const bool isVideo = index >= 0 && m_displayCards[size_t(index)]->type() == CardType::video;
        // The media backend takes seconds to build in a new session: begun
        // now, a play press finds it ready sooner.
        if (isVideo)
            MediaBackendWarmUp::start();
        if (isVideo || (cell && cell->loader->snapshot().isAnimatedImage)) {
            auto fade = m_hoverButtonFades.find(*id);
            if (fade == m_hoverButtonFades.end())
                fade = m_hoverButtonFades.insert(*id, EasedValue(0.0, hoverFadeSeconds));
            fade->setTarget(1.0, t);
        }
        repaintCard(*id);
    }
    if (!m_hoverButtonFades.isEmpty())
        startMotion();
}

void SidebarGridView::hoverAt(QPoint position)
{
    const int index = indexAtViewport(position);
    if (index >= 0 && !m_displayCards[size_t(index)]->isPlaceholder() && !m_environment.isAnyWindowResizing())
        setHovered(m_displayCards[size_t(index)]->id());
    else
        setHovered(std::nullopt);
}

void SidebarGridView::hoverAtPointer()
{
    // The tiles moved under a pointer that stayed: no motion event will
    // tell which one it is over now.
    if (!viewport()->underMouse() || (m_press && (QApplication::mouseButtons() & Qt::LeftButton)))
        return;
    const QPoint position = viewport()->mapFromGlobal(QCursor::pos());
    if (viewport()->rect().contains(position))
        hoverAt(position);
    else
        setHovered(std::nullopt);
}

void SidebarGridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Two quick presses on a video's play button are two presses (play, then
    // pause), not one lost in a double click.
    const int index = indexAtViewport(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index >= 0 && !m_displayCards[size_t(index)]->isPlaceholder()
        && m_displayCards[size_t(index)]->type() == CardType::video && !m_environment.isAnyWindowResizing()
        && videoButtonRect(m_layout.rect(index).translated(-QPointF(scrollOffset()))).contains(event->position())) {
        mousePressEvent(event);
        return;
    }
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void SidebarGridView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        const int index = indexAtViewport(event->position().toPoint());
        if (index >= 0 && !m_displayCards[size_t(index)]->isPlaceholder()) {
            m_rightPress = RightPress{event->position(), false};
            event->accept();
            return;
        }
        m_rightPress.reset();
    }
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const int index = indexAtViewport(event->position().toPoint());
    // The background behind the cards moves a floating window; a docked one
    // stays glued to its edge.
    if (index < 0 && m_environment.sidebarMode() == CardViewEnvironment::Mode::floating
        && !m_environment.isCanvasMode()) {
        m_press.reset();
        m_windowDrag.press(viewport(), event);
        event->accept();
        return;
    }
    Press press;
    press.position = event->position();
    press.modifiers = QApplication::keyboardModifiers();
    if (index >= 0 && !m_displayCards[size_t(index)]->isPlaceholder()) {
        const CardPtr& card = m_displayCards[size_t(index)];
        press.cardID = card->id();
        SidebarCardCell::Input hit;
        hit.card = card.get();
        hit.isHovered = true;
        hit.showDeleteButton = isShowDeleteAllowed();
        hit.showsSkeleton = m_environment.isAnyWindowResizing();
        const QRectF tile = m_layout.rect(index).translated(-QPointF(scrollOffset()));
        const auto close = SidebarCardCell::deleteButtonRect(tile, hit);
        const auto link = SidebarCardCell::linkButtonRect(tile, hit);
        press.onDeleteButton = close && close->contains(event->position());
        press.onVideoButton = card->type() == CardType::video && !hit.showsSkeleton
            && videoButtonRect(tile).contains(event->position());
        press.onLinkButton = link && link->contains(event->position());
        press.onGifButton = showsGifButton(card) && gifButtonRect(tile).contains(event->position());
    }
    m_press = press;
    event->accept();
}

void SidebarGridView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_windowDrag.move(viewport(), event))
        return;
    const QPoint position = event->position().toPoint();
    if (m_rightPress && (event->buttons() & Qt::RightButton)) {
        const QPointF delta = event->position() - m_rightPress->position;
        if (std::hypot(delta.x(), delta.y()) > rightDragThreshold)
            m_rightPress->dragged = true;
        return;
    }
    if (!m_press || !(event->buttons() & Qt::LeftButton)) {
        hoverAt(position);
        return;
    }
    if (m_press->dragStarted || !m_press->cardID)
        return;
    const QPointF delta = event->position() - m_press->position;
    // Strictly beyond 5 points; only presses on a card ever drag.
    if (std::hypot(delta.x(), delta.y()) <= dragThreshold)
        return;
    m_press->dragStarted = true;
    // Ctrl must be held in the event that passes the threshold.
    startDrag(*m_press, position, event->modifiers());
}

void SidebarGridView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton && m_rightPress) {
        const RightPress press = *m_rightPress;
        m_rightPress.reset();
        event->accept();
        if (press.dragged)
            return;
        // The menu belongs to the card under the press.
        const int index = indexAtViewport(press.position.toPoint());
        if (index < 0 || m_displayCards[size_t(index)]->isPlaceholder())
            return;
        if (std::unique_ptr<QMenu> menu = buildContextMenu(m_displayCards[size_t(index)]))
            menu->exec(event->globalPosition().toPoint());
        return;
    }
    if (event->button() == Qt::LeftButton && m_windowDrag.release(viewport())) {
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton || !m_press) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    const Press press = *m_press;
    m_press.reset();
    if (press.dragStarted || !press.cardID)
        return;
    const int index = indexOf(*press.cardID);
    if (index < 0)
        return; // the card left the list while the button was down
    // A release where the press was is the same click, even when the layout moved under the
    // pointer meanwhile (cards arriving, a panel closing); a release elsewhere is no click.
    const bool stayed = (event->position() - press.position).manhattanLength() < QApplication::startDragDistance();
    if (!stayed && indexAtViewport(event->position().toPoint()) != index)
        return;
    const CardPtr card = m_displayCards[size_t(index)];
    if (press.onDeleteButton) {
        handleDelete(card);
        return;
    }
    if (press.onVideoButton) {
        playVideoInCell(card);
        return;
    }
    if (press.onGifButton) {
        toggleGifInCell(card);
        return;
    }
    if (press.onLinkButton) {
        if (const auto url = card->capturedPageURL())
            QDesktopServices::openUrl(*url);
        return;
    }
    applyOutcome(m_selection.tap(card->id(), press.modifiers, displayOrder(), m_environment.previewedCardID()));
}

void SidebarGridView::leaveEvent(QEvent* event)
{
    setHovered(std::nullopt);
    QAbstractScrollArea::leaveEvent(event);
}

void SidebarGridView::contextMenuEvent(QContextMenuEvent* event)
{
    const int index = indexAtViewport(event->pos());
    if (index < 0 || m_displayCards[size_t(index)]->isPlaceholder()) {
        // Beside the cards: the window's own menu answers.
        event->ignore();
        return;
    }
    // The right button over a card opens its menu at the release, and only
    // when it did not drag; this copy comes with the press. The Menu key
    // opens it at once.
    if (event->reason() == QContextMenuEvent::Mouse) {
        event->accept();
        return;
    }
    std::unique_ptr<QMenu> menu = buildContextMenu(m_displayCards[size_t(index)]);
    if (menu)
        menu->exec(event->globalPos());
}

bool SidebarGridView::keyActsOnGrid(const QObject* watched) const
{
    // Keys reach the grid only inside its own window, and never while any
    // text input has the focus: a Backspace in a rename or search field must
    // not trash cards.
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if (!widget || widget->window() != window())
        return false;
    // A collapsed dock keeps the keys it had, but the person no longer sees
    // the cards: a Delete there would trash them unseen.
    if (isFadedOut(window()))
        return false;
    const QWidget* focus = QApplication::focusWidget();
    if (focus
        && (focus->testAttribute(Qt::WA_InputMethodEnabled) || qobject_cast<const QLineEdit*>(focus)
            || qobject_cast<const QAbstractSpinBox*>(focus) || qobject_cast<const QTextEdit*>(focus)
            || qobject_cast<const QPlainTextEdit*>(focus)))
        return false;
    return !m_environment.isPreviewTextInputActive() && !m_board.isPreviewEditable();
}

bool SidebarGridView::isSelectAllKey(const QKeyEvent* event) const
{
    // The canvas answers Ctrl+A itself in canvas mode.
    if (m_environment.isCanvasMode() || !isVisible())
        return false;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // By key position too, so non-Latin layouts select all as well.
    const bool isA = event->key() == Qt::Key_A || event->nativeScanCode() == 38;
    return mods == Qt::ControlModifier && isA;
}

void SidebarGridView::selectAll()
{
    std::vector<QUuid> shown;
    shown.reserve(m_displayCards.size());
    for (const CardPtr& card : m_displayCards) {
        if (!card->isPlaceholder())
            shown.push_back(card->id());
    }
    applyOutcome(m_selection.selectAll(shown));
}

bool SidebarGridView::handleKey(QKeyEvent* event)
{
    if (isSelectAllKey(event)) {
        selectAll();
        return true;
    }
    if (m_selection.selected().isEmpty())
        return false;
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        handleDelete(nullptr);
        return true;
    }
    // Ctrl+C by key position too, so non-Latin layouts copy as well.
    const bool isC = event->key() == Qt::Key_C || event->nativeScanCode() == 54;
    // Shift+Ctrl+C toggles canvas mode; it is not a copy.
    if ((event->modifiers() & Qt::ControlModifier) && !(event->modifiers() & Qt::ShiftModifier) && isC) {
        handleCopy();
        return true;
    }
    return false;
}

bool SidebarGridView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!keyActsOnGrid(watched))
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // Claim the key so that no menu shortcut takes it first.
            const bool ours = isSelectAllKey(key)
                || (!m_selection.selected().isEmpty()
                && (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete
                    || ((key->modifiers() & Qt::ControlModifier) && !(key->modifiers() & Qt::ShiftModifier)
                        && key->key() == Qt::Key_C)));
            if (ours)
                event->accept();
            return false;
        }
        return handleKey(key);
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void SidebarGridView::startDrag(const Press& press, QPoint, Qt::KeyboardModifiers modifiers)
{
    const int index = indexOf(*press.cardID);
    if (index < 0)
        return;
    const CardPtr card = m_displayCards[size_t(index)];
    if (modifiers & Qt::ControlModifier) {
        runCmdDrag(card);
        return;
    }
    // A selection of several shown cards drags together when the press was on one of them.
    CardList selectedShown;
    for (const CardPtr& shown : m_displayCards) {
        if (m_selection.contains(shown->id()))
            selectedShown.push_back(shown);
    }
    if (selectedShown.size() > 1 && m_selection.contains(card->id())) {
        QSet<QUuid> ids;
        for (const CardPtr& shown : selectedShown)
            ids.insert(shown->id());
        runCardDrag(selectedShown, ids, selectedShown.front());
        return;
    }
    const QSet<QUuid> ids = m_selection.draggedCardIDs(card->id());
    runCardDrag({card}, ids, card);
}

QString SidebarGridView::dragExportRoot() const
{
    if (!m_dragExportRoot.isEmpty())
        return m_dragExportRoot;
    const auto root = AppPaths::privateTempFolder();
    return root.ok() ? root.value() : QString();
}

void SidebarGridView::runCardDrag(const CardList& cards, const QSet<QUuid>& ids, const CardPtr& first)
{
    // Files are written only if another application asks for them.
    const QString root = dragExportRoot();
    std::unique_ptr<QMimeData> data
        = CardDragExport::makeMimeData(cards, ids, root.isEmpty() ? std::nullopt : std::optional<QString>(root));
    if (!data)
        return;
    m_board.setSelectedCardIDs(ids);
    m_board.setDraggingCardID(first->id());
    m_isDragging = true;
    const QPixmap image = dragImage(first);
    const QPointer<QMimeData> carried(data.get());
    m_lastDropInApp = false;
    const Qt::DropAction action = m_dragRunner(std::move(data), image, Qt::CopyAction);
    m_isDragging = false;
    const auto* exported = qobject_cast<const CardDragExport::CardDragMimeData*>(carried.data());
    if (const auto folder = exported ? exported->exportFolder() : std::nullopt)
        dropDragFolder(*folder, action == Qt::IgnoreAction);
    // The drag is over when exec returns: clear the mark now, and let a card
    // list that changed meanwhile through.
    if (m_board.draggingCardID() == first->id())
        m_board.setDraggingCardID(std::nullopt);
    if (m_cardListPending) {
        applyCardList();
        relayout();
    }
}

void SidebarGridView::dropDragFolder(const QString& folder, bool nobodyTookIt)
{
    // Nobody took the drop: the files were never of use.
    if (nobodyTookIt) {
        QDir(folder).removeRecursively();
        return;
    }
    // Another application copies from the files after the drop, for as long
    // as it takes: they stay, until the next start.
    if (!m_lastDropInApp)
        return;
    // A drop of our own may still be importing them: they go at quit.
    static QStringList readInApp;
    if (readInApp.isEmpty())
        connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] {
            for (const QString& path : std::as_const(readInApp))
                QDir(path).removeRecursively();
            readInApp.clear();
        });
    readInApp << folder;
}

void SidebarGridView::runCmdDrag(const CardPtr& card)
{
    m_board.setDraggingCardID(card->id());
    m_isDragging = true;
    m_dragRunner(CardDragExport::makeCmdDragMimeData(card->id()), dragImage(card), Qt::CopyAction | Qt::MoveAction);
    m_isDragging = false;
    m_board.setDraggingCardID(std::nullopt);
    // The end point alone decides: outside the main window the card gets
    // its own window, also when nobody accepted the drop.
    const QPoint end = QCursor::pos();
    const std::optional<QRect> frame = m_environment.mainWindowFrame();
    if (!frame || !frame->contains(end))
        m_environment.openOrMovePerCardWindow(card, end);
    if (m_cardListPending) {
        applyCardList();
        relayout();
    }
}

QPixmap SidebarGridView::dragImage(const CardPtr& card) const
{
    QImage image;
    if (const auto cell = m_cells.value(card->id()))
        image = cell->loader->image();
    if (card->type() == CardType::palette) {
        image = QImage(180, 180, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        CardPlaceholders::paintPaletteSwatch(painter, QRectF(8, 8, 164, 164), card->paletteColors(), Qt::white);
    }
    if (image.isNull())
        return {};
    const QSizeF frame = CardDragExport::cmdDragFrame(QSizeF(image.size()));
    const double dpr = devicePixelRatioF();
    QPixmap pixmap = QPixmap::fromImage(
        image.scaled((frame * dpr).toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

} // namespace quorvane
