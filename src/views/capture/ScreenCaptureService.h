#pragma once

#include "media/async/WorkerDelivery.h"
#include "platform/capture/PrecisionPointer.h"
#include "platform/capture/ScreenCapturer.h"
#include "platform/settings/CaptureSaveFolderStore.h"
#include "platform/system/SoundEffects.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSizeF>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class AlertPresenter;
class CaptureInterface;
class Defaults;
class QorCard;
class QuorvaneViewModel;
class UsageSignals;
enum class CaptureSaveFolderValidationIssue;

// The capture settings the toolbar chooses and the delivery of what was
// captured: cards on the board, the clipboard, PNG files in a folder, and
// palette cards of picked colours. Settings persist at every change.
// Main thread.
class ScreenCaptureService : public QObject {
    Q_OBJECT
public:
    enum class Mode { region, window, fullScreen };
    enum class Destination { sidebar, clipboard, folder, sidebarAndClipboard };

    static QString rawValue(Mode mode);
    static QString rawValue(Destination destination);
    // Exact, case-sensitive raw values only.
    static std::optional<Mode> modeFromRaw(const QString& text);
    static std::optional<Destination> destinationFromRaw(const QString& text);

    struct ScreenAccess {
        bool available = true;
        QString reason; // told to the user when unavailable
    };

    struct Dependencies {
        Defaults* defaults = nullptr;
        QuorvaneViewModel* board = nullptr;
        AlertPresenter* alerts = nullptr;     // none: alerts are only logged
        SoundEffectsService* sounds = nullptr;
        UsageSignals* usage = nullptr;
        CaptureInterface* windows = nullptr;
        // Whether captures can be taken in this session (on X11, or through
        // the desktop's portal), and why not; none: always.
        std::function<ScreenAccess()> screenAccess;
        std::function<QDateTime()> now;                  // local time, for file names
        std::function<void(const QImage&)> copyImage;    // the clipboard
        QString picturesFolder;                          // the first save folder
        QThreadPool* pool = nullptr;                     // PNG encoding; none: the global pool
        const ScreenCapturer* capturer = nullptr;        // none: captures give nothing
        std::function<void(QPointF)> warpPointer;        // the real pointer, for precision mode
    };

    explicit ScreenCaptureService(Dependencies dependencies, QObject* parent = nullptr);

    // --- Settings (persisted).
    Mode currentMode() const { return m_mode; }
    void setCurrentMode(Mode mode);
    Destination currentDestination() const { return m_destination; }
    void setCurrentDestination(Destination destination);
    bool editAfterCapture() const { return m_editAfterCapture; }
    void setEditAfterCapture(bool on);
    bool hideAppDuringCapture() const { return m_hideApp; }
    void setHideAppDuringCapture(bool on);
    QString saveFolder() const { return m_saveFolder; }
    void setSaveFolder(const QString& folder);
    double magnifierZoomLevel() const { return m_zoom; }
    void setMagnifierZoomLevel(double zoom);
    double magnifierSize() const { return m_magnifierSize; }
    void setMagnifierSize(double size);
    bool smartViewerPixelPerfect() const { return m_pixelPerfect; }
    void setSmartViewerPixelPerfect(bool on);

    // Writes every capture setting (a no-op while loading).
    void saveSettings();
    // After all settings were reset: the save folder goes back to Pictures
    // and every setting is read again, so no old value is stored back later.
    void reloadAfterReset();

    // --- Transient state the overlays share.
    bool isCaptureToolbarVisible() const { return m_toolbarVisible; }
    void setCaptureToolbarVisible(bool visible);
    bool isColorPickerActive() const { return m_pickerActive; }
    void setColorPickerActive(bool active);
    const QStringList& pendingPickedColorHexes() const { return m_pendingHexes; }
    void appendPendingPickedColor(const QColor& color);
    void clearPendingPickedColors();

    // --- Pointer tracking while an overlay is up (global points, y down).
    // Shift slows the pointer fifty-fold in region mode and in the picker.
    void startMouseTracking(QPointF pointer);
    void stopMouseTracking();
    void trackPointer(QPointF pointer, QPointF rawDelta, bool shiftHeld);
    void shiftChanged(bool held);
    QPointF globalMouseLocation() const { return m_pointer.location(); }
    bool isPrecisionModeActive() const { return m_pointer.isPrecisionModeActive(); }

    // --- Capturing (the flows call these once the overlays are gone).
    std::optional<CapturedImage> captureFullScreen(int screenIndex) const;
    std::optional<CapturedImage> captureRegion(int screenIndex, const QRectF& localPoints) const;
    std::optional<CapturedImage> captureWindow(const CapturableWindow& window) const;

    // --- Entry points (the menu command, the global shortcut, the tray).
    // Toggles the toolbar; without screen access, says why and shows nothing.
    void startCapture();
    void startPickColor();

    // Validates a folder the user chose; accepted, it becomes the save folder
    // and the destination. Refused: an alert, and nothing changes.
    bool applySaveFolderSelection(const QString& folder);

    // --- Sessions: a capture finishing after a newer flow began is still
    // delivered, but never tears down the newer flow's interface.
    quint64 beginSession() { return ++m_session; }
    quint64 currentSession() const { return m_session; }
    // Ends the session's interface (when still current) and delivers the image.
    void finishCapture(quint64 session, const std::optional<CapturedImage>& image);

    // --- Delivery.
    // Sends the usage signal, encodes the PNG on a worker (hundreds of
    // milliseconds for a large screen) and then, on this thread, makes the
    // card and routes it. Encodes in flight still deliver when a newer
    // capture starts.
    void handleCapturedImage(const CapturedImage& image);
    void performFinalSave(const std::shared_ptr<QorCard>& card);
    // The PNG bytes of a capture (any thread); empty when it cannot be encoded.
    static QByteArray encodePng(const QImage& pixels);
    // The card a capture's PNG makes (not on the board); none for no PNG or
    // no size.
    std::shared_ptr<QorCard> makeCaptureCard(const QByteArray& png, const QSizeF& pointSize) const;
    // PNG encodes, clipboard decodes and folder writes still running on workers.
    int workInFlight() const { return m_encodesInFlight + m_clipboardsInFlight + int(m_filesBeingWritten.size()); }
    // "Screenshot_yyyyMMdd_HHmmss.png" of that time.
    static QString screenshotFileName(const QDateTime& localTime);
    // A free name for `fileName` in `folder`: itself, else with "_2", "_3"…
    // before its extension. A link, or a path in `taken`, is not free.
    static QString freeFileName(const QString& folder, const QString& fileName, const QSet<QString>& taken = {});

    // --- Palette cards of picked colours.
    std::shared_ptr<QorCard> makePaletteCard(const QStringList& hexes) const;
    static QString paletteFileName(const QStringList& hexes);
    void handlePickedColor(const QColor& color);
    bool commitPendingPickedColors(const std::optional<QColor>& appending = std::nullopt);

signals:
    void changed();

private:
    void loadSettings();
    void settingChanged();
    void updatePrecisionGate();
    void addToBoard(const std::shared_ptr<QorCard>& card, const QString& method);
    void copyToClipboard(const QorCard& card, bool playSound);
    void saveToFolder(const QorCard& card);
    void reportScreenUnreadable(const QString& reason);
    // Says why and gives false when no capture can be taken.
    bool checkScreenAccess();
    void presentAlert(const QString& title, const QString& message, int style);
    void presentSaveFolderValidationAlert(const QString& folder, CaptureSaveFolderValidationIssue issue);
    void presentCaptureSaveFailureAlert(const std::optional<QString>& folder, const QString& error);
    void play(SoundEffect effect);
    void sendUsage(const QMap<QString, QString>& parameters);
    QDateTime now() const;

    Dependencies m_deps;
    CaptureSaveFolderStore m_folderStore;
    Mode m_mode = Mode::region;
    Destination m_destination = Destination::sidebar;
    bool m_editAfterCapture = true;
    bool m_hideApp = true;
    QString m_saveFolder;
    double m_zoom = 10.0;
    double m_magnifierSize = 200.0;
    bool m_pixelPerfect = false;
    bool m_loading = false;
    bool m_toolbarVisible = false;
    bool m_pickerActive = false;
    QStringList m_pendingHexes;
    quint64 m_session = 0;
    int m_encodesInFlight = 0;
    int m_clipboardsInFlight = 0;
    QSet<QString> m_filesBeingWritten;
    PrecisionPointer m_pointer;
    WorkerDelivery m_delivery{this};
};

} // namespace quorvane
