/*
 * Keeps one plain main window filled by one content widget; the requests here that need more than
 * that are only logged and change nothing. The main window has to be set before the content,
 * because content given earlier is dropped, not kept for later. Setting the window, its on-top
 * flag or its screen emits changed(), while swapping the content or logging a request emits
 * nothing.
 */
#include "app/StandInShellWindows.h"

#include "platform/Log.h"

#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace quorvane {

void StandInShellWindows::notBuilt(const QString& what)
{
    logInfo(QStringLiteral("%1: the window manager is not built yet").arg(what));
}

bool StandInShellWindows::alwaysOnTop() const
{
    // The native handle is null until the window has been created, so the answer is false until
    // then.
    return m_mainWindow && m_mainWindow->windowHandle()
        && m_mainWindow->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
}

void StandInShellWindows::setMainWindow(QWidget* window)
{
    m_mainWindow = window;
    emit changed();
}

void StandInShellWindows::setSidebarContent(QWidget* content)
{
    if (!m_mainWindow)
        return;
    if (!m_mainWindow->layout()) {
        auto* layout = new QVBoxLayout(m_mainWindow);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // Content that is replaced is also destroyed. deleteLater() puts that off until the event loop
    // runs, so a call coming from inside the old widget can still return to it. Passing the
    // current widget again skips this step.
    if (m_content && m_content != content) {
        m_mainWindow->layout()->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    if (content) {
        m_mainWindow->layout()->addWidget(content);
        // Qt leaves a child hidden when it is added to a parent that is already visible; in a
        // hidden window it appears together with the parent.
        if (m_mainWindow->isVisible())
            content->show();
    }
}

void StandInShellWindows::toggleGhostMode()
{
    notBuilt(QStringLiteral("Ghost mode"));
}

void StandInShellWindows::toggleCanvasMode()
{
    notBuilt(QStringLiteral("Canvas mode"));
}

void StandInShellWindows::setAnchor(WindowAnchor)
{
    notBuilt(QStringLiteral("Docking to a screen edge"));
}

void StandInShellWindows::setSidebarMode(SidebarMode)
{
    notBuilt(QStringLiteral("Dock mode"));
}

void StandInShellWindows::toggleDockCollapse()
{
    notBuilt(QStringLiteral("Collapsing the dock"));
}

void StandInShellWindows::showPreview(const std::shared_ptr<QorCard>&, bool, bool)
{
    notBuilt(QStringLiteral("The preview window"));
}

void StandInShellWindows::showSettingsWindow()
{
    notBuilt(QStringLiteral("The settings window"));
}

void StandInShellWindows::presentSidebarSearchPanel()
{
    notBuilt(QStringLiteral("The search panel"));
}

void StandInShellWindows::setAlwaysOnTop(bool onTop)
{
    // On a shown window the flag goes through the QWindow: QWidget's would hide it.
    if (m_mainWindow && m_mainWindow->windowHandle())
        m_mainWindow->windowHandle()->setFlag(Qt::WindowStaysOnTopHint, onTop);
    emit changed();
}

void StandInShellWindows::moveWindowToScreen(QScreen* screen)
{
    if (!m_mainWindow || !screen)
        return;
    const QRect available = screen->availableGeometry();
    QRect frame = m_mainWindow->geometry();
    frame.moveTopLeft(available.topLeft());
    // The intersection shrinks a window larger than the target: 1000x900 moved to a free area of
    // 800x600 becomes 800x600, while a smaller one keeps its size.
    m_mainWindow->setGeometry(frame.intersected(available));
    emit changed();
}

void StandInShellWindows::onMenuAddFiles()
{
    notBuilt(QStringLiteral("Add Files"));
}

} // namespace quorvane
