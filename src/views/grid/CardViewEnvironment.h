#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvane {

class QorCard;

// What card views need of the windows: where the sidebar is docked, whether a
// window is being resized, the main window's scale and frame, canvas mode,
// text input in previews, and the preview, per-card window and presentation
// commands. The window layer implements it; tests use a recording double.
class CardViewEnvironment : public QObject {
    Q_OBJECT
public:
    enum class Anchor { top, bottom, left, right };
    enum class Mode { floating, dock };
    using CardPtr = std::shared_ptr<QorCard>;

    using QObject::QObject;

    virtual Anchor currentAnchor() const = 0;
    virtual Mode sidebarMode() const = 0;
    virtual bool isResizing() const = 0;
    virtual bool isResizingNotchTray() const = 0;
    virtual bool isMainWindowResizing() const = 0;
    virtual bool isCanvasMode() const = 0;
    virtual bool isPreviewTextInputActive() const = 0;
    // Backing scale of the main window's screen; none without a main window.
    virtual std::optional<double> mainWindowScale() const = 0;
    // Frame of the main window in global coordinates; none without one.
    virtual std::optional<QRect> mainWindowFrame() const = 0;

    virtual void showPreview(const CardPtr& card, bool opensInEditMode, bool recordsRecentAccess) = 0;
    virtual void closePreview() = 0;
    virtual void openOrMovePerCardWindow(const CardPtr& card, QPoint globalPoint) = 0;
    virtual void presentPresentation(const std::vector<QUuid>& cardIDs, std::optional<QUuid> initialCardID) = 0;

    // Lanes run as rows only when docked to the top or bottom edge.
    bool lanesAreRows() const
    {
        return sidebarMode() == Mode::dock && (currentAnchor() == Anchor::top || currentAnchor() == Anchor::bottom);
    }
    // Cells draw placeholders and no load starts while any resize runs.
    bool isAnyWindowResizing() const { return isResizing() || isResizingNotchTray() || isMainWindowResizing(); }

signals:
    // Any of the values above changed.
    void changed();
};

// An environment whose values are set from outside and whose commands call
// the functions given: the adapter a window layer fills in.
class SettableCardViewEnvironment final : public CardViewEnvironment {
    Q_OBJECT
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

    void setDocking(Mode mode, Anchor anchor);
    void setResizing(bool resizing, bool notchTray, bool mainWindow);
    void setCanvasMode(bool value);
    void setPreviewTextInputActive(bool value);
    void setMainWindow(std::optional<double> scale, std::optional<QRect> frame);

    std::function<void(const CardPtr&, bool, bool)> onShowPreview;
    std::function<void()> onClosePreview;
    std::function<void(const CardPtr&, QPoint)> onOpenOrMovePerCardWindow;
    std::function<void(const std::vector<QUuid>&, std::optional<QUuid>)> onPresentPresentation;

    void showPreview(const CardPtr& card, bool opensInEditMode, bool recordsRecentAccess) override;
    void closePreview() override;
    void openOrMovePerCardWindow(const CardPtr& card, QPoint globalPoint) override;
    void presentPresentation(const std::vector<QUuid>& cardIDs, std::optional<QUuid> initialCardID) override;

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
};

} // namespace quorvane
