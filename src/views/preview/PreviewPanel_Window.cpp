// Window state: ghost mode, hover, and collapsing a per-card window to a tile.
#include "views/preview/PreviewPanel.h"

#include "models/QorCard.h"
#include "viewmodels/preview/PreviewCollapse.h"
#include "views/preview/OpacitySlider.h"
#include "views/preview/PreviewImageView.h"
#include "views/preview/PreviewIndicators.h"
#include "views/preview/PreviewInfoOverlay.h"
#include "views/preview/PreviewToolbar.h"
#include "views/preview/PreviewWindowButton.h"
#include "viewmodels/PerWindowPreviewState.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLayout>
#include <QPropertyAnimation>
#include <QScreen>

namespace quorvane {

void PreviewPanel::syncWindowState()
{
    syncHoverPeek(false);
    // The I key and ghost mode change the one information flag of every window.
    syncInfoVisibility();
    const bool ghost = m_host.isGhostMode();
    const bool indicator = m_host.showsGhostIndicator();
    // The window layer reports every change of its own: act on these two only.
    if (m_windowStateSeen && ghost == m_seenGhostMode && indicator == m_seenGhostIndicator)
        return;
    m_windowStateSeen = true;
    m_seenGhostMode = ghost;
    m_seenGhostIndicator = indicator;
    if (m_ghostIndicator) {
        m_ghostIndicator->setGhostMode(ghost);
        m_ghostIndicator->setVisible(!m_collapsed && indicator);
    }
    // Ghost mode hides the window buttons, the slider and the card actions
    // even under the pointer.
    if (ghost) {
        if (m_controls)
            m_controls->hide();
        if (m_slider)
            m_slider->hide();
    } else if (m_hovered) {
        if (m_controls)
            m_controls->show();
        if (m_slider)
            m_slider->setVisible(!m_collapsed);
    }
    syncPreviewToolbar();
    layoutChildren();
}

void PreviewPanel::toggleCollapse()
{
    QWidget* top = window();
    if (!top || !m_host.isPerCard())
        return;
    QScreen* screen = top->screen() ? top->screen() : QGuiApplication::primaryScreen();
    const QRectF screenRect = screen ? QRectF(screen->geometry()) : QRectF(0, 0, 0, 0);
    const QRectF frame = PreviewCollapse::toBottomLeftSpace(QRectF(top->geometry()), screenRect);
    QRectF target;
    if (!m_collapsed) {
        // A text being typed is kept as a shape: the tile has no room for its field.
        if (m_annotation.isTyping())
            m_annotation.commitText();
        m_preCollapseFrame = frame;
        m_host.setCollapsedPreFrame(top->geometry());
        m_preCollapseFitMode = m_imageView ? m_imageView->fitMode() : PreviewFitMode::fit;
        stopSpringBack();
        m_preCollapseScale = m_scale;
        m_preCollapseOffset = m_offset;
        if (m_imageView)
            m_imageView->setFitMode(PreviewFitMode::fill);
        m_scale = 1;
        m_offset = {};
        const auto step = PreviewCollapse::collapse(frame, m_savedCollapsedFrame);
        m_savedCollapsedFrame = step.savedCollapsedFrame;
        target = step.target;
        m_collapsed = true;
    } else {
        if (m_imageView)
            m_imageView->setFitMode(m_preCollapseFitMode);
        m_scale = m_preCollapseScale;
        m_offset = m_preCollapseOffset;
        std::optional<QRectF> visible;
        if (screen)
            visible = PreviewCollapse::toBottomLeftSpace(QRectF(screen->availableGeometry()), screenRect);
        const auto step = PreviewCollapse::expand(frame, m_preCollapseFrame, visible);
        m_savedCollapsedFrame = step.savedCollapsedFrame;
        target = step.target;
        m_collapsed = false;
        m_host.setCollapsedPreFrame(std::nullopt);
    }
    syncZoom();
    syncInfoVisibility();
    syncSurfaceMode();
    syncSaveShortcut();
    syncPreviewToolbar();
    syncAnnotationVisibility();
    if (m_ghostIndicator)
        m_ghostIndicator->setVisible(!m_collapsed && m_host.showsGhostIndicator());
    syncTextZoomIndicator();
    if (m_maximizeButton)
        m_maximizeButton->setVisible(!m_collapsed);
    if (m_infoButton)
        m_infoButton->setVisible(!m_collapsed);
    if (m_controls) {
        const int pad = m_collapsed ? 8 : 14;
        m_controls->layout()->setContentsMargins(pad, pad, pad, pad);
        m_controls->adjustSize();
    }
    const QRect topLeft = PreviewCollapse::toTopLeftSpace(target, screenRect).toRect();
    // A collapsed tile cannot be resized: its minimum and maximum are its size.
    // The panel follows the window down to the tile, so that it rounds all
    // four of the tile's corners, not a corner of a larger face.
    const int least = m_collapsed ? 0 : expandedMinimum;
    setMinimumSize(least, least);
    if (m_collapsed) {
        top->setFixedSize(topLeft.size());
    } else {
        top->setMinimumSize(0, 0);
        top->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    if (!m_pressOwnsFrameChange && QGuiApplication::mouseButtons() != Qt::NoButton) {
        m_pressOwnsFrameChange = true;
        qApp->installEventFilter(this);
    }
    if (m_frameAnimationMs <= 0) {
        top->setGeometry(topLeft);
    } else {
        if (m_frameAnimation)
            m_frameAnimation->stop();
        m_frameAnimation = new QPropertyAnimation(top, "geometry", this);
        m_frameAnimation->setDuration(m_frameAnimationMs);
        m_frameAnimation->setEasingCurve(QEasingCurve::InOutQuad);
        m_frameAnimation->setEndValue(topLeft);
        m_frameAnimation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    layoutChildren();
}

void PreviewPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_appeared) {
        m_appeared = true;
        applyInitialEditModeIfNeeded();
    }
    if (window() != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    // Now in its window, whose background lies under everything.
    syncContentBackdrop();
    layoutChildren();
}

bool PreviewPanel::isInCardText(const QObject* object) const
{
    const auto* widget = qobject_cast<const QWidget*>(object);
    return widget && m_provided && m_card->type() == CardType::text && m_provided->isAncestorOf(widget);
}

bool PreviewPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (m_provided && (watched == m_provided->textInput() || isInCardText(watched)) &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods =
            key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
        if (key->key() == Qt::Key_E && mods == Qt::ControlModifier) {
            event->accept();
            if (event->type() == QEvent::KeyPress) {
                // Switching rebuilds the content, editor included: not while
                // the editor is still handling its key.
                QMetaObject::invokeMethod(this, [this] { toggleEditMode(); }, Qt::QueuedConnection);
            }
            return true;
        }
    }
    if (watched == m_heldByPopup && event->type() == QEvent::Hide) {
        m_heldByPopup->removeEventFilter(this);
        m_heldByPopup = nullptr;
        if (!rect().contains(mapFromGlobal(QCursor::pos())))
            setHovered(false);
    }
    // The press of a double click that expanded the tile has ended.
    if (m_pressOwnsFrameChange && event->type() == QEvent::MouseButtonRelease &&
        QGuiApplication::mouseButtons() == Qt::NoButton) {
        m_pressOwnsFrameChange = false;
        qApp->removeEventFilter(this);
    }
    // The user drags the expanded window: forget where the tile was. Our own
    // frame change is no drag, though it may run with that press still down.
    if (watched == m_watchedWindow && event->type() == QEvent::Move && !m_collapsed &&
        QGuiApplication::mouseButtons() != Qt::NoButton && !m_frameAnimation && !m_pressOwnsFrameChange)
        m_savedCollapsedFrame.reset();
    return QWidget::eventFilter(watched, event);
}

void PreviewPanel::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void PreviewPanel::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // A list opened from the toolbar (the palette value format) takes the
    // pointer: hiding the toolbar now would close it at once.
    QWidget* popup = QApplication::activePopupWidget();
    QWidget* opener = popup ? popup->parentWidget() : nullptr; // a popup is a window: walk past it
    if (opener && (opener == this || isAncestorOf(opener))) {
        if (m_heldByPopup != popup) {
            m_heldByPopup = popup;
            popup->installEventFilter(this);
        }
        return;
    }
    setHovered(false);
}

void PreviewPanel::setHovered(bool hovered)
{
    m_hovered = hovered;
    if (hovered) {
        m_controls->setVisible(!m_host.isGhostMode());
        for (QAbstractButton* button : {m_closeButton, m_maximizeButton})
            if (button)
                static_cast<WindowButton*>(button)->setShowsGlyph(true);
        m_slider->setVisible(!m_collapsed && !m_host.isGhostMode());
        if (m_previewToolbar)
            syncPreviewToolbar();
    } else {
        m_controls->hide();
        m_slider->hide();
        // The card actions stay while annotating: Save lives there.
        if (m_previewToolbar && !m_annotation.isActive())
            m_previewToolbar->hide();
    }
    layoutChildren();
}

} // namespace quorvane
