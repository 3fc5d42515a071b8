#pragma once

#include "platform/capture/ScreenGrabber.h"
#include "platform/x11/XConnection.h"

#include <QByteArray>
#include <QRegion>

#include <memory>
#include <mutex>
#include <vector>

namespace quorvane {

class ShmSegmentPool;

// Screen pixels on a private connection: the root window or one window
// through shared memory (MIT-SHM, else plain GetImage), a window's covered
// parts through XComposite, and the window manager's stacking list
// (_NET_CLIENT_LIST_STACKING). Any X11 client may read them; XWayland gives
// other programs' pixels to nobody.
class X11ScreenGrabber final : public ScreenGrabber {
public:
    explicit X11ScreenGrabber(const QByteArray& display = {});
    ~X11ScreenGrabber() override;

    bool isValid() const { return m_x.isValid(); }

    QRect rootRect() const override;
    Result<QImage> grab(const QRect& rect) const override;
    Result<QImage> grabWindow(quint32 window) const override;
    QList<CapturableWindow> windows(qint64 excludedPid) const override;
    void holdWindowContents(bool hold) override;

    // Whether grabs go through shared memory (MIT-SHM), whether the screen
    // is copied by the server straight into it (XRender onto a shared
    // pixmap), and whether covered parts of windows can be read (XComposite).
    bool usesSharedMemory() const { return m_shm; }
    bool rendersIntoSharedMemory() const { return m_rootPicture != 0; }
    bool hasComposite() const { return m_composite; }
    bool isHoldingWindowContents() const { return m_holding; }
    // Whether a compositing manager draws the screen (it owns _NET_WM_CM_S<n>).
    bool compositingManagerRuns() const;

    // Until called again with none, grabs show the screen as if `windows`
    // (any window of a program, framed or not) were not there, while the
    // screen goes on showing them: the picture is made of the root's
    // background and the other windows, each from its own contents. Those
    // are read when redirected (a compositing manager, or held contents);
    // the screen gives the others where ours do not cover them.
    void leaveOut(const QList<quint32>& windows);

private:
    void setUpRendering();
    Result<QImage> getImage(quint32 drawable, const QRect& rect) const;
    Result<QImage> shmImage(quint32 drawable, const QRect& rect) const;
    Result<QImage> renderedImage(const QRect& rect) const;
    Result<QImage> compositeImage(quint32 window, const QRect& rect) const;
    Result<QImage> screenImage(const QRect& rect) const;
    Result<QImage> composedImage(const QRect& rect, const std::vector<quint32>& leftOut) const;
    void paintRootBackground(QImage& picture, const QRect& rect, const QRegion& covered) const;

    XConnection m_x;
    bool m_shm = false;
    bool m_composite = false;
    bool m_holding = false;
    // The root window with its children as an XRender source, and the
    // 32-bit format the server writes opaque pixels in; 0 without them.
    quint32 m_rootPicture = 0;
    quint32 m_argbFormat = 0;
    // Segments the server writes grabs into. Images are made over them and
    // give them back when they go, which may be after the grabber.
    std::shared_ptr<ShmSegmentPool> m_pool;
    // The root's size, followed through its ConfigureNotify events instead
    // of a round trip per grab.
    mutable std::mutex m_rootLock;
    mutable QRect m_root;
    // The frames grabs leave out; set on the GUI thread, read by grabs.
    mutable std::mutex m_leftOutLock;
    std::vector<quint32> m_leftOut;
};

} // namespace quorvane
