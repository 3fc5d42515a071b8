/*
 * Turns a preview's annotated picture into PNG data and puts the result on the board. start()
 * picks one of two routes, and flattenAndEncode() does the pixel work for both in a worker pool,
 * touching no member state. An Encoded result then comes back to finishStill(), which rewrites the
 * card, or to finishAnimated(), which adds a new one. Once the worker has been started, m_saving
 * stays true until done() clears it and emits finished(); fail() ends there as well. The old
 * managed file is deleted last, after the board has been saved without it.
 */
#include "views/preview/EditedImageSaver.h"

#include "media/images/ImageCache.h"
#include "media/preview/EditedImageEncoding.h"
#include "media/store/ManagedMediaStore.h"
#include "media/thumbnails/ThumbnailCache.h"
#include "models/CardMetadataSnapshot.h"
#include "models/QorCard.h"
#include "platform/Log.h"
#include "platform/archive/CrashPoint.h"
#include "platform/system/SoundEffects.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/folders/AlertPresenter.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QScopedValueRollback>

namespace quorvane {

namespace {

const QString failedToSaveEditedImage = QStringLiteral("Failed to save the edited image");

// Both routes produce PNG, so the kind is fixed here and the dates are left to the caller: a new
// card gives its creation time twice, a rewritten one passes on its own source dates.
CardMetadataSnapshot editedImageMetadata(const QString& fileName, const QImage& image, qint64 bytes,
                                         const std::optional<QDateTime>& created,
                                         const std::optional<QDateTime>& modified)
{
    return CardMetadataSnapshot::fromValues(fileName.trimmed(), QStringLiteral("png"), QSizeF(image.size()), bytes,
                                            created, modified);
}

// "Loop.GIF" gives "Loop_edited.png"; no name gives "Captured_Frame_edited.png".
QString editedFrameFileName(const std::optional<QString>& animatedName)
{
    // The match ignores case and takes just the extension out, so "Loop.GIF" becomes "Loop" before
    // the suffix is added.
    QString base = animatedName.value_or(QString());
    static const QRegularExpression animatedExtensions(QStringLiteral("\\.(gif|webp)"),
                                                       QRegularExpression::CaseInsensitiveOption);
    base.remove(animatedExtensions);
    if (!animatedName)
        base = QStringLiteral("Captured_Frame");
    return base + QStringLiteral("_edited.png");
}

} // namespace

EditedImageSaver::EditedImageSaver(QuorvaneViewModel& viewModel, Services services, QObject* parent)
    : QObject(parent), m_viewModel(viewModel), m_services(std::move(services))
{
}

// Runs on the worker and is static, so it works on its arguments alone. Each error return leaves
// `png` empty and fills `error`; the finish methods test `png` to tell failure from success.
// Without annotations the drawing is skipped and the picture is encoded as it came.
EditedImageSaver::Encoded EditedImageSaver::flattenAndEncode(QImage source, const EditedImageRequest& request,
                                                           AnnotationRenderer::Flip flip, std::optional<QUuid> storeFor)
{
    Encoded out;
    if (!request.annotations.isEmpty()) {
        auto flattened = AnnotationRenderer::flattenInPlace(source, request.annotations, request.viewSize,
                                                            request.fitMode, request.referenceFitScale, flip);
        if (!flattened.ok()) {
            out.error = flattened.errorString();
            return out;
        }
    }
    if (storeFor) {
        // Written beside the old file, never over it: the old one goes only
        // once the board that names the new one is saved.
        QByteArray bytes;
        // The writer lambda borrows `source` and `bytes` by reference, so `source` may be moved
        // into the result only after this call. One encoding serves twice: it fills the file and
        // returns the bytes that become the card's content.
        auto prepared = ManagedMediaStore::prepareMediaData(
            [&source, &bytes](QIODevice& file) -> Result<void> {
                auto png = EditedImageEncoding::writePng(source, file);
                if (!png.ok())
                    return png.error();
                bytes = std::move(png).value();
                CrashPoint::reach(QStringLiteral("edited-image-written"));
                return success();
            },
            QStringLiteral("png"), *storeFor);
        if (!prepared.ok()) {
            out.error = prepared.errorString();
            return out;
        }
        out.file = std::move(prepared).value();
        out.image = std::move(source);
        out.png = std::move(bytes);
    } else {
        auto png = EditedImageEncoding::encodePng(source);
        if (!png.ok()) {
            out.error = png.errorString();
            return out;
        }
        out.image = std::move(source);
        out.png = std::move(png).value();
    }
    // Built from out.image because `source` has been moved from by now in both branches. The
    // levels therefore include the shapes just drawn.
    if (request.displayLevels)
        out.levels = DisplayPyramid::build(out.image, *request.displayLevels);
    return out;
}

// Checks run from cheapest to final: a refused call (a save running, or no card) returns false
// with no signal. The nothing-to-save and plain-capture cases emit finished() before this returns,
// so a caller must be ready for the signal inside the call. Otherwise m_saving is set and the
// outcome follows from the worker.
bool EditedImageSaver::start(EditedImageRequest request)
{
    if (m_saving || !request.card)
        return false;
    const bool animated = request.card->isAnimatedImage();
    if (animated && request.animatedFrame.isNull()) {
        // Rewriting the GIF or WebP as one still frame would lose its animation.
        logInfo(QStringLiteral("Not saving the animated card %1: there is no frame to work from")
                    .arg(request.card->id().toString(QUuid::WithoutBraces)));
        done(Outcome::nothingToSave);
        return false;
    }
    if (!animated && request.image.isNull()) {
        // A card with no model context is not in the board. Having no picture to draw into, it is
        // handed over as it stands, which counts as a started save (true).
        if (!request.card->modelContext() && m_services.deliverCapture) {
            m_services.deliverCapture(request.card);
            done(Outcome::deliveredCapture);
            return true;
        }
        done(Outcome::nothingToSave);
        return false;
    }

    // Set before the job is queued, so a second start() is refused while the worker runs.
    m_saving = true;
    QThreadPool& pool = m_services.pool ? *m_services.pool : *QThreadPool::globalInstance();
    if (animated) {
        // The new card is a plain image: the flips shown are baked in.
        QImage frame = request.animatedFrame.mirrored(request.card->isFlippedHorizontal(),
                                                      request.card->isFlippedVertical());
        // `request` is copied into both lambdas below. Emptying its images first keeps those
        // copies from holding large pictures until the save ends.
        request.animatedFrame = QImage();
        request.image = QImage();
        request.displayLevels.reset(); // the frame goes to a new card, not to the preview
        m_delivery.run(
            pool,
            [frame = std::move(frame), request]() mutable { return flattenAndEncode(std::move(frame), request, {}); },
            [this, request](Encoded encoded) { finishAnimated(request, encoded); });
    } else {
        // Here the pixels are not mirrored: the flip goes to the renderer, and finishStill()
        // leaves the card's flip flags as they are.
        const AnnotationRenderer::Flip flip{request.card->isFlippedHorizontal(), request.card->isFlippedVertical()};
        // A card with a file gets a managed PNG file of its own; one whose
        // bytes live only in the board keeps them there.
        const QString oldPath = request.card->sourceFilePath().value_or(QString());
        // A path inside the managed folder counts even if its file is gone; a path outside counts
        // only while the file exists. A card whose outside file was deleted is thus saved into the
        // board alone.
        const bool writesFile =
            !oldPath.isEmpty() && (ManagedMediaStore::isInsideFolder(oldPath) || QFileInfo::exists(oldPath));
        const std::optional<QUuid> storeFor = writesFile ? std::optional(request.card->id()) : std::nullopt;
        // The only reference travels to the worker, so the shapes are drawn
        // into the decode itself instead of a copy of it.
        QImage image = std::move(request.image);
        request.image = QImage();
        // The copied request holds a shared pointer to the card, which keeps it alive until
        // finishStill() has run.
        m_delivery.run(
            pool,
            [image = std::move(image), request, flip, storeFor]() mutable {
                return flattenAndEncode(std::move(image), request, flip, storeFor);
            },
            [this, request](Encoded encoded) { finishStill(request, encoded); });
    }
    return true;
}

// Adds the annotated frame as a new image card and reads nothing but the file name from the
// animated one. The PNG lives in the card's content, as no file was prepared on this route.
void EditedImageSaver::finishAnimated(const EditedImageRequest& request, const Encoded& encoded)
{
    if (encoded.png.isEmpty()) {
        fail(encoded.error);
        return;
    }
    const QorCard& animatedCard = *request.card;
    auto card = QorCard::create(CardType::image, encoded.png);
    card->setUpdatedAt(QDateTime::currentDateTimeUtc());
    // Shown and original size both start as the frame's pixel size, so a 480 by 270 frame gives a
    // card of 480 by 270.
    card->setWidth(encoded.image.width());
    card->setHeight(encoded.image.height());
    card->setOriginalWidth(encoded.image.width());
    card->setOriginalHeight(encoded.image.height());
    card->setSourceFileName(editedFrameFileName(animatedCard.sourceFileName()));
    card->applyMetadataSnapshot(editedImageMetadata(*card->sourceFileName(), encoded.image, encoded.png.size(),
                                                    card->createdAt(), card->createdAt()));

    // The card has to be in the board before the save and the cache rebuild that follow, or
    // neither would include it.
    m_viewModel.insertCards({card}, QStringLiteral("annotation"));
    m_viewModel.localThumbnailCardIDs().insert(card->id());
    m_viewModel.saveChanges();
    m_viewModel.rebuildVisibleCardCaches();
    if (m_services.sounds)
        m_services.sounds->play(SoundEffect::cardCreated);
    m_viewModel.generateTextPreviewsIfNeeded({card});
    done(Outcome::createdCard, encoded.image, card);
}

// Checks everything that can stop the save before the first change to the card: the encoding, then
// whether the picture is still current, then the file's commit. After that come the card's fields,
// the caches, the board's bookkeeping and its save.
void EditedImageSaver::finishStill(const EditedImageRequest& request, const Encoded& encoded)
{
    if (encoded.png.isEmpty()) {
        fail(encoded.error);
        return;
    }
    if (request.pictureIsCurrent && !request.pictureIsCurrent()) {
        // Written now, the shapes would go over an older picture and wipe
        // out what was saved since: the prepared file is dropped unused.
        logInfo(QStringLiteral("Not saving the edited image of card %1: its picture changed meanwhile")
                    .arg(request.card->id().toString(QUuid::WithoutBraces)));
        done(Outcome::staleBase);
        return;
    }
    QorCard& card = *request.card;
    // Holds until this method returns, so isWritingCard() is still true while finished() is being
    // emitted from here.
    const QScopedValueRollback writing(m_writingCard, true);
    const bool inStore = card.modelContext() != nullptr;
    // Taken before any field changes, because replaceSidebarFilterFacets() below needs the card's
    // old facets next to its new ones.
    std::optional<QuorvaneViewModel::SidebarFilterFacetSnapshot> before;
    if (inStore)
        before = QuorvaneViewModel::sidebarFilterFacetSnapshot(card);

    const QString oldPath = card.sourceFilePath().value_or(QString());
    const bool oldIsManaged = !oldPath.isEmpty() && ManagedMediaStore::isInsideFolder(oldPath);
    std::optional<QString> newPath;
    std::optional<QString> replacedFile;
    QString fileName = card.sourceFileName().value_or(QString());
    if (encoded.file) {
        // Putting the file in place comes before any setter, so a failed commit leaves the card
        // with its old content and path.
        if (const auto placed = encoded.file->commit(); !placed.ok()) {
            fail(placed.errorString());
            return;
        }
        CrashPoint::reach(QStringLiteral("edited-image-placed"));
        newPath = encoded.file->targetPath();
        // Compared as absolute paths: if the new file took the old one's place, deleting the "old"
        // file at the end would delete the picture just saved.
        if (oldIsManaged && QFileInfo(oldPath).absoluteFilePath() != QFileInfo(*newPath).absoluteFilePath())
            replacedFile = oldPath;
        // Only the last extension is replaced: "photo.v2.jpg" becomes "photo.v2.png". A card
        // without a file name takes its base from the old path.
        const QString base = QFileInfo(fileName.isEmpty() ? oldPath : fileName).completeBaseName();
        fileName = base + QStringLiteral(".png");
    }

    card.setContent(encoded.png);
    if (newPath) {
        card.setSourceFilePath(*newPath);
        card.setSourceFileName(fileName);
    }
    card.setUpdatedAt(QDateTime::currentDateTimeUtc());
    card.applyMetadataSnapshot(editedImageMetadata(card.sourceFileName().value_or(QString()), encoded.image,
                                                   encoded.png.size(), card.sourceCreatedAt(),
                                                   card.sourceModifiedAt()));
    // The card keeps its id while its picture changes, so entries stored under that id would go on
    // showing the old image.
    if (m_services.images)
        m_services.images->invalidate(card.id());
    if (m_services.thumbnails)
        m_services.thumbnails->invalidate(card.id());

    // A capture outside the board has no facets, visible caches or board save to update; it is
    // handed over with its new content and the method ends here.
    if (!inStore) {
        if (m_services.deliverCapture)
            m_services.deliverCapture(request.card);
        done(Outcome::deliveredCapture, encoded.image, {}, encoded.levels);
        return;
    }
    if (before)
        m_viewModel.replaceSidebarFilterFacets(card, *before);
    m_viewModel.localThumbnailCardIDs().insert(card.id());
    m_viewModel.rebuildVisibleCardCaches();
    // The order of the test matters: the replaced file is deleted only if saveNow() reports
    // success. Otherwise the board on disk may still name it, and it stays.
    if (m_viewModel.saveNow() && replacedFile)
        ManagedMediaStore::deleteManagedFileIfNeeded(replacedFile);
    done(Outcome::savedInPlace, encoded.image, {}, encoded.levels);
}

// Does nothing while a save runs, since fail() would clear m_saving and report an end for a job
// still on the worker.
void EditedImageSaver::failBeforeStart(const QString& error)
{
    if (!m_saving)
        fail(error);
}

// The log entry is written in any case; the alert needs both a presenter and m_alertsOnFailure. It
// is shown before done(), so m_saving still blocks a new save while the alert is open.
void EditedImageSaver::fail(const QString& error)
{
    logFailure(QStringLiteral("save the edited image"), error);
    if (m_services.alerts && m_alertsOnFailure) {
        AlertDescription alert;
        alert.style = AlertDescription::Style::warning;
        alert.messageText = failedToSaveEditedImage;
        alert.informativeText = error;
        alert.buttons = {QStringLiteral("OK")};
        m_services.alerts->runModal(alert, {}, {});
    }
    done(Outcome::failed);
}

void EditedImageSaver::done(Outcome outcome, const QImage& image, const std::shared_ptr<QorCard>& created,
                            const std::shared_ptr<const DisplayPyramid>& levels)
{
    // Cleared before the signal, so a slot connected to finished() can start the next save at
    // once.
    m_saving = false;
    emit finished(outcome, image, created, levels);
}

} // namespace quorvane
