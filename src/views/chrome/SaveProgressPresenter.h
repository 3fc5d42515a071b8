#pragma once

#include "views/chrome/SaveProgressPanel.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QScreen;
class QWidget;

namespace quorvane {

class QuorvaneViewModel;

// Puts the one progress panel of long board operations on screen and takes
// it away. Every operation shows it when it starts and hides it once when it
// ends; the panel stays while any of them (overlapping imports included) is
// still under way or the board still reports one running. It floats above
// the main window without taking focus, so keys typed meanwhile still reach
// the window they were meant for.
class SaveProgressPresenter : public QObject {
    Q_OBJECT
public:
    explicit SaveProgressPresenter(QuorvaneViewModel* viewModel, QObject* parent = nullptr);
    ~SaveProgressPresenter() override;

    // The main window: its screen takes the panel, and the panel stays above it.
    void setMainWindowProvider(std::function<QWidget*()> provider) { m_mainWindow = std::move(provider); }
    // Without a compositor translucent pixels show black: the panel is then
    // cut to its card.
    void setCompositorProbe(std::function<bool()> probe) { m_hasCompositor = std::move(probe); }

    void show();
    void hide();

    SaveProgressPanel* panel() const { return m_panel; }
    // Operations that showed the panel and have not hidden it yet.
    int runningOperations() const { return m_running; }

    // The screen the panel is centred on: the main window's, else the
    // primary, else the first; none without screens.
    static QScreen* targetScreen(QWidget* mainWindow);

private:
    void dropWhenIdle();
    SaveProgressPanel* ensurePanel();

    QuorvaneViewModel* m_viewModel;
    std::function<QWidget*()> m_mainWindow;
    std::function<bool()> m_hasCompositor;
    QPointer<SaveProgressPanel> m_panel;
    QMetaObject::Connection m_idleWatch;
    int m_running = 0;
};

} // namespace quorvane
