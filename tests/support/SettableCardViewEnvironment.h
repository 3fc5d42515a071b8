/*
 * Plays the window layer for card views: getters return plain stored values, setters store new
 * ones and emit changed(), and commands are passed to callbacks the test installs. A command
 * without a callback does nothing. Nothing flows back by itself, so showPreview() does not alter
 * previewedCardID() unless the callback calls the setter.
 */
#pragma once

#include "views/grid/CardViewEnvironment.h"

namespace quorvane {

// An environment whose values are set from outside and whose commands call
// the functions given: the window layer as a test or benchmark sets it up.
class SettableCardViewEnvironment final : public CardViewEnvironment {
public:
    using CardViewEnvironment::CardViewEnvironment;

    Anchor currentAnchor() const override { return m_anchor; }
    Mode sidebarMode() const override { return m_mode; }
    bool isResizing() const override { return m_resizing; }
    bool isResizingNotchTray() const override { return m_resizingNotchTray; }
    bool isMainWindowResizing() const override { return m_mainWindowResizing; }
    bool isCanvasMode() const override { return m_canvasMode; }
    bool isPreviewTextInputActive() const override { return m_previewTextInput; }
    std::optional<double> mainWindowScale() const override { return m_scale; }
    std::optional<QRect> mainWindowFrame() const override { return m_frame; }
    std::optional<QUuid> previewedCardID() const override { return m_previewed; }

    // Both values are stored before the one signal, so a listener never sees the new mode with the
    // old anchor. The signal is sent even when nothing differs.
    void setDocking(Mode mode, Anchor anchor)
    {
        m_mode = mode;
        m_anchor = anchor;
        emit changed();
    }
    // Sets all three flags together: one left out of mind is overwritten too, so pass its current
    // value to keep it.
    void setResizing(bool resizing, bool notchTray, bool mainWindow)
    {
        m_resizing = resizing;
        m_resizingNotchTray = notchTray;
        m_mainWindowResizing = mainWindow;
        emit changed();
    }
    void setCanvasMode(bool value)
    {
        m_canvasMode = value;
        emit changed();
    }
    void setPreviewTextInputActive(bool value)
    {
        m_previewTextInput = value;
        emit changed();
    }
    // Silent, unlike the other setters: a view sees the new id only when it next asks for it.
    void setPreviewedCardID(std::optional<QUuid> id) { m_previewed = id; }
    // Passing nullopt for either value takes it away again, which is also the state before the
    // first call.
    void setMainWindow(std::optional<double> scale, std::optional<QRect> frame)
    {
        m_scale = scale;
        m_frame = frame;
        emit changed();
    }

    // Check for an installed function happens at each call, so these may be set, replaced or
    // emptied at any time between commands.
    std::function<void(const CardPtr&, bool, bool)> onShowPreview;
    std::function<void()> onClosePreview;
    std::function<void(const CardPtr&, QPoint)> onOpenOrMovePerCardWindow;
    std::function<void(const std::vector<QUuid>&, std::optional<QUuid>)> onPresentPresentation;

    void showPreview(const CardPtr& card, bool opensInEditMode, bool recordsRecentAccess) override
    {
        if (onShowPreview)
            onShowPreview(card, opensInEditMode, recordsRecentAccess);
    }
    void closePreview() override
    {
        if (onClosePreview)
            onClosePreview();
    }
    void openOrMovePerCardWindow(const CardPtr& card, QPoint globalPoint) override
    {
        if (onOpenOrMovePerCardWindow)
            onOpenOrMovePerCardWindow(card, globalPoint);
    }
    void presentPresentation(const std::vector<QUuid>& cardIDs, std::optional<QUuid> initialCardID) override
    {
        if (onPresentPresentation)
            onPresentPresentation(cardIDs, initialCardID);
    }

private:
    Anchor m_anchor = Anchor::top;
    Mode m_mode = Mode::floating;
    bool m_resizing = false;
    bool m_resizingNotchTray = false;
    bool m_mainWindowResizing = false;
    bool m_canvasMode = false;
    bool m_previewTextInput = false;
    std::optional<double> m_scale;
    std::optional<QRect> m_frame;
    std::optional<QUuid> m_previewed;
};

} // namespace quorvane
