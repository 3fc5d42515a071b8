#pragma once

#include <memory>

namespace quorvane {

class QorCard;

// What the capture service asks of the window owner: the toolbar, the
// picker overlays, tearing the capture interface down, and the preview
// editor for edit-after-capture. The window layer implements it.
class CaptureInterface {
public:
    virtual ~CaptureInterface() = default;
    virtual void showCaptureToolbar() = 0;
    virtual void showColorPickerOverlay() = 0;
    // `restore`: the application's windows come back.
    virtual void dismissCaptureUI(bool restore) = 0;
    // Opens a card not yet on the board in the preview editor; its save
    // delivers it through ScreenCaptureService::performFinalSave.
    virtual void showPreviewForEditing(const std::shared_ptr<QorCard>& card) = 0;
};

} // namespace quorvane
