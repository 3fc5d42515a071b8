#pragma once

#include "media/async/WorkerDelivery.h"
#include "media/preview/AnnotationRenderer.h"
#include "media/preview/DisplayPyramid.h"
#include "media/preview/PreviewGeometry.h"
#include "models/annotation/AnnotationItem.h"
#include "platform/files/AtomicFileWrite.h"

#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class AlertPresenter;
class ImageCache;
class QorCard;
class QuorvaneViewModel;
class SoundEffectsService;
class ThumbnailCache;

// What one save of a preview's image works from: the full decode (never a
// reduced display copy), the shapes and how the image was shown.
struct EditedImageRequest {
    std::shared_ptr<QorCard> card;
    // The card's full, upright image. The shapes are drawn into it; a caller
    // that hands over its only reference spares a copy of a large image.
    QImage image;
    QImage animatedFrame;   // animated cards: the frame shown now (null: none)
    AnnotationList annotations;
    QSizeF viewSize;
    PreviewFitMode fitMode = PreviewFitMode::fit;
    double referenceFitScale = 0;
    // Given, a still image's display levels are made from the saved picture
    // on the worker too, and come with finished(): a preview shows the
    // picture at once, never the one it replaces while they are made.
    std::optional<DisplayPyramid::Options> displayLevels;
    // Asked on the main thread before a still image is written: false when
    // the card's picture changed while the shapes were drawn into the one
    // the request holds (another preview saved meanwhile). Empty: current.
    std::function<bool()> pictureIsCurrent;
};

// Writes an edited image back into the board. A still image becomes a PNG in
// the managed folder (an outside file is never touched) and the board is
// saved at once; the replaced managed file goes only after that save
// succeeded. An animated card is never rewritten: its annotated frame becomes
// a new card. Flattening and PNG encoding run on a worker; the card and the
// board change on the main thread, all at once or not at all.
class EditedImageSaver : public QObject {
    Q_OBJECT
public:
    struct Services {
        ImageCache* images = nullptr;         // nullptr: no cache to drop from
        ThumbnailCache* thumbnails = nullptr; // nullptr: no cache to drop from
        AlertPresenter* alerts = nullptr;     // nullptr: failures are only logged
        SoundEffectsService* sounds = nullptr;
        // Hands over a capture that is not in the board yet.
        std::function<void(const std::shared_ptr<QorCard>&)> deliverCapture;
        QThreadPool* pool = nullptr;          // nullptr: the global pool
    };

    enum class Outcome {
        savedInPlace,   // the card shows the new image
        createdCard,    // a new card holds the annotated frame
        deliveredCapture,
        failed,         // nothing changed; the annotations stay
        nothingToSave,
        staleBase,      // the card's picture changed meanwhile: nothing written
    };

    EditedImageSaver(QuorvaneViewModel& viewModel, Services services, QObject* parent = nullptr);

    // True from start() until finished(): the toolbar locks its actions.
    bool isSaving() const { return m_saving; }
    // True while a finished save writes the card (its field notices are its own).
    bool isWritingCard() const { return m_writingCard; }

    // Starts a save; refused (false) while one runs or when there is nothing
    // to work from. finished() follows on the main thread.
    bool start(EditedImageRequest request);
    // A save that could not start (its picture cannot be read) ends as a
    // failed one: said as any failure is, then finished().
    void failBeforeStart(const QString& error);
    // Off: a failure is only logged, nobody being there to answer an alert
    // (the session ending). On by default.
    void setAlertsOnFailure(bool alerts) { m_alertsOnFailure = alerts; }

signals:
    // `levels`: the final image's display levels, when the request asked for them.
    void finished(quorvane::EditedImageSaver::Outcome outcome, const QImage& finalImage,
                  const std::shared_ptr<quorvane::QorCard>& createdCard,
                  const std::shared_ptr<const quorvane::DisplayPyramid>& levels);

private:
    struct Encoded {
        QImage image;
        QByteArray png;
        // The card's new managed file, written and synced meanwhile, put in
        // place on the main thread (dropped with a save that never finishes).
        std::shared_ptr<AtomicFileWrite::Prepared> file;
        std::shared_ptr<const DisplayPyramid> levels;
        QString error;
    };
    // With `storeFor`, the PNG also goes to the card's managed file as it is
    // encoded (on the worker, so the disk's work overlaps the encoder's).
    static Encoded flattenAndEncode(QImage source, const EditedImageRequest& request, AnnotationRenderer::Flip flip,
                                    std::optional<QUuid> storeFor = std::nullopt);
    void finishStill(const EditedImageRequest& request, const Encoded& encoded);
    void finishAnimated(const EditedImageRequest& request, const Encoded& encoded);
    void fail(const QString& error);
    void done(Outcome outcome, const QImage& image = {}, const std::shared_ptr<QorCard>& created = {},
              const std::shared_ptr<const DisplayPyramid>& levels = {});

    QuorvaneViewModel& m_viewModel;
    Services m_services;
    bool m_saving = false;
    bool m_writingCard = false;
    bool m_alertsOnFailure = true;
    WorkerDelivery m_delivery{this};
};

} // namespace quorvane
