#include "app/AppGraph.h"
#include "app/ProcessSetup.h"
#include "app/SingleInstance.h"
#include "platform/Log.h"

#include <QApplication>
#include <QDir>

#include <cstdlib>

using namespace quorvane;

namespace {

// Board files named on the command line (Qt has taken its own options out).
QStringList filesFromArguments(const QStringList& arguments)
{
    QStringList files;
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (!arguments[i].startsWith(QLatin1Char('-')))
            files << QDir::current().absoluteFilePath(arguments[i]);
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    ProcessSetup::beforeApplication(argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setOrganizationName(QStringLiteral("Quorvane"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVANE_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quorvane"));
    const QStringList files = filesFromArguments(QCoreApplication::arguments());

    // Two processes must never write one store: a later start hands over.
    auto runtime = SingleInstance::defaultRuntimeFolder();
    if (!runtime.ok()) {
        logFailure(QStringLiteral("find the runtime folder"), runtime.errorString());
        return EXIT_FAILURE;
    }
    SingleInstance instance(runtime.value());
    auto role = instance.claim(files);
    if (!role.ok()) {
        logFailure(QStringLiteral("start Quorvane"), role.errorString());
        return EXIT_FAILURE;
    }
    if (role.value() == SingleInstance::Role::handedOver)
        return EXIT_SUCCESS;

    ProcessSetup::afterApplication();
    // Closing a preview while the sidebar is hidden must not end the application.
    QApplication::setQuitOnLastWindowClosed(false);

    int code = EXIT_SUCCESS;
    {
        AppGraph graph(app, instance);
        code = graph.run(files);
    }
    ProcessSetup::beforeApplicationEnds();
    return code;
}
