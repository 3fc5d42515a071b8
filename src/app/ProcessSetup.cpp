#include "app/ProcessSetup.h"

#include "media/images/ImageCache.h"
#include "media/images/ImageDecoding.h"
#include "media/thumbnails/ThumbnailCache.h"
#include "media/web/WebEngineGraphics.h"
#include "views/markdown/MarkdownPreviewView.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QPointer>
#include <QTranslator>
#include <QtGlobal>

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace quorvane::ProcessSetup {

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

// A large board's first load makes hundreds of megabytes of records and
// texts, and a fresh process faults each 4 KB page in on its own: where a
// fault is dear (virtual machines) that was more than half of a
// 100,000-card launch. With glibc's huge-page switch the heap grows in 2 MB
// pages. glibc reads it only as a process starts, so the program starts
// itself once more with it set, before anything else has run; same process,
// same arguments.
void restartWithHugePageHeap(char** argv)
{
    constexpr const char* kName = "GLIBC_TUNABLES";
    constexpr const char* kTunable = "glibc.malloc.hugetlb";
    const char* current = std::getenv(kName);
    if (!argv || !argv[0] || (current && std::strstr(current, kTunable)))
        return;
    // A preloaded allocator or tool (sanitizers, heap profilers, valgrind)
    // wants the process as it was started.
    if (const char* preload = std::getenv("LD_PRELOAD"); preload && *preload)
        return;
    // Nothing to gain where the kernel gives no huge pages.
    std::string mode;
    std::getline(std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"), mode);
    if (mode.find("[never]") != std::string::npos || mode.empty())
        return;
    const std::string previous = current ? current : "";
    const std::string value = previous.empty() ? std::string(kTunable) + "=1"
                                               : previous + ":" + kTunable + "=1";
    ::setenv(kName, value.c_str(), 1);
    // By its own path, not /proc/self/exe: the process is named after it.
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) {
        path[length] = '\0';
        ::execv(path, argv);
    }
    // Not restarted: run as started.
    if (current)
        ::setenv(kName, previous.c_str(), 1);
    else
        ::unsetenv(kName);
}

} // namespace

void beforeApplication(char** argv)
{
    restartWithHugePageHeap(argv);
    // Decoded images of 16 KB to tens of MB come and go on worker threads.
    // With glibc's sliding mmap threshold the freed ones stay in the heaps,
    // and a board of 5,000 images held 165 MB more than its caches did. Images
    // above 256 KB get mappings of their own, returned when freed.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // Fixing that threshold also fixes the trim threshold at 128 KB: nearly
    // every free at a heap's top then handed its pages back (a TLB flush on
    // every core) and the next allocation faulted them in again. A first
    // canvas show spent a third of its main thread's time doing that for
    // images freed there that workers had made.
    mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
    preferX11();
    // The web engine refuses its sandbox as root; it is the only way it starts there.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // No web page is shown at launch: its GL context waits for the first one.
    WebEngineGraphics::deferSharedContext();
    // The web engine takes custom schemes only before its first page.
    MarkdownPreviewView::registerUrlScheme();
}

namespace {

// Qt names the Super key "Meta" in key texts; the keyboard and the settings
// window call it Super.
class KeyNames final : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        if (qstrcmp(context, "QShortcut") == 0 && qstrcmp(sourceText, "Meta") == 0)
            return QStringLiteral("Super");
        return {};
    }
};

} // namespace

void afterApplication()
{
    // Process-wide: set here once, so that no decode changes it for the others.
    QImageReader::setAllocationLimit(ImageDecoding::readerAllocationLimitMB);
    installKeyNames();
}

void installKeyNames()
{
    static QPointer<KeyNames> names;
    if (names || !QCoreApplication::instance())
        return;
    names = new KeyNames(QCoreApplication::instance());
    QCoreApplication::installTranslator(names);
}

void beforeApplicationEnds()
{
    ThumbnailCache::endSharedWork();
    ImageCache::endSharedWork();
}

} // namespace quorvane::ProcessSetup
