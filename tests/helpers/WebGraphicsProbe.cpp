// Starts as the application does, then shows a Markdown preview, and reports
// one line each:
//   start <context> <driver>  whether a GL context existed, and a GL driver
//                             was loaded, once the QApplication was made
//   page <loaded> <heading>   the preview made afterwards: loaded, and the
//                             text of its first heading
//   after <context>           whether the GL context exists after the page
#include "app/ProcessSetup.h"
#include "media/web/WebEngineGraphics.h"
#include "views/markdown/MarkdownPreviewView.h"
#include "views/markdown/MarkdownRendering.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWebEngineScript>

#include <cstdio>

using namespace quorvane;

namespace {

bool glDriverLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("_dri.so");
}

} // namespace

int main(int argc, char** argv)
{
    ProcessSetup::beforeApplication(argv);
    QApplication app(argc, argv);
    ProcessSetup::afterApplication();
    std::printf("start %d %d\n", int(WebEngineGraphics::isSharedContextCreated()), int(glDriverLoaded()));
    std::fflush(stdout);

    MarkdownPreviewView view;
    view.resize(400, 300);
    view.show();
    QObject::connect(&view, &MarkdownPreviewView::pageLoaded, &view, [&view](bool ok) {
        view.page()->runJavaScript(QStringLiteral("document.querySelector('h1').textContent"),
                                   QWebEngineScript::ApplicationWorld, [ok](const QVariant& heading) {
                                       std::printf("page %d %s\n", int(ok), qPrintable(heading.toString()));
                                       std::printf("after %d\n", int(WebEngineGraphics::isSharedContextCreated()));
                                       std::fflush(stdout);
                                       QCoreApplication::exit(0);
                                   });
    });
    view.setContent(MarkdownRendering::prepare(QStringLiteral("# Hello\n\nText")));
    QTimer::singleShot(60000, [] { QCoreApplication::exit(3); });
    return QApplication::exec();
}
