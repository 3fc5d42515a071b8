#pragma once

#include "viewmodels/services/EditorConfig.h"
#include "views/markdown/MarkdownRendering.h"

#include <QColor>
#include <QObject>

#include <memory>

namespace quorvane {

class QorCard;
struct CardSnapshot;

// Card content in previews: the background behind it, and the preview
// editor's configuration.
namespace CardContentVariants {

// Palette previews get a faint white, image cards their background colour.
QColor previewBackground(const QorCard& card, const CardSnapshot& snapshot);

// The preview editor's settings: the board's, with the edit mode, the text
// zoom, the language of the card's file name and the preview's insets.
EditorConfig previewEditorConfig(EditorConfig board, bool isEditable, double textZoom, const QorCard& card,
                                 bool snapshotIsMarkdown);

} // namespace CardContentVariants

// Decodes a previewed text card on a worker (invalid UTF-8 reads as empty)
// and renders it as Markdown when asked. A newer request drops older results.
class PreviewTextPreparer : public QObject {
    Q_OBJECT
public:
    explicit PreviewTextPreparer(QObject* parent = nullptr);
    ~PreviewTextPreparer() override;

    void prepare(QByteArray bytes, bool renderMarkdown);

signals:
    void prepared(const QString& text, quorvane::PreparedMarkdown markdown);

private:
    struct Delivery;
    std::unique_ptr<Delivery> m_delivery;
};

} // namespace quorvane
