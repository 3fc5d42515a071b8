#include "app/KeyRouter.h"

#include "app/ShellWindows.h"
#include "app/ShortcutManager.h"
#include "app/SidebarGrid.h"
#include "models/QorCard.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/store/StoreUndoManager.h"
#include "platform/x11/KeyCodes.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/actions/CardActions.h"
#include "viewmodels/canvas/CanvasState.h"
#include "views/bridges/FadedOut.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace quorvane {

namespace {

// Virtual key codes (ANSI positions).
namespace VK {
constexpr int S = 1, D = 2, H = 4, G = 5, Z = 6, C = 8, V = 9, B = 11, W = 13, R = 15, Y = 16;
constexpr int One = 18, Two = 19, Three = 20, Four = 21;
constexpr int P = 35, Return = 36, L = 37, J = 38, N = 45, M = 46;
constexpr int Delete = 51, Escape = 53, KeypadEnter = 76;
constexpr int Home = 115, PageUp = 116, ForwardDelete = 117, End = 119, PageDown = 121;
constexpr int Left = 123, Right = 124, Down = 125, Up = 126;
} // namespace VK

constexpr quint32 kShift = KeyCodes::shiftFlag;
constexpr quint32 kControl = KeyCodes::controlFlag;
constexpr quint32 kOption = KeyCodes::optionFlag;
constexpr quint32 kCommand = KeyCodes::commandFlag;

bool exactly(const KeyRouter::Key& key, quint32 flags)
{
    return (key.flags & KeyCodes::modifierMask) == flags;
}

bool held(const KeyRouter::Key& key, quint32 flags)
{
    return (key.flags & flags) == flags;
}

using Decision = std::optional<std::function<void()>>;

Decision consume(std::function<void()> action = [] {})
{
    return Decision(std::move(action));
}

bool isReturn(int code)
{
    return code == VK::Return || code == VK::KeypadEnter;
}

std::shared_ptr<QorCard> findCard(const std::vector<std::shared_ptr<QorCard>>& cards, const QUuid& id)
{
    for (const auto& card : cards)
        if (card->id() == id)
            return card;
    return nullptr;
}

// An open menu, or a dialog, has the keys before every window behind it:
// the router stands back while one is up. A menu gets its keys from Qt
// while the override still goes to the focus object of the window behind.
bool menuOrDialogHasTheKeys(const QObject* focus)
{
    if (QApplication::activePopupWidget())
        return true;
    const auto* widget = qobject_cast<const QWidget*>(focus);
    const QWidget* window = widget ? widget->window() : nullptr;
    if (qobject_cast<const QDialog*>(window))
        return true;
    const QWidget* modal = QApplication::activeModalWidget();
    return modal && modal != window;
}

// Whether the focus object takes text: line and text edits, spin boxes,
// web editors all answer the input-method query.
bool focusTakesText(QObject* focus)
{
    if (!focus)
        return false;
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(focus, &query);
    return query.value(Qt::ImEnabled).toBool();
}

// A key press that would put its text into an editor although Super is held.
bool typesWithSuper(const QKeyEvent& event)
{
    if (!event.modifiers().testFlag(Qt::MetaModifier))
        return false;
    const QString text = event.text();
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

} // namespace

KeyRouter::KeyRouter(QuorvaneViewModel& board, ShellWindows& windows, NotificationCenter& notifications,
                     StoreUndoManager& undo, ShortcutManager& shortcuts, BoardCommands commands, QObject* parent)
    : QObject(parent),
      m_board(board),
      m_windows(windows),
      m_notifications(notifications),
      m_undo(undo),
      m_shortcuts(shortcuts),
      m_actions(std::move(commands))
{
}

KeyRouter::~KeyRouter()
{
    uninstall();
}

void KeyRouter::install()
{
    if (m_installed || !qApp)
        return;
    qApp->installEventFilter(this);
    m_installed = true;
}

void KeyRouter::uninstall()
{
    if (!m_installed)
        return;
    if (qApp)
        qApp->removeEventFilter(this);
    m_installed = false;
}

KeyRouter::Key KeyRouter::keyFor(const QKeyEvent& event)
{
    Key key;
    key.flags = KeyCodes::flagsForQtModifiers(event.modifiers()) & KeyCodes::modifierMask;
    // Positional, as the stored codes are; synthesized events (and the
    // offscreen platform) carry no scan code and fall back to the Qt key.
    std::optional<int> code;
    if (event.nativeScanCode() != 0)
        code = KeyCodes::virtualKeyForXKeycode(int(event.nativeScanCode()));
    if (!code)
        code = KeyCodes::virtualKeyForQtKey(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
    key.code = code.value_or(-1);
    return key;
}

bool KeyRouter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return false;
    // Application filters hear an event once per object it passes through;
    // only the focus object's copy counts.
    QObject* focus = QGuiApplication::focusObject();
    if (watched != focus)
        return false;
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyPress && m_pending && m_pending->target == watched && m_pending->qtKey == keyEvent->key()) {
        const std::function<void()> action = std::move(m_pending->action);
        m_pending.reset();
        action();
        return true;
    }
    m_pending.reset();
    // Super is this platform's Control: a key with it held is a command or
    // nothing, never text, also where no command answers it.
    if (type == QEvent::KeyPress && typesWithSuper(*keyEvent) && focusTakesText(watched))
        return true;
    if (menuOrDialogHasTheKeys(watched))
        return false;
    const QWidget* window = nullptr;
    if (auto* widget = qobject_cast<QWidget*>(watched))
        window = widget->window();
    auto decision = route(keyFor(*keyEvent), window, focusTakesText(watched));
    if (!decision)
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Taken: no menu action may fire for it; the press comes next.
        event->accept();
        m_pending = Pending{watched, keyEvent->key(), std::move(*decision)};
        return true;
    }
    (*decision)();
    return true;
}

bool KeyRouter::isTextInput(bool focusTakesTextInput) const
{
    return m_windows.isPreviewTextInputActive() || focusTakesTextInput || m_board.canvasState().isCommentEditing()
        || m_board.isPreviewEditable();
}

std::optional<std::function<void()>> KeyRouter::route(const Key& key, const QWidget* window, bool focusTakesTextInput)
{
    if (key.code < 0)
        return std::nullopt;
    if (m_mainRulesEnabled) {
        if (isTextInput(focusTakesTextInput)) {
            // Ctrl+W is no editing key: it closes the preview the text is in.
            if (!m_windows.isCanvasMode())
                return closePreviewRule(key, window);
            return std::nullopt;
        }
        if (auto decided = mainRules(key, window))
            return decided;
    }
    // The in-app shortcut table stands back while text is typed or the canvas shows.
    if (m_board.canvasState().isCommentEditing() || m_windows.isCanvasMode() || m_windows.isPreviewTextInputActive()
        || focusTakesTextInput)
        return std::nullopt;
    if (!m_shortcuts.contains(quint16(key.code), key.flags))
        return std::nullopt;
    ShortcutManager* shortcuts = &m_shortcuts;
    return consume([shortcuts, key] { shortcuts->perform(quint16(key.code), key.flags); });
}

std::optional<std::function<void()>> KeyRouter::mainRules(const Key& key, const QWidget* window)
{
    CanvasState& canvas = m_board.canvasState();
    const bool canvasMode = m_windows.isCanvasMode();
    QuorvaneViewModel* board = &m_board;
    ShellWindows* windows = &m_windows;
    NotificationCenter* center = &m_notifications;

    // 2. An open canvas keyboard menu takes every key.
    if (canvas.activeMenuType())
        return canvasMenuRule(key);

    // 3. Return confirms a crop.
    if (m_board.croppingCardID() && isReturn(key.code))
        return consume([board] {
            board->setCroppingCardID(std::nullopt);
            board->saveChanges();
        });

    // 4. Canvas or preview commands.
    if (auto decided = canvasMode ? canvasShortcuts(key) : previewShortcuts(key, window))
        return decided;

    // 5. Paste.
    if (key.code == VK::V && held(key, kCommand)) {
        if (canvasMode)
            return consume([center] { center->post(NotificationNames::pasteCommandTriggered); });
        return consume(m_actions.pasteFromClipboard ? m_actions.pasteFromClipboard : std::function<void()>([] {}));
    }
    // 6. Dock collapse.
    if (key.code == VK::B && exactly(key, kCommand))
        return consume([windows, canvasMode] {
            if (!canvasMode)
                windows->toggleDockCollapse();
        });
    // 7, 8. Save As and Save.
    if (key.code == VK::S && exactly(key, kShift | kCommand))
        return consume(m_actions.saveAsData ? m_actions.saveAsData : std::function<void()>([] {}));
    if (key.code == VK::S && exactly(key, kCommand))
        return consume(m_actions.saveData ? m_actions.saveData : std::function<void()>([] {}));
    // 9. Dock or floating.
    if (key.code == VK::D && exactly(key, kCommand))
        return consume([windows, canvasMode] {
            if (!canvasMode)
                windows->setSidebarMode(windows->sidebarMode() == SidebarMode::Dock ? SidebarMode::Floating
                                                                                    : SidebarMode::Dock);
        });
    // 10. The annotation editor keeps its delete keys.
    if (m_board.isAnnotating() && (key.code == VK::Delete || key.code == VK::ForwardDelete))
        return std::nullopt;
    // 11. Dock edge.
    if (!canvasMode && m_windows.sidebarMode() == SidebarMode::Dock && held(key, kCommand)) {
        std::optional<WindowAnchor> anchor;
        switch (key.code) {
        case VK::One: anchor = WindowAnchor::Top; break;
        case VK::Two: anchor = WindowAnchor::Left; break;
        case VK::Three: anchor = WindowAnchor::Right; break;
        case VK::Four: anchor = WindowAnchor::Bottom; break;
        default: break;
        }
        if (anchor)
            return consume([windows, anchor] { windows->setAnchor(*anchor); });
    }
    // A collapsed dock keeps the keys, but nobody sees its cards: nothing
    // below copies them or changes the board out of sight.
    if (isFadedOut(window))
        return std::nullopt;
    // 12. Copy the selected card. Shift+Ctrl+C is the canvas mode key of the
    // menus, so it is left to them.
    if (key.code == VK::C && held(key, kCommand) && !held(key, kShift) && !canvasMode && m_board.selectedCardID()) {
        if (auto card = findCard(m_board.sidebarCards(), *m_board.selectedCardID())) {
            auto copy = m_actions.copyCard;
            return consume([copy, card] {
                if (copy)
                    copy(card);
            });
        }
    }
    // 13. Undo and redo. A preview that is annotating undoes its shapes,
    // whichever kind of preview it is; the board's history stays out of it.
    // The shapes of the window with the keys alone: another annotating
    // preview of the same board keeps its own. The shared preview goes with
    // the sidebar: keys in any other window of ours undo its shapes only.
    const bool annotatingHere = m_windows.isAnnotatingPreview(window);
    const bool inPreview = annotatingHere || m_windows.isPreviewWindow(window) || m_windows.perCardWindowCard(window);
    const void* shapesOf = inPreview ? static_cast<const void*>(window)
                                     : static_cast<const void*>(m_windows.sharedPreviewWindow());
    if (key.code == VK::Z && held(key, kCommand)) {
        const bool shift = held(key, kShift);
        if (m_windows.isPreviewVisible() || annotatingHere)
            return consume([center, shift, shapesOf] {
                center->post(shift ? NotificationNames::redoAnnotation : NotificationNames::undoAnnotation, shapesOf);
            });
        StoreUndoManager* undo = &m_undo;
        if (!canvasMode)
            return consume([undo, shift] { shift ? undo->redo() : undo->undo(); });
        return consume([board, shift] { shift ? board->canvasHistory().redo() : board->canvasHistory().undo(); });
    }
    // 14. Redo.
    if (key.code == VK::Y && held(key, kCommand)) {
        if (annotatingHere)
            return consume([center, shapesOf] { center->post(NotificationNames::redoAnnotation, shapesOf); });
        StoreUndoManager* undo = &m_undo;
        if (!canvasMode)
            return consume([undo] { undo->redo(); });
        return consume([board] { board->canvasHistory().redo(); });
    }
    // 15. Stepping through previewed cards.
    if (!canvasMode && m_windows.isPreviewVisible()) {
        switch (key.code) {
        case VK::Down:
        case VK::Right:
        case VK::PageDown:
            return consume([this] { navigatePreviewSelection(+1); });
        case VK::Up:
        case VK::Left:
        case VK::PageUp:
            return consume([this] { navigatePreviewSelection(-1); });
        case VK::Home:
            return consume([this] { navigatePreviewSelectionToBoundary(true); });
        case VK::End:
            return consume([this] { navigatePreviewSelectionToBoundary(false); });
        default:
            break;
        }
    }
    return std::nullopt;
}

std::optional<std::function<void()>> KeyRouter::canvasMenuRule(const Key& key)
{
    CanvasState* canvas = &m_board.canvasState();
    switch (key.code) {
    case VK::Up:
        return consume([canvas] {
            const int count = int(canvas->menuOptions().size());
            if (count == 0)
                return;
            const int index = canvas->menuSelectionIndex() - 1;
            canvas->setMenuSelectionIndex(index < 0 ? count - 1 : index);
        });
    case VK::Down:
        return consume([canvas] {
            const int count = int(canvas->menuOptions().size());
            if (count == 0)
                return;
            const int index = canvas->menuSelectionIndex() + 1;
            canvas->setMenuSelectionIndex(index >= count ? 0 : index);
        });
    case VK::Return:
    case VK::KeypadEnter:
        return consume([canvas] {
            const int index = canvas->menuSelectionIndex();
            if (index < 0 || index >= int(canvas->menuOptions().size()))
                return;
            // A copy: the action may replace the options it lives in.
            const std::function<void()> action = canvas->menuOptions()[size_t(index)].action;
            if (action)
                action();
            canvas->setActiveMenuType(std::nullopt);
        });
    case VK::Escape:
        return consume([canvas] { canvas->setActiveMenuType(std::nullopt); });
    default:
        return consume();
    }
}

std::optional<std::function<void()>> KeyRouter::canvasShortcuts(const Key& key)
{
    if (m_board.canvasState().isCanvasLocked())
        return std::nullopt;
    NotificationCenter* center = &m_notifications;
    const auto post = [center](const QString& name) { return consume([center, name] { center->post(name); }); };
    const bool shift = held(key, kShift);
    switch (key.code) {
    case VK::G:
        if (held(key, kCommand | kOption))
            return post(NotificationNames::ungroupSelectedCards);
        if (held(key, kControl) && !shift)
            return post(NotificationNames::toggleGrayscale);
        if (held(key, kCommand) && !shift)
            return post(NotificationNames::groupSelectedCards);
        break;
    case VK::H:
        if (held(key, kCommand))
            return post(NotificationNames::flipSelectedHorizontal);
        break;
    case VK::J:
        if (held(key, kCommand))
            return post(NotificationNames::flipSelectedVertical);
        break;
    case VK::M:
        if (held(key, kCommand))
            return post(NotificationNames::addCommentCard);
        break;
    case VK::L:
        if (held(key, kCommand) && !shift)
            return post(NotificationNames::lockSelectedCardsOrCanvas);
        if (held(key, kCommand | kShift))
            return post(NotificationNames::showAlignMenu);
        break;
    case VK::P:
        if (held(key, kCommand))
            return post(NotificationNames::cropSelectedImage);
        break;
    case VK::N:
        if (held(key, kCommand | kShift))
            return post(NotificationNames::showNormalizeMenu);
        break;
    case VK::R:
        if (held(key, kCommand | kShift))
            return post(NotificationNames::showArrangeMenu);
        break;
    default:
        break;
    }
    return std::nullopt;
}

std::optional<std::function<void()>> KeyRouter::closePreviewRule(const Key& key, const QWidget* window)
{
    // Ctrl+W closes the preview that has the keys, as its window manager's close
    // does: the window's owner asks about edits first. Also while annotating,
    // and for a capture being edited, whose card is on no board yet.
    if (key.code == VK::W && held(key, kCommand) && window
        && (m_windows.perCardWindowCard(window) || m_windows.isPreviewWindow(window))) {
        QPointer<QWidget> preview = const_cast<QWidget*>(window);
        return consume([preview] {
            if (preview)
                preview->close();
        });
    }
    return std::nullopt;
}

std::optional<std::function<void()>> KeyRouter::previewShortcuts(const Key& key, const QWidget* window)
{
    if (auto close = closePreviewRule(key, window))
        return close;
    std::optional<QUuid> target;
    if (auto perCard = m_windows.perCardWindowCard(window)) {
        target = perCard;
    } else if (window && m_windows.isPreviewWindow(window)) {
        target = m_windows.currentPreviewCardID();
    } else {
        if (!m_windows.isPreviewVisible() && !m_board.selectedCardID())
            return std::nullopt;
        target = m_windows.currentPreviewCardID();
        if (!target)
            target = m_board.selectedCardID();
    }
    if (!target)
        return std::nullopt;
    auto card = findCard(m_board.sidebarCards(), *target);
    if (!card || m_board.isAnnotating())
        return std::nullopt;
    QuorvaneViewModel* board = &m_board;
    const QuorvaneViewModel::CardList cards{card};
    // Control+G alone: with Shift it is the ghost-mode hot key, which must not reach the card
    // when that hot key is switched off.
    if (key.code == VK::G && held(key, kControl) && !held(key, kShift))
        return consume([board, cards] { CardActions::toggleGrayscale(cards, *board, true); });
    if (key.code == VK::J && held(key, kCommand))
        return consume([board, cards] { CardActions::toggleFlip(cards, *board, CardActions::FlipOption::vertical, true); });
    if (key.code == VK::H && held(key, kCommand))
        return consume(
            [board, cards] { CardActions::toggleFlip(cards, *board, CardActions::FlipOption::horizontal, true); });
    return std::nullopt;
}

void KeyRouter::navigatePreviewSelection(int step)
{
    const auto eligible = sidebarCardList(m_board.sidebarCards());
    if (eligible.empty())
        return;
    std::optional<QUuid> current = m_windows.currentPreviewCardID();
    if (!current)
        current = m_board.selectedCardID();
    if (!current)
        return;
    const auto it = std::find_if(eligible.begin(), eligible.end(), [&](const auto& card) { return card->id() == *current; });
    if (it == eligible.end())
        return;
    const auto position = (it - eligible.begin()) + step;
    if (position < 0 || position >= qsizetype(eligible.size()))
        return;
    const auto& card = eligible[size_t(position)];
    m_board.setSelectedCardID(card->id());
    m_windows.showPreview(card, false, true);
}

void KeyRouter::navigatePreviewSelectionToBoundary(bool isStart)
{
    const auto eligible = sidebarCardList(m_board.sidebarCards());
    if (eligible.empty())
        return;
    const auto card = isStart ? eligible.front() : eligible.back();
    m_board.setSelectedCardID(card->id());
    m_windows.showPreview(card, false, true);
    m_notifications.postObject(NotificationNames::scrollSidebarToCard, card->id());
}

} // namespace quorvane
