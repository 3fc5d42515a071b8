#pragma once

#include "windows/ManagedWindow.h"
#include "viewmodels/PerWindowPreviewState.h"

#include <QPointer>

#include <functional>

class QVBoxLayout;

namespace quorvane {

// A top-level panel of ours that hosts one content widget, with a quiet
// placeholder until real content is given.
class PanelWindow : public ManagedWindow {
    Q_OBJECT
public:
    // Qt::Tool panels; `focusable` false: the panel never takes the focus
    // (it still receives clicks) and is shown without activation.
    PanelWindow(bool focusable, QWidget* parent = nullptr);

    // Takes ownership; the previous content is deleted. nullptr: a placeholder
    // showing `placeholderText`.
    void setContent(QWidget* content, const QString& placeholderText = {});
    QWidget* content() const { return m_content; }

private:
    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_content;
};

// The shared preview window and each card's own window. Editing keys go to
// the text editor in it; Escape does nothing at the window level; a close
// request is handed to the owner, which decides (and closes it itself).
class PreviewPanelWindow : public PanelWindow {
    Q_OBJECT
public:
    explicit PreviewPanelWindow(QWidget* parent = nullptr);

    void setPreviewState(PerWindowPreviewState* state) { m_state = state; }
    PerWindowPreviewState* previewState() const { return m_state; }

    // Closes for real, without asking the owner again.
    void closeNow();
    // The editor that takes editing keys when the focus is not in one.
    void setTextEditorResolver(std::function<QWidget*()> resolver) { m_resolveEditor = std::move(resolver); }
    // With a compositor the rounded panel and its fade are seen through.
    // Without one, transparent pixels show black and opacity does nothing:
    // the window is then opaque on a dark backdrop and cut to the panel's
    // rounded shape.
    void setSeeThrough(bool seeThrough);
    bool isSeeThrough() const { return m_seeThrough; }

signals:
    void closeRequested();
    // Ctrl+E without Shift, outside a text editor.
    void toggleEditModeRequested();
    // I (Shift allowed) while not editing.
    void toggleInfoRequested();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateOpaqueShape();
    bool handleEditingShortcut(QKeyEvent* event);
    QWidget* textEditor() const;

    QPointer<PerWindowPreviewState> m_state;
    std::function<QWidget*()> m_resolveEditor;
    bool m_closing = false;
    bool m_seeThrough = true;
};

// The "Move to Folder" panel: focusable, above everything; Escape runs the
// cancel action once.
class FolderMovePanelWindow : public PanelWindow {
    Q_OBJECT
public:
    explicit FolderMovePanelWindow(QWidget* parent = nullptr);
    void setOnCancel(std::function<void()> onCancel) { m_onCancel = std::move(onCancel); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> m_onCancel;
};

// The sidebar search panel: focusable, activated when shown; Escape keeps
// what was typed and hides it.
class SidebarSearchPanelWindow : public PanelWindow {
    Q_OBJECT
public:
    explicit SidebarSearchPanelWindow(QWidget* parent = nullptr);
    void setOnEscape(std::function<void()> onEscape) { m_onEscape = std::move(onEscape); }
    // With a compositor the window is clear around the panel's rounded frame;
    // without one it is cut to that frame. Before the first show.
    void setSeeThrough(bool seeThrough);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateShape();

    std::function<void()> m_onEscape;
    bool m_seeThrough = false;
};

// The settings window: an ordinary window with its own taskbar entry, not a
// tool panel. Escape closes it as its close button does, unless a control
// inside took the key (a shortcut field that is recording).
class SettingsWindow : public PanelWindow {
    Q_OBJECT
public:
    explicit SettingsWindow(QWidget* parent = nullptr);
    // The view draws the rounded face; with a compositor the corners
    // outside it show what lies beneath.
    void setVisible(bool visible) override;
    // A compositor came or went: the native window is made again, clear or
    // opaque to match (Qt fixes that when it makes one).
    void followCompositor();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool wantsClear() const;
};

// The full-screen presentation: arrows step, Escape closes once.
class PresentationPanelWindow : public PanelWindow {
    Q_OBJECT
public:
    explicit PresentationPanelWindow(QWidget* parent = nullptr);
    void setOnEscape(std::function<void()> onEscape) { m_onEscape = std::move(onEscape); }
    void setNavigation(std::function<void()> next, std::function<void()> previous);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> m_onEscape;
    std::function<void()> m_next;
    std::function<void()> m_previous;
    bool m_escaped = false;
};

} // namespace quorvane
