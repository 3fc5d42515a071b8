#pragma once

#include "app/BoardCommands.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QWidget;

namespace quorvane {

class NotificationCenter;
class QorCard;
class QuorvaneViewModel;
class ShellWindows;
class ShortcutManager;
class StoreUndoManager;

// The one keyboard path of the application: an event filter on the
// application that decides at ShortcutOverride, for the focus object only,
// whether a key belongs to text input (it passes), the open canvas menu, the
// crop, the canvas or preview commands, the board commands or the preview
// navigation, and then the in-app shortcut table. A key it takes has its
// override accepted (so no menu action fires too) and its key press eaten;
// the action runs once, at the key press. Every other key goes on unchanged.
class KeyRouter final : public QObject {
    Q_OBJECT

public:
    // A key as the rules see it: the virtual key code (ANSI positions) and
    // the four modifier bits.
    struct Key {
        int code = -1;
        quint32 flags = 0;
    };

    KeyRouter(QuorvaneViewModel& board, ShellWindows& windows, NotificationCenter& notifications,
              StoreUndoManager& undo, ShortcutManager& shortcuts, BoardCommands commands, QObject* parent = nullptr);
    ~KeyRouter() override;

    // The main window's rules run only while its root view is shown; the
    // shortcut table always runs.
    void setMainRulesEnabled(bool enabled) { m_mainRulesEnabled = enabled; }
    bool mainRulesEnabled() const { return m_mainRulesEnabled; }

    // Installs (or removes) the filter on the application.
    void install();
    void uninstall();

    // The decision for one key: an action to run when the key is taken,
    // none when it passes. `window` is the top-level window of the focus
    // object; `focusTakesText` whether that object takes text input.
    std::optional<std::function<void()>> route(const Key& key, const QWidget* window, bool focusTakesText);

    static Key keyFor(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<std::function<void()>> mainRules(const Key& key, const QWidget* window);
    std::optional<std::function<void()>> canvasMenuRule(const Key& key);
    std::optional<std::function<void()>> canvasShortcuts(const Key& key);
    std::optional<std::function<void()>> previewShortcuts(const Key& key, const QWidget* window);
    std::optional<std::function<void()>> closePreviewRule(const Key& key, const QWidget* window);
    void navigatePreviewSelection(int step);
    void navigatePreviewSelectionToBoundary(bool isStart);
    bool isTextInput(bool focusTakesText) const;

    QuorvaneViewModel& m_board;
    ShellWindows& m_windows;
    NotificationCenter& m_notifications;
    StoreUndoManager& m_undo;
    ShortcutManager& m_shortcuts;
    BoardCommands m_actions;
    bool m_mainRulesEnabled = false;
    bool m_installed = false;
    // Taken at ShortcutOverride, run at the key press that follows.
    struct Pending {
        QPointer<QObject> target;
        int qtKey = 0;
        std::function<void()> action;
    };
    std::optional<Pending> m_pending;
};

} // namespace quorvane
