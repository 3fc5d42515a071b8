#include "media/web/WebEngineGraphics.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>

// QtGui's setter of the shared context, exported but not in its public
// headers; the web engine sets the context through it too.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace quorvane::WebEngineGraphics {

namespace {

// Ours, uncreated until the first web engine object; lives as long as the
// process, as the context the web engine would have made does.
QOpenGLContext* g_deferred = nullptr;
bool g_createTried = false;

} // namespace

void deferSharedContext()
{
    if (g_deferred || QCoreApplication::instance() || QOpenGLContext::globalShareContext())
        return;
    g_deferred = new QOpenGLContext;
    qt_gl_set_global_share_context(g_deferred);
    // Widgets that host web pages share with the global context only under
    // this attribute; with a context already set, the application makes none.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void ensureSharedContext()
{
    if (!g_deferred || g_createTried || QOpenGLContext::globalShareContext() != g_deferred)
        return;
    // A context that cannot be made is not tried again: the web engine then
    // draws without GL, as it does when the start-up context fails.
    g_createTried = true;
    // Made before the application, it has no screen yet.
    g_deferred->setScreen(QGuiApplication::primaryScreen());
    g_deferred->setFormat(QSurfaceFormat::defaultFormat());
    if (!g_deferred->create())
        logFailure(QStringLiteral("create the GL context for web pages"),
                   QStringLiteral("web pages are drawn without GL"));
}

bool isSharedContextCreated()
{
    const QOpenGLContext* context = QOpenGLContext::globalShareContext();
    return context && context->isValid();
}

} // namespace quorvane::WebEngineGraphics
