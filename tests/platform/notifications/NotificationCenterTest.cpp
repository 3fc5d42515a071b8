/*
 * Checks a notification center that calls observers directly from post(), chosen by name and, if
 * given, by sender. Observers are removed by token or by an ObserverRegistration that owns one and
 * removes it at the end of its life. Several tests change the observer list from inside a running
 * handler, because a post has to cope with removals, additions and further posts while it is under
 * way. Handlers write to local counters and lists, which the tests then compare.
 */
#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/NotificationNames.h"

#include <QStringList>
#include <QUuid>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

TEST(NotificationCenterTest, DeliversSynchronouslyToObserversOfTheName)
{
    NotificationCenter center;
    QStringList heard;
    center.addObserver(QStringLiteral("A"), nullptr, [&](const Notification& n) { heard.append("a1:" + n.name); });
    center.addObserver(QStringLiteral("B"), nullptr, [&](const Notification&) { heard.append("b"); });
    center.addObserver(QStringLiteral("A"), nullptr, [&](const Notification&) { heard.append("a2"); });

    center.post(QStringLiteral("A"));
    // Observers have run when post() returns, in registration order.
    EXPECT_EQ(heard, (QStringList{"a1:A", "a2"}));
}

TEST(NotificationCenterTest, PostingANameNobodyObservesIsHarmless)
{
    NotificationCenter center;
    center.post(NotificationNames::selectAllCanvasCards);
    SUCCEED();
}

TEST(NotificationCenterTest, SenderFilterAndPayloadReachTheObserver)
{
    NotificationCenter center;
    int owner = 0;
    int stranger = 0;
    int fromOwner = 0;
    int fromAnyone = 0;
    Notification last;
    // The sender is compared by address; a null sender in addObserver, as in the second observer,
    // means any sender.
    center.addObserver(QStringLiteral("N"), &owner, [&](const Notification& n) {
        ++fromOwner;
        // A copy is kept so that the payload can be examined after the post has ended.
        last = n;
    });
    center.addObserver(QStringLiteral("N"), nullptr, [&](const Notification&) { ++fromAnyone; });

    const QUuid card = QUuid::createUuid();
    center.postObject(QStringLiteral("N"), QVariant::fromValue(card), &owner,
                      {{QStringLiteral("query"), QStringLiteral("cats")}});
    center.post(QStringLiteral("N"), &stranger);
    center.post(QStringLiteral("N"));

    // Of the three posts, one comes from the owner, one from a stranger and one from no sender.
    // The filtered observer hears the first only, so last still holds the owner's payload.
    EXPECT_EQ(fromOwner, 1);
    EXPECT_EQ(fromAnyone, 3);
    EXPECT_EQ(last.sender, &owner);
    EXPECT_EQ(last.object.value<QUuid>(), card);
    EXPECT_EQ(last.userInfo.value(QStringLiteral("query")).toString(), QStringLiteral("cats"));
}

TEST(NotificationCenterTest, RemovedObserversAreNotCalled)
{
    NotificationCenter center;
    int calls = 0;
    const ObserverToken token = center.addObserver(QStringLiteral("N"), nullptr, [&](const Notification&) { ++calls; });
    // Zero is never a real token, so it can mean "no observer" and removing it does nothing.
    EXPECT_NE(token, 0u);
    center.removeObserver(token);
    center.removeObserver(token); // twice is harmless
    center.removeObserver(0);
    center.post(QStringLiteral("N"));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(center.observerCount(QStringLiteral("N")), 0);
}

TEST(NotificationCenterTest, AnObserverMayRemoveItselfAndOthersDuringAPost)
{
    NotificationCenter center;
    QStringList heard;
    // The tokens are declared before the handlers, which capture them by reference and read them
    // only once a post runs and both have been assigned.
    ObserverToken self = 0;
    ObserverToken later = 0;
    self = center.addObserver(QStringLiteral("N"), nullptr, [&](const Notification&) {
        heard.append("self");
        center.removeObserver(self); // destroys the handler that is running
        // This observer is next in line for the same post, so the center has to notice the removal
        // before it gets there.
        center.removeObserver(later);
        // Uses a captured reference after the removal: the running handler and its captures have
        // to stay alive until it returns.
        heard.append("self still running");
    });
    later = center.addObserver(QStringLiteral("N"), nullptr, [&](const Notification&) { heard.append("later"); });
    center.addObserver(QStringLiteral("N"), nullptr, [&](const Notification&) { heard.append("last"); });

    center.post(QStringLiteral("N"));
    EXPECT_EQ(heard, (QStringList{"self", "self still running", "last"}));
    heard.clear();
    center.post(QStringLiteral("N"));
    EXPECT_EQ(heard, QStringList{"last"});
}

TEST(NotificationCenterTest, ObserversAddedDuringAPostHearTheNextOne)
{
    NotificationCenter center;
    int added = 0;
    int addedCalls = 0;
    center.addObserver(QStringLiteral("N"), nullptr, [&](const Notification&) {
        ++added;
        center.addObserver(QStringLiteral("N"), nullptr, [&](const Notification&) { ++addedCalls; });
    });
    center.post(QStringLiteral("N"));
    // The observer added in this post is not called by it; otherwise a handler that adds observers
    // could keep a post going.
    EXPECT_EQ(addedCalls, 0);
    center.post(QStringLiteral("N"));
    EXPECT_EQ(added, 2);
    // The second post calls the first handler, which adds another observer, and the one added
    // earlier. The newest has not been called yet.
    EXPECT_EQ(addedCalls, 1);
}

TEST(NotificationCenterTest, NestedPostsAreDeliveredInsideTheOuterOne)
{
    NotificationCenter center;
    QStringList heard;
    center.addObserver(QStringLiteral("outer"), nullptr, [&](const Notification&) {
        heard.append("outer begins");
        center.post(QStringLiteral("inner"));
        heard.append("outer ends");
    });
    center.addObserver(QStringLiteral("inner"), nullptr, [&](const Notification&) { heard.append("inner"); });
    center.post(QStringLiteral("outer"));
    // The inner post is not queued: its observer finishes before the outer handler goes on.
    EXPECT_EQ(heard, (QStringList{"outer begins", "inner", "outer ends"}));
}

TEST(NotificationCenterTest, RegistrationRemovesItsObserverWhenDestroyedOrReset)
{
    NotificationCenter center;
    int calls = 0;
    {
        ObserverRegistration registration(center, QStringLiteral("N"), nullptr, [&](const Notification&) { ++calls; });
        EXPECT_TRUE(registration.isActive());
        center.post(QStringLiteral("N"));

        // The move hands the observer over without registering it again, so the old object is
        // inactive and will not remove it when destroyed.
        ObserverRegistration moved = std::move(registration);
        EXPECT_FALSE(registration.isActive());
        center.post(QStringLiteral("N"));
    }
    center.post(QStringLiteral("N"));
    // One call came before the move and one after it; the post after the block reached nobody.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(center.observerCount(QStringLiteral("N")), 0);

    ObserverRegistration assigned(center, QStringLiteral("N"), nullptr, [&](const Notification&) { ++calls; });
    assigned = ObserverRegistration(center, QStringLiteral("M"), nullptr, [](const Notification&) {});
    EXPECT_EQ(center.observerCount(QStringLiteral("N")), 0) << "assignment drops the old registration";
    assigned.reset();
    EXPECT_EQ(center.observerCount(QStringLiteral("M")), 0);
}

TEST(NotificationCenterTest, ARegistrationMayBeDroppedFromItsOwnCallback)
{
    NotificationCenter center;
    int calls = 0;
    // Held by pointer so that the handler can destroy the registration that owns it in the middle
    // of a call.
    auto registration = std::make_unique<ObserverRegistration>();
    *registration = ObserverRegistration(center, QStringLiteral("N"), nullptr, [&](const Notification&) {
        ++calls;
        registration.reset();
    });
    center.post(QStringLiteral("N"));
    center.post(QStringLiteral("N"));
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenterTest, TheSharedCenterIsOne)
{
    EXPECT_EQ(&NotificationCenter::shared(), &NotificationCenter::shared());
    int calls = 0;
    // The shared center outlives this test. The registration takes the handler out at the end of
    // the scope, before its reference to calls would dangle.
    ObserverRegistration registration(NotificationCenter::shared(), NotificationNames::toggleGrayscale, nullptr,
                                      [&](const Notification&) { ++calls; });
    NotificationCenter::shared().post(NotificationNames::toggleGrayscale);
    EXPECT_EQ(calls, 1);
}

} // namespace
