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
// commands. The window layer implements it.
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

    // The card the shared preview shows; none while it is closed.
    virtual std::optional<QUuid> previewedCardID() const = 0;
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

} // namespace quorvane
