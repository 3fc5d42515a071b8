#pragma once

#include <QString>

// Every notification name of the application, with its exact text.
namespace quorvane::NotificationNames {

// Application-wide commands. The payload, where there is one, is the
// notification's object.
inline const QString pasteCommandTriggered = QStringLiteral("PasteCommandTriggered");
inline const QString deleteCard = QStringLiteral("DeleteCard");                   // object: card id
inline const QString toggleGrayscale = QStringLiteral("ToggleGrayscale");
inline const QString toggleFlipHorizontal = QStringLiteral("ToggleFlipHorizontal"); // object: card id
inline const QString toggleFlipVertical = QStringLiteral("ToggleFlipVertical");     // object: card id
inline const QString selectCanvasCards = QStringLiteral("SelectCanvasCards");       // object: list of card ids
inline const QString selectAllCanvasCards = QStringLiteral("SelectAllCanvasCards");
inline const QString copyCommandTriggered = QStringLiteral("CopyCommandTriggered");
inline const QString pauseVideoPlayback = QStringLiteral("PauseVideoPlayback");     // object: card id
inline const QString undoAnnotation = QStringLiteral("UndoAnnotation");
inline const QString redoAnnotation = QStringLiteral("RedoAnnotation");
inline const QString toggleEditMode = QStringLiteral("ToggleEditMode");             // sender: the preview window
inline const QString previewDoubleClick = QStringLiteral("PreviewDoubleClick");     // sender: the clicked view's window
inline const QString scrollSidebarToCard = QStringLiteral("ScrollSidebarToCard");   // object: card id
inline const QString collapseAllPerCardSmartViews = QStringLiteral("CollapseAllPerCardSmartViews");
inline const QString expandAllPerCardSmartViews = QStringLiteral("ExpandAllPerCardSmartViews");
inline const QString reinitializeModelContainer = QStringLiteral("ReinitializeModelContainer"); // object: board file location

// An undo manager undid or redid a group of changes (sender: that manager).
inline const QString undoManagerDidUndoChange = QStringLiteral("NSUndoManagerDidUndoChangeNotification");
inline const QString undoManagerDidRedoChange = QStringLiteral("NSUndoManagerDidRedoChangeNotification");

// Canvas commands, posted with no object.
inline const QString groupSelectedCards = QStringLiteral("Quorvane.groupSelectedCards");
inline const QString ungroupSelectedCards = QStringLiteral("Quorvane.ungroupSelectedCards");
inline const QString flipSelectedHorizontal = QStringLiteral("Quorvane.flipSelectedHorizontal");
inline const QString flipSelectedVertical = QStringLiteral("Quorvane.flipSelectedVertical");
inline const QString addCommentCard = QStringLiteral("Quorvane.addCommentCard");
inline const QString lockSelectedCardsOrCanvas = QStringLiteral("Quorvane.lockSelectedCardsOrCanvas");
inline const QString cropSelectedImage = QStringLiteral("Quorvane.cropSelectedImage");
inline const QString showArrangeMenu = QStringLiteral("Quorvane.showArrangeMenu");
inline const QString showNormalizeMenu = QStringLiteral("Quorvane.showNormalizeMenu");
inline const QString showAlignMenu = QStringLiteral("Quorvane.showAlignMenu");

// Canvas viewport: one tick per animation frame (sender: the CanvasState;
// userInfo "scale", "offsetWidth", "offsetHeight"), and the forced refresh
// after a viewport restore.
inline const QString canvasViewportAnimationTick = QStringLiteral("Quorvane.canvasViewportAnimationTick");
inline const QString forceCanvasViewportUpdate = QStringLiteral("ForceCanvasViewportUpdate");

// A card was renamed (object: card id).
inline const QString cardNameDidChange = QStringLiteral("QuorvaneCardNameDidChange");

// The applied sidebar search changed (sender: the window manager; userInfo "query").
inline const QString sidebarSearchQueryDidChange = QStringLiteral("WindowManager.sidebarSearchQueryDidChange");

// The application's appearance was applied or the system theme changed.
inline const QString appearanceDidChange = QStringLiteral("AppearanceController.didChange");

} // namespace quorvane::NotificationNames
