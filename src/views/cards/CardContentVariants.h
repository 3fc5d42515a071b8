#pragma once

#include "viewmodels/services/EditorConfig.h"
#include "views/markdown/MarkdownRendering.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QTransform>

#include <optional>

class QPainter;

namespace quorvane {

class QorCard;
struct CardSnapshot;

// Card content on the canvas and in previews: the level of detail a canvas
// card asks for, text notes, the preview's image transform and background,
// and the preview editor's configuration and seeding.
namespace CardContentVariants {

// What a canvas image card loads for its size on screen: the cropped full
// image above 40 % of the main window's width, else a thumbnail of 512, 256
// or 64 points (above 15 %, above 5 %, else) times the screen scale.
struct CanvasImageRequest {
    bool croppedFullImage = false;
    int maxPixel = 0;
};
CanvasImageRequest canvasImageRequest(double displayWidth, std::optional<double> mainWindowWidth, double screenScale);

// Text notes.
double noteCornerRadius(qint64 cornerStyle, QSizeF displaySize);
QFont noteFont(const QorCard& card, double scale);
Qt::Alignment noteAlignment(const QString& alignment);
void paintTextNote(QPainter& painter, const QRectF& frame, const QorCard& card, double scale);

// The preview's image transform about the area's centre: flips, then the
// rotation (radians, clockwise), then the scale, then the offset; the image
// is fitted or filled into the area first.
enum class PreviewFitMode { fit, fill };
QTransform previewTransform(const QRectF& area, bool flipH, bool flipV, double rotation, double scale, QPointF offset);
QRectF previewImageRect(const QRectF& area, QSizeF image, PreviewFitMode mode);
// Pixel-perfect images are drawn without interpolation; grey cards without
// colour (alpha kept).
void paintPreviewImage(QPainter& painter, const QRectF& area, const QImage& image, const QorCard& card,
                       PreviewFitMode mode, double scale, QPointF offset, bool pixelPerfect);
// Palette previews get a faint white, image cards their background colour.
QColor previewBackground(const QorCard& card, const CardSnapshot& snapshot);

// The preview editor's settings: the board's, with the edit mode, the text
// zoom, the language of the card's file name and the preview's insets.
EditorConfig previewEditorConfig(EditorConfig board, bool isEditable, double textZoom, const QorCard& card,
                                 bool snapshotIsMarkdown);

// Whether the editor's state is seeded from the prepared text when it comes
// into view: for a new card or a new update time, or when nothing is unsaved;
// never over unsaved edits of the same card version.
bool shouldSeedEditor(bool isNewCardOrUpdate, bool hasUnsavedEdits);

} // namespace CardContentVariants

// Decodes a previewed text card on a worker (invalid UTF-8 reads as empty)
// and renders it as Markdown when asked. A newer request drops older results.
class PreviewTextPreparer : public QObject {
    Q_OBJECT
public:
    explicit PreviewTextPreparer(QObject* parent = nullptr);
    ~PreviewTextPreparer() override;

    void prepare(QByteArray bytes, bool renderMarkdown);
    void cancel();

signals:
    void prepared(const QString& text, quorvane::PreparedMarkdown markdown);

private:
    struct Delivery;
    std::unique_ptr<Delivery> m_delivery;
};

} // namespace quorvane
