/*
 * Hosts one content widget per top-level window and settles, for each kind of window, which keys
 * and close requests end here and which go on to the base class. The base panel owns the layout
 * and swaps the content, while the derived windows set their own flags, translucency and shape.
 * Several of them report user input through signals or stored callbacks, leaving the outcome to
 * their owner. Translucency belongs to the native window, so it has to be chosen before that
 * window is made. Where masks stand in for it, the resize handlers cut them again.
 */
#include "windows/PanelWindows.h"

#include "platform/x11/WindowSystem.h"
#include "views/chrome/PanelFrame.h"
#include "views/panels/SidebarSearchPanel.h"
#include "views/preview/PreviewPanel.h"
#include "viewmodels/PerWindowPreviewState.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QTextEdit>
#include <QVBoxLayout>

namespace quorvane {

PanelWindow::PanelWindow(bool focusable, QWidget* parent) : ManagedWindow(Qt::Tool, parent)
{
    if (!focusable)
        setWindowFlag(Qt::WindowDoesNotAcceptFocus, true);
    // Applies to focusable panels too; a derived window that should activate when shown turns it
    // off again in its constructor.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Keeps the content's minimum size from being forced on the window, so its geometry stays
    // whatever the caller sets.
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
}

void PanelWindow::setContent(QWidget* content, const QString& placeholderText)
{
    // The old widget is deleted at once, not through deleteLater, so the caller must not be
    // running inside one of its handlers. Content destroyed elsewhere reads as null here, and
    // passing the current content again keeps it.
    if (m_content && m_content != content)
        delete m_content;
    if (!content) {
        auto* label = new QLabel(placeholderText, this);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setObjectName(QStringLiteral("panelPlaceholder"));
        label->setStyleSheet(QStringLiteral("QLabel#panelPlaceholder { background: rgba(0, 0, 0, 209);"
                                            " color: #b8bbc2; font-size: 14px; padding: 12px; }"));
        content = label;
    }
    m_content = content;
    content->setParent(this);
    m_layout->addWidget(content);
    // Moving a widget to a new parent hides it, so it must be shown explicitly.
    content->show();
}

// ---- Preview -----------------------------------------------------------------

PreviewPanelWindow::PreviewPanelWindow(QWidget* parent) : PanelWindow(true, parent)
{
    setAttribute(Qt::WA_TranslucentBackground, true);
}

void PreviewPanelWindow::setSeeThrough(bool seeThrough)
{
    m_seeThrough = seeThrough;
    setAttribute(Qt::WA_TranslucentBackground, seeThrough);
    if (seeThrough) {
        setAutoFillBackground(false);
        // Drops the rounded cut left from an opaque spell, which would otherwise keep clipping the
        // window.
        clearMask();
        return;
    }
    // The panel draws its dark fill over this backdrop, as a compositor
    // would over a dark desktop. Translucency left "no system background"
    // behind: without the backdrop painted first, every repaint blends the
    // panel's fill over the last frame and leaves its ghost.
    setAttribute(Qt::WA_NoSystemBackground, false);
    QPalette backdrop = palette();
    backdrop.setColor(QPalette::Window, QColor::fromRgb(PreviewPanel::opaqueBackdrop));
    setPalette(backdrop);
    setAutoFillBackground(true);
    updateOpaqueShape();
}

void PreviewPanelWindow::updateOpaqueShape()
{
    // An empty rect leaves the mask alone; the next resize cuts it. Needs m_seeThrough to be up to
    // date before the call.
    if (!m_seeThrough && !rect().isEmpty())
        setMask(PanelFrame::region(rect(), PreviewPanel::cornerRadius));
}

void PreviewPanelWindow::resizeEvent(QResizeEvent* event)
{
    PanelWindow::resizeEvent(event);
    // A mask does not grow with its window: one cut at 400 pixels wide would hide everything
    // beyond that after widening to 600.
    updateOpaqueShape();
}

void PreviewPanelWindow::closeNow()
{
    // Set before close(), which delivers the close event synchronously. It is not cleared
    // afterwards, so later closes of this window are accepted too.
    m_closing = true;
    close();
}

namespace {

// Returns the widget only if it is itself one of the three editor types or derives from one; null
// or any other widget gives null.
QWidget* textEditorIn(QWidget* focus)
{
    if (qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QLineEdit*>(focus))
        return focus;
    return nullptr;
}

} // namespace

QWidget* PreviewPanelWindow::textEditor() const
{
    if (QWidget* editor = textEditorIn(focusWidget()))
        return editor;
    // The resolver's answer passes the same type check, so it may return null or a widget that is
    // no editor. A null result means "not editing" to the key handlers.
    return m_resolveEditor ? textEditorIn(m_resolveEditor()) : nullptr;
}

// Runs the action itself and returns true when the key is used up. False leaves the key to normal
// handling: no editor, no Ctrl, or a key outside the list.
bool PreviewPanelWindow::handleEditingShortcut(QKeyEvent* key)
{
    QWidget* editor = textEditor();
    const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    if (!editor || !(key->modifiers() & Qt::ControlModifier))
        return false;
    auto* plain = qobject_cast<QPlainTextEdit*>(editor);
    auto* rich = qobject_cast<QTextEdit*>(editor);
    auto* line = qobject_cast<QLineEdit*>(editor);
    // The three editor classes share no base with these slots, so the generic action is
    // instantiated for each type and run on the one cast that succeeded.
    auto run = [&](auto action) {
        if (plain)
            action(plain);
        else if (rich)
            action(rich);
        else if (line)
            action(line);
    };
    switch (key->key()) {
    case Qt::Key_A:
        run([](auto* e) { e->selectAll(); });
        return true;
    case Qt::Key_Z:
        // Ctrl+Shift+Z is the platform's redo, not a second undo.
        if (mods & Qt::ShiftModifier)
            run([](auto* e) { e->redo(); });
        else
            run([](auto* e) { e->undo(); });
        return true;
    case Qt::Key_Y:
        run([](auto* e) { e->redo(); });
        return true;
    case Qt::Key_X:
        run([](auto* e) { e->cut(); });
        return true;
    case Qt::Key_C:
        run([](auto* e) { e->copy(); });
        return true;
    case Qt::Key_V:
        run([](auto* e) { e->paste(); });
        return true;
    default:
        return false;
    }
}

bool PreviewPanelWindow::event(QEvent* event)
{
    // Qt sends this event before it looks for a matching shortcut; accepting it keeps the key from
    // triggering one, such as a Ctrl+C bound elsewhere.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (handleEditingShortcut(key)) {
            key->accept();
            return true;
        }
    }
    return PanelWindow::event(event);
}

void PreviewPanelWindow::keyPressEvent(QKeyEvent* event)
{
    const bool editing = textEditor() != nullptr;
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (!editing && event->key() == Qt::Key_E && (mods & Qt::ControlModifier) && !(mods & Qt::ShiftModifier)) {
        emit toggleEditModeRequested();
        return;
    }
    const bool stateEditable = m_state && m_state->isEditable();
    if (!editing && !stateEditable && event->key() == Qt::Key_I &&
        !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        emit toggleInfoRequested();
        return;
    }
    // Escape neither closes the preview nor beeps.
    if (event->key() == Qt::Key_Escape)
        return;
    PanelWindow::keyPressEvent(event);
}

void PreviewPanelWindow::closeEvent(QCloseEvent* event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    // Alt+F4 and the window manager's close: the owner asks about edits and
    // closes the window itself.
    event->ignore();
    // The event is already ignored at this point. A slot that calls closeNow() re-enters this
    // handler and takes the accepting branch above.
    emit closeRequested();
}

// ---- Move to Folder ----------------------------------------------------------

FolderMovePanelWindow::FolderMovePanelWindow(QWidget* parent) : PanelWindow(true, parent)
{
    setWindowTitle(tr("Move to Folder"));
}

// The callback is moved into a local before it runs, so it outlives the panel it may delete, and a
// second Escape finds the member empty and does nothing.
void FolderMovePanelWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // The action closes (and deletes) this panel: nothing here after it.
        if (auto cancel = std::exchange(m_onCancel, {}))
            cancel();
        return;
    }
    PanelWindow::keyPressEvent(event);
}

// ---- Search ------------------------------------------------------------------

SidebarSearchPanelWindow::SidebarSearchPanelWindow(QWidget* parent) : PanelWindow(true, parent)
{
    setWindowTitle(tr("Search"));
}

void SidebarSearchPanelWindow::setSeeThrough(bool seeThrough)
{
    m_seeThrough = seeThrough;
    setAttribute(Qt::WA_TranslucentBackground, seeThrough);
    updateShape();
}

void SidebarSearchPanelWindow::updateShape()
{
    // Clearing also undoes a cut made while the window was opaque.
    if (m_seeThrough || rect().isEmpty())
        clearMask();
    else
        setMask(PanelFrame::region(rect(), SidebarSearchPanel::cornerRadius));
}

void SidebarSearchPanelWindow::resizeEvent(QResizeEvent* event)
{
    PanelWindow::resizeEvent(event);
    updateShape();
}

void SidebarSearchPanelWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // The callback is kept after use, so every Escape runs it, each time the panel is shown
        // again.
        if (m_onEscape)
            m_onEscape();
        return;
    }
    PanelWindow::keyPressEvent(event);
}

// ---- Settings ----------------------------------------------------------------

SettingsWindow::SettingsWindow(QWidget* parent) : PanelWindow(true, parent)
{
    // Replaces the whole flag set, Qt::Tool included, so the frameless hint has to be given here
    // again.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    setWindowTitle(tr("Settings"));
}

bool SettingsWindow::wantsClear() const
{
    // With no window system set the answer is opaque, so setWindowSystem() has to come before the
    // first show for a clear window.
    return windowSystem() && windowSystem()->hasCompositor();
}

void SettingsWindow::setVisible(bool visible)
{
    // Translucency is fixed when Qt makes the native window. Without a
    // compositor the window stays opaque and whole: its corners carry the
    // resize grips, which a cut shape would take away.
    if (visible && !isVisible() && testAttribute(Qt::WA_TranslucentBackground) != wantsClear()) {
        // Must precede the native window's creation in the base call below. If the window was made
        // opaque and a compositor has since appeared, the attribute turns true, the old native
        // window goes and a clear one replaces it.
        setAttribute(Qt::WA_TranslucentBackground, wantsClear());
        // One made for the other state is dropped; showing makes it anew.
        if (windowHandle())
            destroy();
    }
    PanelWindow::setVisible(visible);
}

void SettingsWindow::followCompositor()
{
    // A hidden window needs nothing now, because setVisible() compares again at the next show.
    if (testAttribute(Qt::WA_TranslucentBackground) == wantsClear() || !isVisible())
        return;
    // Read before hiding, which gives up the active state. The hide itself is needed because
    // setVisible() switches translucency only on the way from hidden to shown.
    const QRect frame = geometry();
    const bool active = isActiveWindow();
    hide();
    setVisible(true);
    setGeometry(frame);
    if (active)
        activateWindow();
}

void SettingsWindow::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Ctrl+W closes whichever of our windows has the keys, this one too.
    const bool closeKey = event->key() == Qt::Key_W && mods == Qt::ControlModifier;
    // Modifiers are compared exactly: Ctrl+Shift+W leaves Control and Shift set, matches neither
    // case and goes to the base class.
    if ((event->key() == Qt::Key_Escape && mods == Qt::NoModifier) || closeKey) {
        close();
        return;
    }
    PanelWindow::keyPressEvent(event);
}

// ---- Presentation ------------------------------------------------------------

PresentationPanelWindow::PresentationPanelWindow(QWidget* parent) : PanelWindow(true, parent)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
}

// Either callback may be empty; its arrow key is then swallowed without effect.
void PresentationPanelWindow::setNavigation(std::function<void()> next, std::function<void()> previous)
{
    m_next = std::move(next);
    m_previous = std::move(previous);
}

void PresentationPanelWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Right:
        if (m_next)
            m_next();
        return;
    case Qt::Key_Left:
        if (m_previous)
            m_previous();
        return;
    case Qt::Key_Escape:
        // Two event paths may deliver the same Escape: close once.
        if (!m_escaped && m_onEscape) {
            // Set before the callback, so an Escape arriving while it runs is ignored as well.
            // Nothing resets it, so one window object reports Escape once; without a callback it
            // stays false, and one installed later still gets its Escape.
            m_escaped = true;
            m_onEscape();
        }
        return;
    default:
        PanelWindow::keyPressEvent(event);
    }
}

} // namespace quorvane
