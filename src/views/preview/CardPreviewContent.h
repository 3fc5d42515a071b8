#pragma once

#include "views/markdown/MarkdownRendering.h"
#include "views/preview/PreviewPanelHost.h"

#include <QPointer>

#include <functional>
#include <memory>

class QMediaPlayer;

namespace quorvane {

class CodeColorizer;
class CodeEditor;
class MarkdownPreviewView;
class NotificationCenter;
class PreviewTextPreparer;
class PreviewVideoControls;
class QuorvaneViewModel;
class Scheduler;
class VideoCardPlayer;
class VideoPlaybackRegistry;

struct CardPreviewContentServices {
    // All required but `isDark` (false: light pages and editors).
    QuorvaneViewModel* viewModel = nullptr;
    NotificationCenter* notifications = nullptr;
    Scheduler* scheduler = nullptr;
    CodeColorizer* colorizer = nullptr;
    VideoPlaybackRegistry* videoRegistry = nullptr;
    std::function<bool()> isDark;
};

// A text card in a preview: the rendered page of a Markdown note while it is
// read, otherwise the code editor on the card's text (editable in text edit
// mode, where every change goes into the window's edited text). The text is
// decoded, and Markdown rendered, on a worker; the board's text zoom applies.
class PreviewTextContent final : public PreviewContentView {
    Q_OBJECT
public:
    PreviewTextContent(const PreviewContentInputs& inputs, const CardPreviewContentServices& services,
                       QWidget* parent = nullptr);
    ~PreviewTextContent() override;

    QWidget* textInput() const override;
    void setContentOpacity(double opacity) override;
    void setBackdrop(const QColor& color) override;
    // The page stays whole under what lies over it; the text starts below.
    void setTopInset(int inset) override;
    double contentOpacity() const { return m_opacity; }
    // Whichever shows the text once it is prepared (null before).
    CodeEditor* editor() const { return m_editor; }
    MarkdownPreviewView* markdownView() const { return m_markdown; }
    bool rendersMarkdown() const { return m_renderMarkdown; }

signals:
    void ready();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showText(const QString& text, const PreparedMarkdown& markdown);
    void applyTextZoom();
    void applyOpacity();
    QRect markdownArea() const;
    QRect editorArea() const;

    // Clear of a 20-px rounded corner and a 2-px border.
    static constexpr int markdownInset = 8;

    std::shared_ptr<QorCard> m_card;
    QPointer<PerWindowPreviewState> m_state;
    CardPreviewContentServices m_services;
    bool m_isEditable = false;
    bool m_isMarkdown = false;
    bool m_renderMarkdown = false;
    double m_appliedZoom = 0;
    double m_opacity = 1;
    int m_topInset = 0;
    QColor m_backdrop = Qt::black;
    PreviewTextPreparer* m_preparer = nullptr;
    CodeEditor* m_editor = nullptr;
    MarkdownPreviewView* m_markdown = nullptr;
};

// A video card in a preview: the card's player fitted into the panel, zoomed
// and panned with it, rotated by the card's rotation, with its transport bar.
class PreviewVideoContent final : public PreviewContentView {
    Q_OBJECT
public:
    PreviewVideoContent(const PreviewContentInputs& inputs, const CardPreviewContentServices& services,
                        QWidget* parent = nullptr);
    ~PreviewVideoContent() override;

    void setZoom(double scale, QPointF offset) override;
    void setRotation(double radians) override;
    void setContentOpacity(double opacity) override;
    QWidget* transportControls() const override;
    VideoCardPlayer* player() const { return m_player; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placePlayer();
    void attachControls(QMediaPlayer* player);

    VideoCardPlayer* m_player = nullptr;
    QPointer<PreviewVideoControls> m_controls;
    Scheduler& m_scheduler;
    double m_scale = 1;
    QPointF m_offset;
};

// The preview content of text and video cards; other kinds are the panel's own.
class CardPreviewContentProvider final : public PreviewContentProvider {
public:
    explicit CardPreviewContentProvider(CardPreviewContentServices services);
    PreviewContentView* createContent(const PreviewContentInputs& inputs, QWidget* parent) override;

private:
    CardPreviewContentServices m_services;
};

} // namespace quorvane
