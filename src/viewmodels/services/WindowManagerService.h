#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace quorvane {

// What the board view model needs of the window manager. The window layer
// implements it.
class WindowManagerService {
public:
    virtual ~WindowManagerService() = default;

    // The identity the window manager posts its notifications with (the
    // sender of "WindowManager.sidebarSearchQueryDidChange").
    virtual const void* notificationSender() const = 0;

    // The applied sidebar search text.
    virtual QString sidebarSearchQuery() const = 0;
    // Clears the search draft and the applied text; notify false posts nothing.
    virtual void resetSidebarSearch(bool notify) = 0;

    // The card the shared preview shows, none when no preview is shown.
    virtual std::optional<QUuid> currentPreviewCardID() const = 0;
    // Closes the shared preview (it may first ask about unsaved text edits).
    virtual void closePreview() = 0;
    // Closes the shared preview at once, dropping unsaved text edits (its
    // card left the board).
    virtual void discardPreview() = 0;
    virtual void closeAllPerCardSmartViews() = 0;
    // Closes the card's own preview window, keeping its frame; nothing when
    // the card has none.
    virtual void closePerCardSmartView(const QUuid& cardID) = 0;
    // The text zoom indicator of the shared preview.
    virtual void showTextZoomIndicator(const QUuid& cardID, double scale) = 0;

    // The one progress panel of long operations.
    virtual void showSaveProgress() = 0;
    virtual void hideSaveProgress() = 0;

    // Writes the window, dock and display settings.
    virtual void saveWindowState() = 0;

    // The panels use the dark theme.
    virtual bool usesDarkPanelTheme() const = 0;
};

} // namespace quorvane
