#include "views/preview/CardPreviewContent.h"

#include "models/QorCard.h"
#include "platform/time/Scheduler.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "views/cards/CardContentVariants.h"
#include "views/cards/CardSnapshot.h"
#include "views/chrome/PanelFrame.h"
#include "views/editor/CodeEditor.h"
#include "views/markdown/MarkdownPreviewView.h"
#include "views/players/PreviewVideoControls.h"
#include "views/players/VideoCardPlayer.h"
#include "views/players/VideoSurface.h"
#include "viewmodels/PerWindowPreviewState.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QResizeEvent>

namespace quorvane {

namespace {

// The preview panel's rounded corner.
constexpr double panelCornerRadius = 20;

// The editor fills the page; its square corners (the scroll bar's among them)
// are cut to the panel's, which a see-through window does not cut for it.
void fitEditor(QWidget& editor, const QRect& page)
{
    editor.setGeometry(page);
    editor.setMask(PanelFrame::region(QRect(QPoint(), page.size()), panelCornerRadius));
}

} // namespace

PreviewTextContent::PreviewTextContent(const PreviewContentInputs& inputs, const CardPreviewContentServices& services,
                                       QWidget* parent)
    : PreviewContentView(parent), m_card(inputs.card), m_state(inputs.previewState), m_services(services),
      m_isEditable(inputs.isEditable), m_preparer(new PreviewTextPreparer(this))
{
    m_isMarkdown = CardSnapshot::from(*m_card, false).isMarkdown;
    // A note is rendered only while it is read; in edit mode its source shows.
    m_renderMarkdown = m_isMarkdown && !m_isEditable;
    connect(m_preparer, &PreviewTextPreparer::prepared, this,
            [this](const QString& text, PreparedMarkdown markdown) { showText(text, markdown); });
    connect(m_services.viewModel, &QuorvaneViewModel::changed, this, &PreviewTextContent::applyTextZoom);
    m_preparer->prepare(m_card->content(), m_renderMarkdown);
}

PreviewTextContent::~PreviewTextContent() = default;

QWidget* PreviewTextContent::textInput() const
{
    return m_isEditable ? m_editor : nullptr;
}

void PreviewTextContent::showText(const QString& text, const PreparedMarkdown& markdown)
{
    const bool dark = m_services.isDark && m_services.isDark();
    if (m_renderMarkdown) {
        if (!m_markdown) {
            m_markdown = new MarkdownPreviewView(this);
            m_markdown->setBackdrop(m_backdrop);
            m_markdown->setContentOpacity(m_opacity);
            m_markdown->setGeometry(markdownArea());
            m_markdown->show();
        }
        m_markdown->setDark(dark);
        update();
        m_markdown->setContent(markdown ? markdown : MarkdownRendering::prepare(QString()));
    } else {
        if (!m_editor) {
            m_editor = new CodeEditor(*m_services.colorizer, *m_services.scheduler, this);
            fitEditor(*m_editor, rect());
            applyOpacity();
            m_editor->show();
            connect(m_editor, &CodeEditor::textEdited, this, [this](const QString& edited) {
                if (!m_state)
                    return;
                m_state->setEditingText(edited);
                m_state->setHasUnsavedEdits(edited != m_state->originalContent());
            });
        }
        m_editor->setDark(dark);
        update();
        m_appliedZoom = 0;
        applyTextZoom();
        m_editor->setBoundText(text);
        // The editor starts from the card's text: nothing unsaved yet.
        if (m_state) {
            m_state->setEditingText(text);
            m_state->setOriginalContent(text);
            m_state->setTextAtEditStart(text);
            m_state->setHasUnsavedEdits(false);
        }
        if (m_isEditable)
            m_editor->setFocus();
    }
    m_appliedZoom = 0;
    applyTextZoom();
    emit ready();
}

void PreviewTextContent::setContentOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    applyOpacity();
    update();
}

void PreviewTextContent::setBackdrop(const QColor& color)
{
    m_backdrop = color;
    if (m_markdown)
        m_markdown->setBackdrop(color);
    update();
}

void PreviewTextContent::applyOpacity()
{
    if (m_markdown)
        m_markdown->setContentOpacity(m_opacity);
    if (!m_editor)
        return;
    // The page margins are painted here; the text area is the editor's
    // viewport, which paints itself, so it takes an effect. Text is cheap to
    // redraw, and none is kept at full opacity.
    QWidget* page = m_editor->viewport();
    if (m_opacity >= 1) {
        page->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(page->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(page);
        page->setGraphicsEffect(effect);
    }
    effect->setOpacity(m_opacity);
}

void PreviewTextContent::applyTextZoom()
{
    const double zoom = m_services.viewModel->textZoomScale();
    if (zoom == m_appliedZoom)
        return;
    m_appliedZoom = zoom;
    if (m_editor)
        m_editor->applyConfig(CardContentVariants::previewEditorConfig(m_services.viewModel->editorConfig(),
                                                                       m_isEditable, zoom, *m_card, m_isMarkdown));
    if (m_markdown)
        m_markdown->setTextZoom(zoom);
}

void PreviewTextContent::paintEvent(QPaintEvent*)
{
    if (!m_editor && !m_markdown)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (m_markdown) {
        // The page's own canvas, faded already, reaches the panel's rounded
        // edge around the web view.
        painter.setBrush(m_markdown->canvasColor());
        painter.drawRoundedRect(QRectF(rect()), 20, 20);
        return;
    }
    // The editor's margins are part of the page: its base colour reaches the
    // panel's rounded edge. Faded, the text area is left to the editor: a
    // second page under it would show through darker than the slider says.
    painter.setOpacity(m_opacity);
    if (m_opacity < 1) {
        const QWidget* page = m_editor->viewport();
        const QRect textArea(page->mapTo(this, QPoint(0, 0)), page->size());
        painter.setClipRegion(QRegion(rect()).subtracted(textArea));
    }
    painter.setBrush(m_editor->palette().color(QPalette::Base));
    painter.drawRoundedRect(QRectF(rect()), 20, 20);
}

void PreviewTextContent::resizeEvent(QResizeEvent* event)
{
    PreviewContentView::resizeEvent(event);
    if (m_editor)
        fitEditor(*m_editor, rect());
    if (m_markdown)
        m_markdown->setGeometry(markdownArea());
}

QRect PreviewTextContent::markdownArea() const
{
    // The opaque web view stays inside the rounded page and its border.
    return rect().adjusted(markdownInset, markdownInset, -markdownInset, -markdownInset);
}

PreviewVideoContent::PreviewVideoContent(const PreviewContentInputs& inputs,
                                         const CardPreviewContentServices& services, QWidget* parent)
    : PreviewContentView(parent), m_scheduler(*services.scheduler)
{
    m_player = new VideoCardPlayer(inputs.card, VideoDisplayMode::preview, *services.notifications,
                                   *services.videoRegistry, this);
    m_player->setRotation(inputs.card->rotation());
    // A WebM's own size replaces a provisional one: keep it.
    QuorvaneViewModel* board = services.viewModel;
    connect(m_player, &VideoCardPlayer::videoSizeAdopted, this, [board] { board->saveChanges(); });
    connect(m_player, &VideoCardPlayer::playerChanged, this, &PreviewVideoContent::attachControls);
    attachControls(m_player->player());
    placePlayer();
}

PreviewVideoContent::~PreviewVideoContent()
{
    // The player reports its released player while it goes: not to this
    // half-destroyed view.
    disconnect(m_player, nullptr, this, nullptr);
    if (m_controls)
        m_controls->deleteLater();
}

void PreviewVideoContent::attachControls(QMediaPlayer* player)
{
    if (m_controls)
        m_controls->deleteLater();
    // The panel places the bar; until then it stays hidden.
    m_controls = player ? new PreviewVideoControls(player, m_scheduler, parentWidget()) : nullptr;
    if (m_controls)
        m_controls->hide();
}

QWidget* PreviewVideoContent::transportControls() const
{
    return m_controls;
}

void PreviewVideoContent::setZoom(double scale, QPointF offset)
{
    m_scale = scale;
    m_offset = offset;
    placePlayer();
}

void PreviewVideoContent::setRotation(double radians)
{
    m_player->setRotation(radians);
}

void PreviewVideoContent::setContentOpacity(double opacity)
{
    m_player->surface()->setContentOpacity(opacity);
}

void PreviewVideoContent::resizeEvent(QResizeEvent* event)
{
    PreviewContentView::resizeEvent(event);
    placePlayer();
}

void PreviewVideoContent::placePlayer()
{
    // The player fits its video into its own rectangle: scaling that
    // rectangle about the centre zooms the video.
    const QSizeF size = QSizeF(this->size()) * m_scale;
    QRectF frame(QPointF(), size);
    frame.moveCenter(QRectF(rect()).center() + m_offset);
    m_player->setGeometry(frame.toAlignedRect());
    // A video that reaches the panel's edges is rounded with it.
    m_player->surface()->setRoundedArea(QRectF(-QPointF(m_player->pos()), QSizeF(this->size())), panelCornerRadius);
}

CardPreviewContentProvider::CardPreviewContentProvider(CardPreviewContentServices services)
    : m_services(std::move(services))
{
}

PreviewContentView* CardPreviewContentProvider::createContent(const PreviewContentInputs& inputs, QWidget* parent)
{
    if (!inputs.card)
        return nullptr;
    switch (inputs.card->type()) {
    case CardType::text:
        return new PreviewTextContent(inputs, m_services, parent);
    case CardType::video:
        return new PreviewVideoContent(inputs, m_services, parent);
    default:
        return nullptr;
    }
}

} // namespace quorvane
