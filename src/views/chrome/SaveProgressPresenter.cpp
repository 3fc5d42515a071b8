/*
 * Counts the running operations and keeps a single panel for all of them. show() raises the count,
 * creates the panel if needed and centres it; hide() lowers the count and drops the panel once
 * both the count and the board's own flags say idle. If the flags lag behind, a temporary
 * connection to the view model repeats that check on each change.
 */
#include "views/chrome/SaveProgressPresenter.h"

#include "viewmodels/QuorvaneViewModel.h"
#include "views/chrome/SaveProgressPanel.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace quorvane {

SaveProgressPresenter::SaveProgressPresenter(QuorvaneViewModel* viewModel, QObject* parent)
    : QObject(parent), m_viewModel(viewModel)
{
}

SaveProgressPresenter::~SaveProgressPresenter()
{
    // The panel is created without a parent, so it is deleted here; a null pointer is fine.
    delete m_panel;
}

QScreen* SaveProgressPresenter::targetScreen(QWidget* mainWindow)
{
    if (mainWindow) {
        // The screen holding most of the window; Qt's own answer is never
        // none, so it counts only when the window lies on a screen at all.
        const QRect frame = mainWindow->frameGeometry();
        QScreen* best = nullptr;
        qint64 bestArea = 0;
        for (QScreen* screen : QGuiApplication::screens()) {
            const QRect overlap = screen->geometry().intersected(frame);
            // A screen the window does not touch yields an area of 0 and cannot win; on a tie the
            // earlier screen stays. Widening before the multiplication avoids int overflow.
            const qint64 area = qint64(overlap.width()) * overlap.height();
            if (area > bestArea) {
                bestArea = area;
                best = screen;
            }
        }
        if (best)
            return best;
    }
    if (QScreen* primary = QGuiApplication::primaryScreen())
        return primary;
    const auto screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}

SaveProgressPanel* SaveProgressPresenter::ensurePanel()
{
    if (m_panel)
        return m_panel;
    auto* panel = new SaveProgressPanel(m_viewModel);
    panel->setObjectName(QStringLiteral("saveProgressPanel"));
    panel->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                          | Qt::WindowDoesNotAcceptFocus);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setFixedSize(panel->sizeHint());
    // An unset probe counts as no compositor. This is asked once per panel, when it is created.
    if (!(m_hasCompositor && m_hasCompositor()))
        panel->setMask(panel->cardRegion());
    m_panel = panel;
    return panel;
}

void SaveProgressPresenter::show()
{
    ++m_running;
    SaveProgressPanel* panel = ensurePanel();
    QWidget* main = m_mainWindow ? m_mainWindow() : nullptr;
    // Forces the native window into being; before that windowHandle() can be null and no transient
    // parent could be set.
    panel->winId();
    // Above the main window, which may itself stay on top.
    if (main && main->windowHandle() && panel->windowHandle())
        panel->windowHandle()->setTransientParent(main->windowHandle());
    if (QScreen* screen = targetScreen(main)) {
        const QRect frame = screen->geometry();
        panel->move(frame.x() + (frame.width() - panel->width()) / 2, frame.y() + (frame.height() - panel->height()) / 2);
    }
    panel->show();
    panel->raise();
}

void SaveProgressPresenter::hide()
{
    // A surplus hide() does not push the count below zero, which would cancel out a later show().
    if (m_running > 0)
        --m_running;
    dropWhenIdle();
}

void SaveProgressPresenter::dropWhenIdle()
{
    if (!m_panel)
        return;
    const bool busy = m_running > 0 || (m_viewModel && SaveProgressSnapshot::of(*m_viewModel).anyRunning());
    // One watch is enough, so an existing one is kept. If a new operation starts meanwhile, the
    // count keeps the panel up when the watch fires.
    if (busy) {
        // Ended before the board cleared its flag: look again on its next change.
        if (m_running == 0 && m_viewModel && !m_idleWatch)
            m_idleWatch = connect(m_viewModel, &QuorvaneViewModel::changed, this, &SaveProgressPresenter::dropWhenIdle);
        return;
    }
    disconnect(m_idleWatch);
    m_idleWatch = {};
    m_panel->hide();
    // This may run inside the view model's changed signal, to which the panel is connected too, so
    // deletion waits for the event loop. Clearing the pointer makes the next show() build a new
    // panel.
    m_panel->deleteLater();
    m_panel = nullptr;
}

} // namespace quorvane
