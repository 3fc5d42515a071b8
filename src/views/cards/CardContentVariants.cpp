#include "views/cards/CardContentVariants.h"

#include "media/async/WorkerDelivery.h"
#include "media/color/ColorHex.h"
#include "models/QorCard.h"
#include "views/cards/CardContentPainter.h"
#include "views/cards/CardSnapshot.h"
#include "views/editor/CodeLanguages.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QStringDecoder>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace CardContentVariants {

CanvasImageRequest canvasImageRequest(double displayWidth, std::optional<double> mainWindowWidth, double screenScale)
{
    const double window = mainWindowWidth && *mainWindowWidth > 0 ? *mainWindowWidth : 1920.0;
    const double share = displayWidth / window * 100.0;
    if (share > 40.0)
        return {true, 0};
    const int detail = share > 15.0 ? 512 : share > 5.0 ? 256 : 64;
    const double scale = std::isfinite(screenScale) && screenScale > 0 ? screenScale : 2.0;
    return {false, std::max(1, int(detail * scale))};
}

double noteCornerRadius(qint64 cornerStyle, QSizeF displaySize)
{
    const double m = std::min(displaySize.width(), displaySize.height());
    switch (cornerStyle) {
    case 3:
        return 0.0;
    case 2:
        return 0.5 * m;
    case 1:
        return 0.25 * m;
    default:
        return 0.1 * m;
    }
}

QFont noteFont(const QorCard& card, double scale)
{
    const double size = card.commentFontSize() * std::max(scale, 0.0001);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const QString name = card.commentFontName();
    if (!name.isEmpty() && QFontDatabase::families().contains(name))
        font.setFamily(name);
    font.setPointSizeF(std::max(size, 0.0001));
    font.setBold(card.commentIsBold());
    font.setItalic(card.commentIsItalic());
    font.setUnderline(card.commentIsUnderline());
    return font;
}

Qt::Alignment noteAlignment(const QString& alignment)
{
    if (alignment == QLatin1String("center"))
        return Qt::AlignHCenter | Qt::AlignTop;
    if (alignment == QLatin1String("trailing"))
        return Qt::AlignRight | Qt::AlignTop;
    return Qt::AlignLeft | Qt::AlignTop;
}

void paintTextNote(QPainter& painter, const QRectF& frame, const QorCard& card, double scale)
{
    const std::optional<QString> text = card.stringContent();
    if (card.type() != CardType::comment || !text)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = noteCornerRadius(card.commentCornerStyle(), frame.size());
    QPainterPath shape;
    shape.addRoundedRect(frame, radius, radius);
    painter.setClipPath(shape, Qt::IntersectClip);
    if (const auto background = card.commentBackgroundColorHex()) {
        if (const auto color = colorFromHex(*background))
            painter.fillPath(shape, *color);
    }
    painter.setFont(noteFont(card, scale));
    painter.setPen(colorFromHex(card.commentTextColorHex()).value_or(QColor(Qt::white)));
    const double padding = 8.0 * scale;
    painter.drawText(frame.adjusted(padding, padding, -padding, -padding),
                     int(noteAlignment(card.commentAlignment())) | Qt::TextWordWrap, *text);
    painter.restore();
}

QTransform previewTransform(const QRectF& area, bool flipH, bool flipV, double rotation, double scale, QPointF offset)
{
    // Read right to left: flip, rotate, scale about the centre, then offset.
    QTransform transform;
    transform.translate(area.center().x() + offset.x(), area.center().y() + offset.y());
    transform.scale(scale, scale);
    transform.rotateRadians(std::isfinite(rotation) ? rotation : 0.0);
    transform.scale(flipH ? -1 : 1, flipV ? -1 : 1);
    transform.translate(-area.center().x(), -area.center().y());
    return transform;
}

QRectF previewImageRect(const QRectF& area, QSizeF image, PreviewFitMode mode)
{
    if (image.isEmpty())
        return {};
    const QSizeF size = image.scaled(area.size(), mode == PreviewFitMode::fit ? Qt::KeepAspectRatio
                                                                             : Qt::KeepAspectRatioByExpanding);
    return QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

void paintPreviewImage(QPainter& painter, const QRectF& area, const QImage& image, const QorCard& card,
                       PreviewFitMode mode, double scale, QPointF offset, bool pixelPerfect)
{
    if (image.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !pixelPerfect);
    painter.setTransform(previewTransform(area, card.isFlippedHorizontal(), card.isFlippedVertical(), card.rotation(),
                                          scale, offset),
                         true);
    painter.drawImage(previewImageRect(area, QSizeF(image.size()), mode),
                      card.isGrayscale() ? CardContentPainter::grayscaleKeepingAlpha(image) : image);
    painter.restore();
}

QColor previewBackground(const QorCard& card, const CardSnapshot& snapshot)
{
    switch (snapshot.type) {
    case CardType::palette:
        return QColor(255, 255, 255, 10);
    case CardType::image:
        return CardContentPainter::cardBackgroundColor(&card, &snapshot).value_or(QColor(Qt::transparent));
    default:
        return Qt::transparent;
    }
}

EditorConfig previewEditorConfig(EditorConfig board, bool isEditable, double textZoom, const QorCard& card,
                                 bool snapshotIsMarkdown)
{
    board.isEditable = isEditable;
    board.fontSize = board.fontSize * (std::isfinite(textZoom) && textZoom > 0 ? textZoom : 1.0);
    const QString name = card.sourceFileName().value_or(QString());
    if (!name.isEmpty())
        board.language = CodeLanguages::detect(name);
    else
        board.language = snapshotIsMarkdown ? CodeLanguage::markdown : CodeLanguage::plainText;
    board.textInsetHorizontal = 70;
    board.textInsetVertical = 30;
    return board;
}

bool shouldSeedEditor(bool isNewCardOrUpdate, bool hasUnsavedEdits)
{
    return isNewCardOrUpdate || !hasUnsavedEdits;
}

} // namespace CardContentVariants

struct PreviewTextPreparer::Delivery {
    explicit Delivery(QObject* owner) : delivery(owner) {}
    WorkerDelivery delivery;
};

PreviewTextPreparer::PreviewTextPreparer(QObject* parent)
    : QObject(parent), m_delivery(std::make_unique<Delivery>(this))
{
}

PreviewTextPreparer::~PreviewTextPreparer() = default;

void PreviewTextPreparer::cancel()
{
    m_delivery->delivery.advanceGeneration();
}

void PreviewTextPreparer::prepare(QByteArray bytes, bool renderMarkdown)
{
    m_delivery->delivery.advanceGeneration();
    struct Prepared {
        QString text;
        PreparedMarkdown markdown;
    };
    m_delivery->delivery.run(
        *QThreadPool::globalInstance(),
        [bytes = std::move(bytes), renderMarkdown]() {
            QStringDecoder decoder(QStringDecoder::Utf8);
            QString text = decoder.decode(bytes);
            if (decoder.hasError())
                text.clear();
            Prepared result{text, nullptr};
            if (renderMarkdown)
                result.markdown = MarkdownRendering::prepare(text);
            return result;
        },
        [this](Prepared result) { emit prepared(result.text, result.markdown); });
}

} // namespace quorvane
