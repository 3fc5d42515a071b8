/*
 * Supplies what a preview shows behind and inside its content: a background colour, an editor
 * configuration and decoded text. The first two are plain functions of the card and its snapshot.
 * PreviewTextPreparer does the slow part on the global thread pool and reports through its
 * `prepared` signal, with a generation count separating the latest request from older ones.
 */
#include "views/cards/CardContentVariants.h"

#include "media/async/WorkerDelivery.h"
#include "models/QorCard.h"
#include "views/cards/CardContentPainter.h"
#include "views/cards/CardSnapshot.h"
#include "views/editor/CodeLanguages.h"

#include <QStringDecoder>
#include <QThreadPool>

#include <cmath>

namespace quorvane {

namespace CardContentVariants {

QColor previewBackground(const QorCard& card, const CardSnapshot& snapshot)
{
    switch (snapshot.type) {
    case CardType::palette:
        return QColor(255, 255, 255, 10);
    case CardType::image:
        // No colour, a cleared one and an unreadable one all end up transparent.
        return CardContentPainter::cardBackgroundColor(&card, &snapshot).value_or(QColor(Qt::transparent));
    default:
        return Qt::transparent;
    }
}

// `board` is taken by value, so the changes stay in the returned copy and the board's own settings
// are untouched.
EditorConfig previewEditorConfig(EditorConfig board, bool isEditable, double textZoom, const QorCard& card,
                                 bool snapshotIsMarkdown)
{
    board.isEditable = isEditable;
    // A zoom that is zero, negative or not finite counts as 1.0; size 14 at zoom 1.5 becomes 21.
    board.fontSize = board.fontSize * (std::isfinite(textZoom) && textZoom > 0 ? textZoom : 1.0);
    const QString name = card.sourceFileName().value_or(QString());
    // A file name decides the language even when the snapshot says Markdown; that flag counts only
    // when the name is missing or empty.
    if (!name.isEmpty())
        board.language = CodeLanguages::detect(name);
    else
        board.language = snapshotIsMarkdown ? CodeLanguage::markdown : CodeLanguage::plainText;
    board.textInsetHorizontal = 70;
    board.textInsetVertical = 30;
    return board;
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

// Defined here because unique_ptr needs the complete Delivery type to destroy it, and the header
// only declares it.
PreviewTextPreparer::~PreviewTextPreparer() = default;

void PreviewTextPreparer::prepare(QByteArray bytes, bool renderMarkdown)
{
    // Must come before run, so that the new work belongs to the new generation and results still
    // under way count as old.
    m_delivery->delivery.advanceGeneration();
    struct Prepared {
        QString text;
        PreparedMarkdown markdown;
    };
    // The worker captures its input by value, since it may run after prepare has returned, and
    // does not touch this object. Only the last function uses `this`, to emit the signal.
    m_delivery->delivery.run(
        *QThreadPool::globalInstance(),
        [bytes = std::move(bytes), renderMarkdown]() {
            QStringDecoder decoder(QStringDecoder::Utf8);
            QString text = decoder.decode(bytes);
            // The error flag is set by the conversion to QString above, so it can only be read
            // after it. Clearing the text here also means that Markdown is prepared from the empty
            // text.
            if (decoder.hasError())
                text.clear();
            // The Markdown stays null unless it was asked for, so receivers must expect null.
            Prepared result{text, nullptr};
            if (renderMarkdown)
                result.markdown = MarkdownRendering::prepare(text);
            return result;
        },
        [this](Prepared result) { emit prepared(result.text, result.markdown); });
}

} // namespace quorvane
