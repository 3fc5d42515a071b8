#pragma once

#include "media/color/PaletteColorValueFormatter.h"

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace quorvane {

class PerWindowPreviewState;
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
    // The window's frame before the panel collapsed it to a tile (Qt's
    // space); none once it is expanded again. A per-card window is
    // remembered at that size, whatever tile it is when it closes.
    virtual void setCollapsedPreFrame(std::optional<QRect> frame) { (void)frame; }
    // The value format of this window's palette badges.
    virtual PaletteColorValueFormat paletteValueFormat() const { return PaletteColorValueFormat::hex; }
    // A full-screen presentation never moves or resizes.
    virtual bool allowsWindowChanges() const { return true; }
    // Ghost mode hides the window buttons, the slider and the toolbar; the
    // indicator shows for a moment after each switch.
    virtual bool isGhostMode() const { return false; }
    virtual bool showsGhostIndicator() const { return false; }
    virtual void toggleGhostMode() {}
    // Hides the main window's floating toolbar and its satellite panels now,
    // before a card action runs, so nothing it opens lands under them.
    virtual void dismissToolbarImmediately() {}
    // The hover magnifier's peek in the shared window: the point on the card
    // (fractions of the stored image from its top-left; none: no peek), the
    // card peeked and the zoom of the peek.
    virtual std::optional<QPointF> hoverFocusPoint() const { return std::nullopt; }
    virtual std::optional<QUuid> hoverPreviewCardID() const { return std::nullopt; }
    virtual double hoverZoomLevel() const { return 10; }
    // Calls `changed` (while `context` lives) whenever the window state
    // above may have changed.
    virtual void observeWindowState(QObject* context, std::function<void()> changed)
    {
        (void)context;
        (void)changed;
    }
};

// What the provider is asked to show.
struct PreviewContentInputs {
    std::shared_ptr<QorCard> card;
    // The window's state: a text card's editor reads and writes the edited
    // text there. Null: the text is shown but not tracked.
    PerWindowPreviewState* previewState = nullptr;
    bool isEditable = false;
};

// Content of cards other than still images. The panel zooms it, places its
// transport bar in the bottom stack and pauses its animation for annotation.
class PreviewContentView : public QWidget {
public:
    using QWidget::QWidget;
    // Zoom about the centre and pan in points; 1 fills the panel.
    virtual void setZoom(double scale, QPointF offset)
    {
        (void)scale;
        (void)offset;
    }
    // The window's fade (0.1 to 1), applied while painting.
    virtual void setContentOpacity(double opacity) { (void)opacity; }
    // What the panel leaves under the content (its fill, faded with it): for
    // content that covers it and must draw it itself.
    virtual void setBackdrop(const QColor& color) { (void)color; }
    // The card's rotation in radians, clockwise.
    virtual void setRotation(double radians) { (void)radians; }
    // How far down the panel something lies over the content that reading
    // it needs clear: content that can, starts below it.
    virtual void setTopInset(int inset) { (void)inset; }
    // Play, pause and scrubbing, or null.
    virtual QWidget* transportControls() const { return nullptr; }
    // The widget that takes the keyboard while a text is edited, or null.
    virtual QWidget* textInput() const { return nullptr; }
};

// Builds the content of cards other than still images (text and Markdown,
// video, palettes).
class PreviewContentProvider {
public:
    virtual ~PreviewContentProvider() = default;
    // Null: the card kind shows nothing but the panel.
    virtual PreviewContentView* createContent(const PreviewContentInputs& inputs, QWidget* parent) = 0;
};

} // namespace quorvane
