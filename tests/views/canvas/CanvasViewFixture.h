/*
 * Gives canvas tests a CanvasView joined to the editing fixture's view model, settings and
 * scheduler, and to an image source that the test controls. A load is recorded as a request,
 * complete() turns it into a queued closure, and deliver() runs the queue. settle() repeats that
 * delivery together with Qt events, worker results and pending syncs. The mouse helpers need a
 * view, so makeView() or makeUnsettledView() comes first.
 */
#pragma once

#include "viewmodels/editing/EditingFixture.h"
#include "views/canvas/CanvasImageProvider.h"
#include "views/canvas/CanvasView.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QThreadPool>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace quorvane::test {

// Hands out images only when the test says so, to script load order.
class ScriptedCanvasImages final : public CanvasImageProvider {
public:
    // A request's position in the list is the index that complete() takes, so entries are added
    // but not removed here.
    struct Request {
        QUuid id;
        int level = 0;
        bool highPriority = false;
        std::function<void(QImage)> done;
    };

    void load(const QorCard& card, int level, bool highPriority, std::function<void(QImage)> done) override
    {
        requests.push_back({card.id(), level, highPriority, std::move(done)});
        // A default QColor is invalid, which leaves requests waiting for the test. Level 0 is
        // answered 600 pixels wide, since a side of 0 would make a null image.
        if (autoColor.isValid())
            complete(requests.size() - 1, solid(autoColor, level == 0 ? 600 : level));
    }
    QImage cachedTiny(const QorCard& card) override { return tiny.value(card.id()); }
    QImage cachedMicro(const QorCard& card, int side) override
    {
        // A card without an entry yields a null image. The stored image is only ever shrunk: from
        // one 160 wide, a side of 80 gives 80 x 60, while 200 returns it unchanged.
        const QImage large = micro.value(card.id());
        return large.isNull() || side >= large.width() ? large : large.scaled(side, side * 3 / 4);
    }

    static QImage solid(QColor color, int side)
    {
        QImage image(side, side * 3 / 4, QImage::Format_RGB32);
        image.fill(color);
        return image;
    }
    // Moves the callback out of the request into a closure that keeps it and the image until
    // deliver() runs.
    void complete(size_t index, QImage image)
    {
        auto done = std::move(requests[index].done);
        if (done)
            pending.push_back([done, image] { done(image); });
    }
    // Answers every request for the card with a flat image of its level.
    void answer(const QUuid& id, QColor color)
    {
        for (size_t i = 0; i < requests.size(); ++i) {
            if (requests[i].id == id)
                complete(i, solid(color, requests[i].level));
        }
    }
    // Runs the completions the way the caches do: later, on the main thread.
    void deliver()
    {
        // The queue is emptied before anything runs, because a callback may load again and queue
        // another completion. That one waits for the next call instead of changing the list being
        // walked.
        auto now = std::move(pending);
        pending.clear();
        for (auto& f : now)
            f();
    }

    std::vector<Request> requests;
    std::vector<std::function<void()>> pending;
    QHash<QUuid, QImage> tiny;
    QHash<QUuid, QImage> micro;
    QColor autoColor; // valid: every load answers with this colour
};

class CanvasViewTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        // With a scale of 1 and no offset, view points and canvas points are the same numbers.
        vm->canvasState().setCanvasScale(1.0);
        vm->canvasState().setCanvasOffset({0, 0});
    }
    void TearDown() override
    {
        // The view holds references to the view model and its canvas state, so it goes before the
        // base fixture is torn down.
        view.reset();
        EditingTest::TearDown();
    }

    CanvasView& makeView(QSize size = {800, 600})
    {
        makeUnsettledView(size);
        settle();
        return *view;
    }
    // The view as made, its first sync still queued.
    CanvasView& makeUnsettledView(QSize size = {800, 600})
    {
        // Destroys an earlier view before its successor is built, so the two never share the
        // services at once. References returned before this call then dangle.
        view.reset();
        CanvasView::Services services;
        services.settings = defaults.get();
        services.images = &images;
        services.scheduler = &scheduler;
        view = std::make_unique<CanvasView>(*vm, vm->canvasState(), services);
        view->resize(size);
        return *view;
    }

    // Lets queued syncs, image deliveries and worker results arrive.
    void settle()
    {
        // One stage feeds the next: a sync can request images, their delivery can start pool work,
        // and its results can come back as events. Six rounds is a fixed bound, not a test for
        // quiet.
        for (int round = 0; round < 6; ++round) {
            QCoreApplication::processEvents();
            images.deliver();
            if (view)
                view->imagePool().waitForDone();
            QCoreApplication::processEvents();
            if (view && view->isSyncPending())
                view->syncNow();
        }
    }

    void press(QPointF p, Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton)
    {
        // The pressed button is passed twice, as the one that changed and as the one now held.
        QMouseEvent event(QEvent::MouseButtonPress, p, view->mapToGlobal(p), button, button, modifiers);
        QCoreApplication::sendEvent(view.get(), &event);
    }
    void move(QPointF p, Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        QMouseEvent event(QEvent::MouseMove, p, view->mapToGlobal(p), Qt::NoButton, buttons, modifiers);
        QCoreApplication::sendEvent(view.get(), &event);
    }
    void release(QPointF p, Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton)
    {
        // No button is left down after the release, hence NoButton for the held ones.
        QMouseEvent event(QEvent::MouseButtonRelease, p, view->mapToGlobal(p), button, Qt::NoButton, modifiers);
        QCoreApplication::sendEvent(view.get(), &event);
    }
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        press(from, modifiers);
        // Stops halfway first, so a drag from (0, 0) to (100, 40) passes (50, 20) and the view
        // sees movement before the end point.
        move((from + to) / 2, modifiers);
        move(to, modifiers);
        release(to, modifiers);
        settle();
    }
    void select(std::initializer_list<CardPtr> cards)
    {
        vm->setSelectedCardIDs(ids(cards));
        settle();
    }
    static QRectF frameOf(const CardPtr& card)
    {
        return {card->positionX(), card->positionY(), card->width(), card->height()};
    }

    // Declared before the view, and so destroyed after it, because the view's services point to
    // it.
    ScriptedCanvasImages images;
    std::unique_ptr<CanvasView> view;
};

} // namespace quorvane::test
