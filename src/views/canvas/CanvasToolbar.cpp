#include "views/canvas/CanvasToolbar.h"

#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/canvas/CanvasState.h"
#include "views/panels/FolderToolbarButtonLabel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

QWidget* pill(QWidget* parent, const QString& name)
{
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(8);
    return box;
}

QToolButton* toolButton(QWidget* parent, const QString& text, const QString& accessibleName)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAccessibleName(accessibleName);
    button->setFixedSize(28, 28);
    return button;
}

} // namespace

void CanvasToolbar::setBadgeInset(int pixels)
{
    if (auto* row = qobject_cast<QHBoxLayout*>(layout())) {
        const QMargins margins = row->contentsMargins();
        if (margins.left() != 25 + pixels)
            row->setContentsMargins(25 + pixels, margins.top(), margins.right(), margins.bottom());
    }
}

CanvasToolbar::CanvasToolbar(QuorvaneViewModel& board, CanvasState& state, Actions actions, QWidget* parent)
    : QWidget(parent), m_board(board), m_state(state), m_actions(std::move(actions))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral(
        "#namePill, #smoothingPill, #opacityPill { background: rgba(0,0,0,153); border-radius: 10px; }"
        "#explorerButton { background: rgba(0,0,0,153); border-radius: 16px; padding: 7px 10px; }"
        "#zoomPill { background: rgba(0,0,0,217); border-radius: 12px; border: 1px solid rgba(255,255,255,26); }"
        "QLabel { color: rgba(255,255,255,230); font-weight: 600; }"
        "QToolButton { color: white; background: transparent; border: none; border-radius: 6px; font-size: 15px; }"
        "QToolButton:hover, QToolButton:pressed { background: rgba(255,255,255,38); }"
        "#opacityIndicator { background: rgba(0,0,0,102); border-radius: 15px; padding: 10px; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(25, 25, 25, 25);
    row->setSpacing(12);

    QWidget* namePill = pill(this, QStringLiteral("namePill"));
    m_name = new QLabel(namePill);
    namePill->layout()->addWidget(m_name);
    row->addWidget(namePill);
    row->addStretch(1);

    if (m_actions.makeExplorerPanel) {
        m_explorer = new QToolButton(this);
        m_explorer->setObjectName(QStringLiteral("explorerButton"));
        m_explorer->setAccessibleName(tr("Folders"));
        auto* label = new FolderToolbarButtonLabel(m_board, true, m_explorer);
        label->setDarkTheme(true);
        auto* inside = new QHBoxLayout(m_explorer);
        inside->setContentsMargins(10, 7, 10, 7);
        inside->addWidget(label);
        m_explorer->setFixedHeight(32);
        // The button grows with the title it shows.
        connect(&m_board, &QuorvaneViewModel::changed, m_explorer, [this, label] {
            m_explorer->setMinimumWidth(label->sizeHint().width() + 20);
        });
        m_explorer->setMinimumWidth(label->sizeHint().width() + 20);
        connect(m_explorer, &QToolButton::clicked, this, &CanvasToolbar::toggleExplorer);
        row->addWidget(m_explorer);
    }

    QWidget* smoothingPill = pill(this, QStringLiteral("smoothingPill"));
    auto* pixels = new QLabel(QStringLiteral("▦"), smoothingPill);
    m_smoothing = new QCheckBox(smoothingPill);
    m_smoothing->setAccessibleName(tr("Image Smoothing"));
    auto* smooth = new QLabel(QStringLiteral("●"), smoothingPill);
    smoothingPill->layout()->addWidget(pixels);
    smoothingPill->layout()->addWidget(m_smoothing);
    smoothingPill->layout()->addWidget(smooth);
    row->addWidget(smoothingPill);
    // Switched on means no interpolation: pixels stay sharp.
    connect(m_smoothing, &QCheckBox::toggled, this, [this](bool sharp) {
        m_state.setImageInterpolation(sharp ? ImageInterpolation::none : ImageInterpolation::high);
    });

    QWidget* opacityPill = pill(this, QStringLiteral("opacityPill"));
    auto* opacityIcon = new QLabel(QStringLiteral("◐"), opacityPill);
    m_opacity = new QSlider(Qt::Horizontal, opacityPill);
    m_opacity->setRange(10, 100);
    m_opacity->setFixedWidth(80);
    m_opacity->setAccessibleName(tr("Canvas Opacity"));
    opacityPill->layout()->addWidget(opacityIcon);
    opacityPill->layout()->addWidget(m_opacity);
    row->addWidget(opacityPill);
    connect(m_opacity, &QSlider::valueChanged, this, [this](int value) {
        m_state.beginOpacityInteraction();
        m_state.setCanvasOpacity(value / 100.0);
        m_state.triggerOpacitySlider();
        m_state.save();
    });

    QWidget* zoomPill = pill(this, QStringLiteral("zoomPill"));
    zoomPill->layout()->setContentsMargins(8, 8, 8, 8);
    m_zoomOut = toolButton(zoomPill, QStringLiteral("−"), tr("Zoom Out"));
    m_zoomIn = toolButton(zoomPill, QStringLiteral("+"), tr("Zoom In"));
    m_fit = toolButton(zoomPill, QStringLiteral("⤢"), tr("Fit"));
    zoomPill->layout()->addWidget(m_zoomOut);
    zoomPill->layout()->addWidget(m_zoomIn);
    zoomPill->layout()->addWidget(m_fit);
    if (m_actions.leaveCanvas) {
        m_leave = toolButton(zoomPill, QStringLiteral("◧"), tr("Show Sidebar"));
        zoomPill->layout()->addWidget(m_leave);
        connect(m_leave, &QToolButton::clicked, this, [this] { m_actions.leaveCanvas(); });
    }
    row->addWidget(zoomPill);
    const auto hold = [this](QToolButton* button, CanvasState::ContinuousZoomDirection direction) {
        connect(button, &QToolButton::pressed, this, [this, direction] {
            if (m_zoomHeld)
                return;
            m_zoomHeld = true;
            const QWidget* canvas = parentWidget() ? parentWidget() : this;
            m_state.startContinuousZoom(direction, QPointF(canvas->width() * 0.5, canvas->height() * 0.5));
        });
        connect(button, &QToolButton::released, this, [this] { endHeldZoom(); });
    };
    hold(m_zoomOut, CanvasState::ContinuousZoomDirection::zoomOut);
    hold(m_zoomIn, CanvasState::ContinuousZoomDirection::zoomIn);
    connect(m_fit, &QToolButton::clicked, this, [this] {
        if (m_actions.fit)
            m_actions.fit();
    });

    // The opacity indicator lives on the canvas, not in the row.
    m_indicator = new QLabel(parent ? parent : this);
    m_indicator->setObjectName(QStringLiteral("opacityIndicator"));
    m_indicator->setStyleSheet(styleSheet());
    m_indicator->hide();
    refresh();
}

CanvasToolbar::~CanvasToolbar()
{
    // A zoom never keeps running after the toolbar goes away.
    endHeldZoom();
}

void CanvasToolbar::toggleExplorer()
{
    if (m_explorerPanel) {
        m_explorerPanel->hide();
        m_explorerPanel->deleteLater();
        m_explorerPanel = nullptr;
        return;
    }
    if (!m_actions.makeExplorerPanel)
        return;
    // On the canvas, not in the row: the panel hangs below the button.
    m_explorerPanel = m_actions.makeExplorerPanel(parentWidget() ? parentWidget() : this);
    if (!m_explorerPanel)
        return;
    placeExplorerPanel();
    m_explorerPanel->show();
    m_explorerPanel->raise();
}

void CanvasToolbar::placeExplorerPanel()
{
    if (!m_explorerPanel || !m_explorer)
        return;
    constexpr int panelWidth = 320;
    QWidget* canvas = m_explorerPanel->parentWidget();
    const QPoint corner = m_explorer->mapTo(canvas, QPoint(0, 0)) + QPoint(-8, 56);
    const int room = canvas->height() - corner.y() - 25;
    const int height = std::min(m_explorerPanel->sizeHint().height(), std::max(room, 120));
    // Kept inside the canvas on the right.
    const int x = std::min(corner.x(), canvas->width() - panelWidth - 8);
    m_explorerPanel->setGeometry(x, corner.y(), panelWidth, height);
}

void CanvasToolbar::endHeldZoom()
{
    if (!m_zoomHeld)
        return;
    m_zoomHeld = false;
    if (m_state.isContinuousZoomRunning() || m_state.continuousZoomDirection())
        m_state.finishContinuousZoom(true);
}

void CanvasToolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateMask();
    placeExplorerPanel();
}

void CanvasToolbar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateMask();
}

void CanvasToolbar::updateMask()
{
    if (layout()) {
        layout()->activate();
        layout()->setGeometry(rect());
    }
    QRegion region;
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && widget != m_indicator && !widget->isHidden())
            region += widget->geometry();
    }
    setMask(region.isEmpty() ? QRegion(0, 0, 1, 1) : region);
}

void CanvasToolbar::refresh()
{
    const QString name = m_board.currentFileName() + (m_board.hasUnsavedChanges() ? QStringLiteral(" *") : QString());
    if (name != m_name->text()) {
        m_name->setText(name);
        updateMask();
    }
    {
        const QSignalBlocker blocker(m_smoothing);
        m_smoothing->setChecked(m_state.imageInterpolation() == ImageInterpolation::none);
    }
    const int percent = int(std::lround(m_state.canvasOpacity() * 100));
    if (!m_opacity->isSliderDown()) {
        const QSignalBlocker blocker(m_opacity);
        m_opacity->setValue(percent);
    }
    if (m_state.showOpacitySlider()) {
        m_indicator->setText(tr("Opacity %1%").arg(percent));
        m_indicator->adjustSize();
        if (QWidget* canvas = m_indicator->parentWidget())
            m_indicator->move((canvas->width() - m_indicator->width()) / 2, (canvas->height() - m_indicator->height()) / 2);
        m_indicator->show();
        m_indicator->raise();
    } else {
        m_indicator->hide();
    }
}

} // namespace quorvane
