/*
 * Takes captured pictures and picked colours and turns them into cards that go to the board, the
 * clipboard or a folder, and keeps the capture settings. A picture enters through finishCapture,
 * is encoded to PNG on a thread pool, becomes a card and then goes either to the preview or to
 * performFinalSave, which follows the chosen destination. Picked colours skip both and go to the
 * board as palette cards. The setters store the whole set of settings at each change, except while
 * loadSettings runs. Slow work goes through m_delivery in two steps: a job that holds its own
 * copies of the data, and a callback that receives the result and touches the service.
 */
#include "views/capture/ScreenCaptureService.h"

#include "media/color/ColorHex.h"
#include "models/CardMetadataSnapshot.h"
#include "models/QorCard.h"
#include "platform/Log.h"
#include "platform/analytics/UsageSignals.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/folders/AlertPresenter.h"
#include "views/capture/CaptureInterface.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>

namespace quorvane {

namespace {

// These two names tell the board, and the usage signals for clipboard and folder, where a card
// came from.
const QString captureMethod = QStringLiteral("capture");
const QString colorPickerMethod = QStringLiteral("color_picker");
constexpr double paletteCardSide = 180;

// 2.5 becomes 3, while -4, NaN and infinity become 0.
qint64 roundedPixels(double points)
{
    // Halves away from zero, never below 0.
    return std::max<qint64>(0, qint64(std::llround(std::isfinite(points) ? points : 0.0)));
}

// Reads the name, size, content and creation time from the card, so these must be set before the
// call. A missing name counts as empty, and the creation time fills both date arguments.
CardMetadataSnapshot snapshotOf(const QorCard& card, const std::optional<QString>& extensionHint)
{
    const QString fileName = card.sourceFileName().value_or(QString()).trimmed();
    const QByteArray bytes = card.contentWithoutHolding();
    return CardMetadataSnapshot::fromValues(fileName, extensionHint,
                                            QSizeF(roundedPixels(card.width()), roundedPixels(card.height())),
                                            bytes.size(), card.createdAt(), card.createdAt());
}

} // namespace

// These strings are what the settings store and what modeFromRaw matches; changing one makes a
// saved choice unknown at the next load. The mode's string is also sent with the usage signal.
QString ScreenCaptureService::rawValue(Mode mode)
{
    switch (mode) {
    case Mode::region:
        return QStringLiteral("region");
    case Mode::window:
        return QStringLiteral("window");
    case Mode::fullScreen:
        return QStringLiteral("fullScreen");
    }
    return {};
}

QString ScreenCaptureService::rawValue(Destination destination)
{
    switch (destination) {
    case Destination::sidebar:
        return QStringLiteral("sidebar");
    case Destination::clipboard:
        return QStringLiteral("clipboard");
    case Destination::folder:
        return QStringLiteral("folder");
    case Destination::sidebarAndClipboard:
        return QStringLiteral("sidebarAndClipboard");
    }
    return {};
}

// Goes through the modes and compares their raw strings, so the two directions cannot drift apart.
// A new mode must be added to this list as well, or its saved value is not recognised. The match
// is exact, including case.
std::optional<ScreenCaptureService::Mode> ScreenCaptureService::modeFromRaw(const QString& text)
{
    for (Mode mode : {Mode::region, Mode::window, Mode::fullScreen})
        if (rawValue(mode) == text)
            return mode;
    return std::nullopt;
}

// Works as modeFromRaw does, and its list needs the same care when a destination is added.
std::optional<ScreenCaptureService::Destination> ScreenCaptureService::destinationFromRaw(const QString& text)
{
    for (Destination d : {Destination::sidebar, Destination::clipboard, Destination::folder,
                          Destination::sidebarAndClipboard})
        if (rawValue(d) == text)
            return d;
    return std::nullopt;
}

// The settings store is dereferenced during construction and must be set. The folder store is
// built from m_deps, so m_deps has to be declared before it in the class, whatever the order
// written here.
ScreenCaptureService::ScreenCaptureService(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      m_deps(std::move(dependencies)),
      m_folderStore(*m_deps.defaults),
      m_pointer([this](QPointF point) {
          if (m_deps.warpPointer)
              m_deps.warpPointer(point);
      })
{
    // Set before loading, because loadSettings replaces the folder only when a persisted one is
    // found.
    m_saveFolder = m_deps.picturesFolder;
    loadSettings();
}

// ---- Pointer tracking and capturing --------------------------------------------------

void ScreenCaptureService::updatePrecisionGate()
{
    // The window and full-screen flows never slow the pointer; the picker
    // always may.
    m_pointer.setGateOpen(m_mode == Mode::region || m_pickerActive);
}

// The screens and the gate are brought up to date before tracking starts, so that the first motion
// is already judged by the current layout and mode.
void ScreenCaptureService::startMouseTracking(QPointF pointer)
{
    if (m_deps.capturer)
        m_pointer.setScreens(m_deps.capturer->screens());
    updatePrecisionGate();
    m_pointer.start(pointer);
    emit changed();
}

void ScreenCaptureService::stopMouseTracking()
{
    m_pointer.stop();
    emit changed();
}

void ScreenCaptureService::trackPointer(QPointF pointer, QPointF rawDelta, bool shiftHeld)
{
    m_pointer.pointerMoved(pointer, rawDelta, shiftHeld);
    emit changed();
}

void ScreenCaptureService::shiftChanged(bool held)
{
    m_pointer.shiftChanged(held);
    emit changed();
}

// This and the two captures below yield nullopt when no capturer was supplied, the same type of
// answer the capturer itself gives.
std::optional<CapturedImage> ScreenCaptureService::captureFullScreen(int screenIndex) const
{
    return m_deps.capturer ? m_deps.capturer->captureScreen(screenIndex) : std::nullopt;
}

std::optional<CapturedImage> ScreenCaptureService::captureRegion(int screenIndex, const QRectF& localPoints) const
{
    return m_deps.capturer ? m_deps.capturer->captureRegion(screenIndex, localPoints) : std::nullopt;
}

std::optional<CapturedImage> ScreenCaptureService::captureWindow(const CapturableWindow& window) const
{
    return m_deps.capturer ? m_deps.capturer->captureWindow(window) : std::nullopt;
}

// ---- Settings -------------------------------------------------------------------

void ScreenCaptureService::loadSettings()
{
    // The setters below end in saveSettings, which writes all settings at once. Without this flag
    // the first of them, setCurrentMode, would store the present zoom and size over the saved ones
    // before those are read.
    m_loading = true;
    Defaults& defaults = *m_deps.defaults;
    // An unknown string is passed over and the current mode stays.
    if (const auto text = defaults.stringValue(SettingsKeys::captureMode); text && modeFromRaw(*text))
        setCurrentMode(*modeFromRaw(*text));
    if (const auto text = defaults.stringValue(SettingsKeys::captureDestination); text && destinationFromRaw(*text))
        setCurrentDestination(*destinationFromRaw(*text));
    // Only a value stored as a bool counts. A missing one, or one of another type such as the
    // string "false", gives true.
    const QVariant editAfter = defaults.object(SettingsKeys::captureEditAfter);
    setEditAfterCapture(editAfter.typeId() == QMetaType::Bool ? editAfter.toBool() : true);
    const QVariant hideApp = defaults.object(SettingsKeys::captureHideApp);
    setHideAppDuringCapture(hideApp.typeId() == QMetaType::Bool ? hideApp.toBool() : true);
    if (const auto folder = m_folderStore.loadPersistedSaveFolderURL())
        setSaveFolder(*folder);
    // Numbers are taken as stored; the overlays bring them into range.
    const auto isNumber = [](const QVariant& v) {
        return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong;
    };
    if (const QVariant zoom = defaults.object(SettingsKeys::magnifierZoomLevel); isNumber(zoom))
        setMagnifierZoomLevel(zoom.toDouble());
    if (const QVariant size = defaults.object(SettingsKeys::magnifierSize); isNumber(size))
        setMagnifierSize(size.toDouble());
    setSmartViewerPixelPerfect(defaults.boolValue(SettingsKeys::smartViewerPixelPerfect));
    m_loading = false;
}

// Writes the complete set, not just the value that changed, so the fields must all hold valid
// values whenever a setter runs outside of loading.
void ScreenCaptureService::saveSettings()
{
    if (m_loading)
        return;
    Defaults& defaults = *m_deps.defaults;
    defaults.set(SettingsKeys::captureMode, rawValue(m_mode));
    defaults.set(SettingsKeys::captureDestination, rawValue(m_destination));
    defaults.set(SettingsKeys::captureEditAfter, m_editAfterCapture);
    defaults.set(SettingsKeys::captureHideApp, m_hideApp);
    m_folderStore.persistSaveFolderURL(m_saveFolder);
    defaults.set(SettingsKeys::magnifierZoomLevel, m_zoom);
    defaults.set(SettingsKeys::magnifierSize, m_magnifierSize);
    defaults.set(SettingsKeys::smartViewerPixelPerfect, m_pixelPerfect);
}

// loadSettings leaves a field alone when nothing usable is stored for it, so the folder, mode,
// destination, zoom and size are put back to their defaults first. The switches need no such step,
// as loading assigns them in either case.
void ScreenCaptureService::reloadAfterReset()
{
    m_loading = true;
    m_saveFolder = m_deps.picturesFolder;
    m_mode = Mode::region;
    m_destination = Destination::sidebar;
    m_zoom = 10.0;
    m_magnifierSize = 200.0;
    m_loading = false;
    loadSettings();
    emit changed();
}

// The common end of the setters for stored settings. While loading, nothing is written but the
// signal is still emitted, so listeners may be called when only some of the fields are loaded.
void ScreenCaptureService::settingChanged()
{
    saveSettings();
    emit changed();
}

void ScreenCaptureService::setCurrentMode(Mode mode)
{
    m_mode = mode;
    // The mode is one of the two inputs of the precision gate; without this call the gate would
    // keep the state of the previous mode.
    updatePrecisionGate();
    settingChanged();
}

void ScreenCaptureService::setCurrentDestination(Destination destination)
{
    m_destination = destination;
    settingChanged();
}

void ScreenCaptureService::setEditAfterCapture(bool on)
{
    m_editAfterCapture = on;
    settingChanged();
}

void ScreenCaptureService::setHideAppDuringCapture(bool on)
{
    m_hideApp = on;
    settingChanged();
}

void ScreenCaptureService::setSaveFolder(const QString& folder)
{
    m_saveFolder = folder;
    settingChanged();
}

void ScreenCaptureService::setMagnifierZoomLevel(double zoom)
{
    m_zoom = zoom;
    settingChanged();
}

void ScreenCaptureService::setMagnifierSize(double size)
{
    m_magnifierSize = size;
    settingChanged();
}

void ScreenCaptureService::setSmartViewerPixelPerfect(bool on)
{
    m_pixelPerfect = on;
    settingChanged();
}

// Not a stored setting, so this emits the signal without saving. startCapture relies on the flag
// to decide between opening and closing.
void ScreenCaptureService::setCaptureToolbarVisible(bool visible)
{
    m_toolbarVisible = visible;
    emit changed();
}

void ScreenCaptureService::setColorPickerActive(bool active)
{
    m_pickerActive = active;
    updatePrecisionGate();
    emit changed();
}

// A colour for which hexString gives nothing is dropped without a signal.
void ScreenCaptureService::appendPendingPickedColor(const QColor& color)
{
    if (const auto hex = hexString(color)) {
        m_pendingHexes.push_back(*hex);
        emit changed();
    }
}

void ScreenCaptureService::clearPendingPickedColors()
{
    m_pendingHexes.clear();
    emit changed();
}

// ---- Entry points and folder choice ------------------------------------------------

void ScreenCaptureService::startCapture()
{
    // The command works as a toggle: with the toolbar up it closes the interface, and does so
    // before the access check, so closing works even when the screen cannot be read.
    if (m_toolbarVisible) {
        m_deps.windows->dismissCaptureUI(true);
        return;
    }
    if (!checkScreenAccess())
        return;
    m_deps.windows->showCaptureToolbar();
}

void ScreenCaptureService::startPickColor()
{
    if (!checkScreenAccess())
        return;
    // Colours left from an earlier round that was not committed would otherwise end up in the next
    // palette. They are kept when access is refused, since the check returns first.
    clearPendingPickedColors();
    m_deps.windows->showColorPickerOverlay();
}

// Without a callback, access is taken as given. A refusal is reported here, so callers just
// return.
bool ScreenCaptureService::checkScreenAccess()
{
    if (!m_deps.screenAccess)
        return true;
    const ScreenAccess access = m_deps.screenAccess();
    // No privacy page to open on Linux: the user is told why instead.
    if (!access.available)
        reportScreenUnreadable(access.reason);
    return access.available;
}

// The folder is checked before anything changes, so a refused one leaves both the folder and the
// destination as they were. An accepted one also switches the destination to the folder.
bool ScreenCaptureService::applySaveFolderSelection(const QString& folder)
{
    // Makes the path absolute and tidy before it is checked and stored: "/data/a/../b/" becomes
    // "/data/b".
    const QString standard = QDir::cleanPath(QDir(folder).absolutePath());
    if (const auto issue = CaptureSaveFolderStore::validate(standard, true)) {
        presentSaveFolderValidationAlert(standard, *issue);
        return false;
    }
    setSaveFolder(standard);
    setCurrentDestination(Destination::folder);
    return true;
}

// Nothing else would tell the user why the command did nothing.
void ScreenCaptureService::reportScreenUnreadable(const QString& reason)
{
    const QString why = reason.isEmpty()
        ? QStringLiteral("Other programs' windows cannot be read in this session.")
        : reason;
    logInfo(QStringLiteral("Screen capture permission denied: ") + why);
    presentAlert(QStringLiteral("Screen Capture Unavailable"), why, int(AlertDescription::Style::warning));
}

// The style is an AlertDescription::Style passed as an int and cast back below, so callers must
// pass a value made from that enum. Without an alert presenter the message goes to the log.
void ScreenCaptureService::presentAlert(const QString& title, const QString& message, int style)
{
    if (!m_deps.alerts) {
        logFailure(title, message);
        return;
    }
    AlertDescription alert;
    alert.style = static_cast<AlertDescription::Style>(style);
    alert.messageText = title;
    alert.informativeText = message;
    alert.buttons = {QStringLiteral("OK")};
    // Placed as the application's other alerts are, not over the band at
    // the screen's edge, far from the capture toolbar the person works in.
    m_deps.alerts->runModal(alert, AlertPlacement{.centred = true, .keepInFront = true}, {});
}

void ScreenCaptureService::presentSaveFolderValidationAlert(const QString& folder,
                                                            CaptureSaveFolderValidationIssue issue)
{
    const int warning = int(AlertDescription::Style::warning);
    switch (issue) {
    case CaptureSaveFolderValidationIssue::rootFolder:
        presentAlert(QStringLiteral("Cannot Use Root Folder"), QStringLiteral("Please choose a subfolder instead of '/'."),
                     warning);
        break;
    case CaptureSaveFolderValidationIssue::notAFolder:
        presentAlert(QStringLiteral("Invalid Folder"), QStringLiteral("The selected location is not a valid folder."),
                     warning);
        break;
    case CaptureSaveFolderValidationIssue::notWritable:
        presentAlert(QStringLiteral("Folder Access Needed"),
                     QStringLiteral("Quorvane cannot write to \"%1\". Choose another folder or allow access.").arg(folder),
                     warning);
        break;
    }
}

// Without a folder the message names m_saveFolder; saveToFolder uses this when the stored bookmark
// gives no path to name.
void ScreenCaptureService::presentCaptureSaveFailureAlert(const std::optional<QString>& folder, const QString& error)
{
    const QString path = folder.value_or(m_saveFolder);
    presentAlert(QStringLiteral("Failed to Save Capture"),
                 QStringLiteral("Quorvane could not save to \"%1\".\n\n%2").arg(path, error),
                 int(AlertDescription::Style::critical));
}

// ---- Delivery ---------------------------------------------------------------------

QDateTime ScreenCaptureService::now() const
{
    // A supplied clock takes precedence, which makes the file names of captures predictable.
    return m_deps.now ? m_deps.now() : QDateTime::currentDateTime();
}

void ScreenCaptureService::play(SoundEffect effect)
{
    if (m_deps.sounds)
        m_deps.sounds->play(effect);
}

void ScreenCaptureService::sendUsage(const QMap<QString, QString>& parameters)
{
    if (m_deps.usage)
        m_deps.usage->send(UsageSignalNames::captureDone, parameters);
}

// A capture at 14:07:09 ends in "_140709.png". Two captures within one second get the same name,
// which freeFileName tells apart when they are saved to a folder.
QString ScreenCaptureService::screenshotFileName(const QDateTime& localTime)
{
    return QStringLiteral("Screenshot_") + localTime.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".png");
}

// Looks at the disk and at the paths in `taken`, which are full paths, not names. If "a.png"
// exists and "a_2.png" is being written, the result is "a_3.png".
QString ScreenCaptureService::freeFileName(const QString& folder, const QString& fileName, const QSet<QString>& taken)
{
    const QDir dir(folder);
    const auto isFree = [&dir, &taken](const QString& name) {
        // QFileInfo::exists follows links, so a link whose target is gone reports false; the
        // second test keeps its name from being used.
        const QFileInfo info(dir.filePath(name));
        return !info.exists() && !info.isSymLink() && !taken.contains(dir.filePath(name));
    };
    if (isFree(fileName))
        return fileName;
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // The dot must not come first: "shot.png" splits into "shot" and ".png", while a name such as
    // ".png" counts as a stem without an extension.
    const QString stem = dot > 0 ? fileName.left(dot) : fileName;
    const QString extension = dot > 0 ? fileName.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = stem + QStringLiteral("_%1").arg(n) + extension;
        if (isFree(candidate))
            return candidate;
    }
}

// Runs on a worker thread and touches no member. An empty result stands for a null picture or a
// failed encode, and makeCaptureCard turns it into no card.
QByteArray ScreenCaptureService::encodePng(const QImage& pixels)
{
    QByteArray png;
    if (pixels.isNull())
        return png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The default compression: a quality of 90 or more turns it off and
    // makes files of many megabytes.
    if (!pixels.save(&buffer, "PNG"))
        png.clear();
    return png;
}

std::shared_ptr<QorCard> ScreenCaptureService::makeCaptureCard(const QByteArray& png, const QSizeF& pointSize) const
{
    // Written as !(x > 0) so that NaN is refused along with zero and negative sizes; x <= 0 would
    // let NaN through.
    if (png.isEmpty() || !(pointSize.width() > 0) || !(pointSize.height() > 0))
        return nullptr;
    auto card = QorCard::create(CardType::image, png);
    card->setWidth(pointSize.width());
    card->setHeight(pointSize.height());
    card->setOriginalWidth(card->width());
    card->setOriginalHeight(card->height());
    card->setSourceFileName(screenshotFileName(now()));
    // Comes last because the snapshot copies the name and the size set above.
    card->applyMetadataSnapshot(snapshotOf(*card, std::nullopt));
    return card;
}

// `session` is the flow the picture belongs to. A late result from an older flow leaves the newer
// flow's interface standing, but its picture is still delivered. Without a picture, nothing
// follows the dismissal.
void ScreenCaptureService::finishCapture(quint64 session, const std::optional<CapturedImage>& image)
{
    // Only the newest flow's interface is ours to tear down.
    if (session == m_session)
        m_deps.windows->dismissCaptureUI(true);
    if (image)
        handleCapturedImage(*image);
}

void ScreenCaptureService::handleCapturedImage(const CapturedImage& image)
{
    // Sent before the picture is checked, so a capture that came back empty is counted too.
    sendUsage({{QStringLiteral("mode"), rawValue(m_mode)}});
    if (image.pixels.isNull() || !(image.pointSize.width() > 0) || !(image.pointSize.height() > 0))
        return;
    ++m_encodesInFlight;
    QThreadPool& pool = m_deps.pool ? *m_deps.pool : *QThreadPool::globalInstance();
    // The job holds its own QImage, which shares the pixels, and the callback a copy of the size:
    // `image` is a reference that may be gone by the time either runs.
    m_delivery.run(
        pool, [pixels = image.pixels] { return encodePng(pixels); },
        [this, pointSize = image.pointSize](const QByteArray& png) {
            // Lowered before the early returns, so that a failed encode does not leave the count
            // too high.
            --m_encodesInFlight;
            const std::shared_ptr<QorCard> card = makeCaptureCard(png, pointSize);
            if (!card)
                return;
            // Read when the encode is done, not when the picture was taken: a change of the
            // setting in between applies to this capture.
            if (m_editAfterCapture) {
                m_deps.windows->showPreviewForEditing(card);
                return;
            }
            performFinalSave(card);
        });
}

// The destination is read at this moment, so a card that waited in the preview goes where the
// setting points when it is saved. A null card is ignored.
void ScreenCaptureService::performFinalSave(const std::shared_ptr<QorCard>& card)
{
    if (!card)
        return;
    switch (m_destination) {
    case Destination::sidebar:
        addToBoard(card, captureMethod);
        break;
    case Destination::clipboard:
        sendUsage({{QStringLiteral("method"), captureMethod}, {QStringLiteral("destination"), QStringLiteral("clipboard")}});
        copyToClipboard(*card, true);
        break;
    case Destination::folder:
        sendUsage({{QStringLiteral("method"), captureMethod}, {QStringLiteral("destination"), QStringLiteral("folder")}});
        saveToFolder(*card);
        break;
    case Destination::sidebarAndClipboard:
        addToBoard(card, captureMethod);
        // Copied without a sound, because saveCards was already given the one for a new card.
        copyToClipboard(*card, false);
        break;
    }
}

void ScreenCaptureService::addToBoard(const std::shared_ptr<QorCard>& card, const QString& method)
{
    // Without an open board the card is not kept here; the log entry is the only trace.
    if (!m_deps.board) {
        logFailure(QStringLiteral("add a capture to the board"), QStringLiteral("no board is open"));
        return;
    }
    m_deps.board->stackInFront(card);
    m_deps.board->saveCards({card}, SoundEffect::cardCreated, method, false);
    m_deps.board->generateTextPreviewsIfNeeded({card});
}

void ScreenCaptureService::copyToClipboard(const QorCard& card, bool playSound)
{
    // Decoding a large capture's PNG takes tens of milliseconds: a worker does it.
    ++m_clipboardsInFlight;
    QThreadPool& pool = m_deps.pool ? *m_deps.pool : *QThreadPool::globalInstance();
    // The job takes the card's bytes, not the card, so the card may change or go away meanwhile.
    // Bytes that do not decode end in no copy and no sound.
    m_delivery.run(
        pool, [bytes = card.contentWithoutHolding()] { return QImage::fromData(bytes); },
        [this, playSound](const QImage& image) {
            --m_clipboardsInFlight;
            if (image.isNull())
                return;
            if (m_deps.copyImage)
                m_deps.copyImage(image);
            if (playSound)
                play(SoundEffect::clipboardCopy);
        });
}

// Chooses the folder, then a free name, then writes on a worker. Errors found before the write end
// the method with an alert; errors of the write itself arrive in the callback.
void ScreenCaptureService::saveToFolder(const QorCard& card)
{
    QString folder = m_saveFolder;
    // A stored bookmark takes precedence over m_saveFolder. If it cannot be resolved the save
    // stops with an alert instead of falling back to a path that may no longer be the chosen
    // folder.
    if (const auto bookmark = m_deps.defaults->dataValue(SettingsKeys::captureSaveFolderBookmark)) {
        const Result<QString> resolved = m_folderStore.resolveBookmarkURL(*bookmark, true);
        if (!resolved.ok()) {
            presentCaptureSaveFailureAlert(std::nullopt, resolved.errorString());
            logInfo(QStringLiteral("Failed to save screenshot: ") + resolved.errorString());
            return;
        }
        folder = resolved.value();
    }
    // Checked again at each save, since the folder may have been removed or become read-only after
    // it was chosen.
    if (const auto issue = CaptureSaveFolderStore::validate(folder, false)) {
        presentSaveFolderValidationAlert(folder, *issue);
        return;
    }
    // Only the file-name part of a name is used, and a name that is taken
    // (or being written) gets "_2", "_3"…: a capture never replaces a file.
    QString name = QFileInfo(card.sourceFileName().value_or(QString())).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = screenshotFileName(now());
    const QString path = QDir(folder).filePath(freeFileName(folder, name, m_filesBeingWritten));
    // Reserved before the worker starts, because the file appears under this path only when the
    // write is committed. A second capture within the same second would otherwise pick the same
    // name, and its commit would replace the first file; with the entry it gets "_2".
    m_filesBeingWritten.insert(path);

    // The write syncs megabytes to disk: a worker does it.
    QThreadPool& pool = m_deps.pool ? *m_deps.pool : *QThreadPool::globalInstance();
    m_delivery.run(
        pool,
        [path, bytes = card.contentWithoutHolding()]() -> QString {
            // QSaveFile writes to a temporary file and renames it on commit. After a failed or
            // short write the early return drops the temporary file, so no partial picture appears
            // under the final name.
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
                return file.errorString().isEmpty() ? QStringLiteral("The file could not be written.") : file.errorString();
            return {};
        },
        [this, path, folder](const QString& error) {
            // Released on success and on failure alike. After a success the file on disk keeps the
            // name taken; after a failure the name is free again.
            m_filesBeingWritten.remove(path);
            if (!error.isEmpty()) {
                presentCaptureSaveFailureAlert(folder, error);
                logInfo(QStringLiteral("Failed to save screenshot: ") + error);
                return;
            }
            play(SoundEffect::cardCreated);
        });
}

// ---- Palette cards ------------------------------------------------------------------

QString ScreenCaptureService::paletteFileName(const QStringList& hexes)
{
    if (hexes.isEmpty())
        return QStringLiteral("Palette_Palette.palette");
    // Named after the first colour, with the count added from two colours on: "#FF8800" alone
    // gives "Palette_FF8800.palette", and with two more "Palette_FF8800_3colors.palette".
    QString base = hexes.front();
    base.remove(u'#');
    const QString suffix = hexes.size() >= 2 ? QStringLiteral("_%1colors").arg(hexes.size()) : QString();
    return QStringLiteral("Palette_") + base + suffix + QStringLiteral(".palette");
}

std::shared_ptr<QorCard> ScreenCaptureService::makePaletteCard(const QStringList& hexes) const
{
    // Starts from an empty JSON array; the colours are filled in by the next call, before the
    // snapshot takes the content's size.
    auto card = QorCard::create(CardType::palette, QByteArrayLiteral("[]"));
    card->setPaletteColors(hexes);
    card->setWidth(paletteCardSide);
    card->setHeight(paletteCardSide);
    card->setOriginalWidth(card->width());
    card->setOriginalHeight(card->height());
    card->setSourceFileName(paletteFileName(hexes));
    card->applyMetadataSnapshot(snapshotOf(*card, QStringLiteral("palette")));
    return card;
}

// Puts a single colour on the board at once. The capture destination and the edit setting play no
// part, and the pending colours stay as they are.
void ScreenCaptureService::handlePickedColor(const QColor& color)
{
    const auto hex = hexString(color);
    if (!hex)
        return;
    addToBoard(makePaletteCard({*hex}), colorPickerMethod);
}

// Makes one card from the pending colours, in the order they were picked, with `appending` last.
// Two pending colours and one appended give a card of three. Returns false, changing nothing, when
// there is no colour at all.
bool ScreenCaptureService::commitPendingPickedColors(const std::optional<QColor>& appending)
{
    // A copy, so the member can be cleared below while the card is built from the full list.
    QStringList hexes = m_pendingHexes;
    if (appending)
        if (const auto hex = hexString(*appending))
            hexes.push_back(*hex);
    if (hexes.isEmpty())
        return false;
    const std::shared_ptr<QorCard> card = makePaletteCard(hexes);
    clearPendingPickedColors();
    addToBoard(card, colorPickerMethod);
    return true;
}

} // namespace quorvane
