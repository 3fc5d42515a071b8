#include "app/ManagedMediaStoreService.h"
#include "app/UnixSignalWatcher.h"
#include "canvas/BoardLayoutTools.h"
#include "media/images/ImageDecoding.h"
#include "platform/Log.h"
#include "platform/files/AppPaths.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "platform/time/Clock.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "views/alerts/MessageBoxAlertPresenter.h"

#include <QApplication>
#include <QImageReader>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>

#include <cstdlib>
#include <malloc.h>
#include <unistd.h>

using namespace quorvane;

namespace {

// The window layer needs X11 (placing windows, grabbing keys, capturing
// other windows), which native Wayland does not allow: run through XWayland.
void preferX11()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    const bool wayland = qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
        || qgetenv("XDG_SESSION_TYPE") == "wayland";
    if (wayland || qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

} // namespace

int main(int argc, char** argv)
{
    // Decoded images of 16 KB to tens of MB come and go on worker threads.
    // With glibc's sliding mmap threshold the freed ones stay in the heaps,
    // and a board of 5,000 images held 165 MB more than its caches did. Images
    // above 256 KB get mappings of their own, returned when freed.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    preferX11();
    // The web engine refuses its sandbox as root; it is the only way it starts there.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    QApplication app(argc, argv);
    // Process-wide: set here once, so that no decode changes it for the others.
    QImageReader::setAllocationLimit(ImageDecoding::readerAllocationLimitMB);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setOrganizationName(QStringLiteral("Quorvane"));
    QApplication::setQuitOnLastWindowClosed(true);

    Defaults& defaults = Defaults::standard();
    defaults.registerDefaults(AppDefaults::registered());
    AppDefaults::ensureDefaultFolderExists(defaults);

    auto opened = ModelContainer::open(AppPaths::storeFile());
    if (!opened) {
        logFailure(QStringLiteral("open the board store"), opened.errorString());
        QMessageBox::critical(nullptr, QStringLiteral("Failed to Open the Board"),
                              QStringLiteral("The board at %1 could not be opened:\n%2\n\n"
                                             "The file was left as it is.")
                                  .arg(AppPaths::storeFile(), opened.errorString()));
        return EXIT_FAILURE;
    }
    std::shared_ptr<ModelContainer> container = opened.value();

    // Stands in until the application shell's main window replaces it.
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quorvane"));
    auto* label = new QLabel;
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(480, 640);

    QuorvaneViewModel& board = QuorvaneViewModel::shared();
    MessageBoxAlertPresenter alerts([&window] { return &window; });
    ManagedMediaStoreService media;
    // Arrange lays rows out across the window in front.
    BoardLayoutTools layoutTools(defaults, Clock::shared(), [] {
        const QWidget* active = QApplication::activeWindow();
        return active ? double(active->width()) : BoardLayoutTools::fallbackAvailableWidth;
    });
    QuorvaneViewModelServices services;
    services.alerts = &alerts;
    services.media = &media;
    services.layoutTools = &layoutTools;
    board.setServices(services);
    board.setModelContext(container->mainContext());
    const auto showBoard = [&] {
        label->setText(QStringLiteral("Quorvane\n%1\n\n%2 cards")
                           .arg(container->storePath())
                           .arg(board.sidebarCards().size()));
    };
    QObject::connect(&board, &QuorvaneViewModel::changed, label, showBoard);
    board.refreshAllCards(true);
    showBoard();
    window.show();

    UnixSignalWatcher terminationWatcher;
    QObject::connect(&terminationWatcher, &UnixSignalWatcher::terminationRequested, &app, [] { QCoreApplication::quit(); });

    const int code = app.exec();

    // The board reports its own failure; nothing else may claim it saved.
    board.saveNow();
    board.setModelContext(nullptr);
    if (auto synced = defaults.sync(); !synced)
        logFailure(QStringLiteral("write the settings"), synced.errorString());
    return code;
}
