#pragma once

#include "media/color/PaletteColorValueFormatter.h"

#include <QRect>

#include <memory>

class QWidget;

namespace quorvane {

class QorCard;

// What a preview panel needs of the window that shows it. The window layer
// implements it; tests use a recording double.
class PreviewPanelHost {
public:
    virtual ~PreviewPanelHost() = default;

    // Closes the preview window (later, never inside the caller's stack).
    virtual void closePreview() = 0;
    virtual bool isPerCard() const = 0;
    virtual void togglePreviewMaximize() {}
    virtual bool isPreviewMaximized() const { return false; }
    // One flag for every preview window: the information overlay.
    virtual bool showsPreviewInfo() const = 0;
    virtual void setShowsPreviewInfo(bool shows) = 0;
    // True while a text editor of a preview has the keyboard.
    virtual void setPreviewTextInputActive(bool active) = 0;
    virtual bool isPreviewTextInputActive() const = 0;
    // After an Alt-drag resize of the window.
    virtual void storePreviewWindowFrame(const QRect& frame) { (void)frame; }
    // The value format of this window's palette badges.
    virtual PaletteColorValueFormat paletteValueFormat() const { return PaletteColorValueFormat::hex; }
    // A full-screen presentation never moves or resizes.
    virtual bool allowsWindowChanges() const { return true; }
};

// Builds the content of cards other than still images (text, video,
// animated images, palettes, ...). Until a renderer is installed the panel
// shows a plain label for them.
class PreviewContentProvider {
public:
    virtual ~PreviewContentProvider() = default;
    // Null: the panel's stand-in is shown.
    virtual QWidget* createContent(const std::shared_ptr<QorCard>& card, QWidget* parent) = 0;
};

} // namespace quorvane
