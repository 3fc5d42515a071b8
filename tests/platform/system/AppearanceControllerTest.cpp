/*
 * Drives the appearance controller with a scripted desktop source, a real notification center and
 * a callback that collects every palette it is handed. apply() reaches the source as read requests
 * and watch switches; the fake's signals carry the desktop's scheme back. The tests look at
 * results right after each call or emit, without running an event loop, so the whole exchange has
 * to be synchronous.
 */
#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/system/AppearanceController.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// Test source: answers reads when told to and counts subscriptions.
class FakeColorSchemeSource final : public ColorSchemeSource {
public:
    void requestScheme() override { ++requests; }
    void setWatching(bool watching) override
    {
        // Counts only the change from off to on, so a repeated setWatching(true) adds nothing.
        if (watching && !m_watching)
            ++subscriptions;
        m_watching = watching;
    }
    bool isWatching() const override { return m_watching; }

    void answer(ColorScheme s) { emit schemeRead(s); }
    void desktopChanged(ColorScheme s) { emit schemeChanged(s); }

    int requests = 0;
    int subscriptions = 0;

private:
    bool m_watching = false;
};

class AppearanceControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        token = center.addObserver(NotificationNames::appearanceDidChange, nullptr,
                                   [this](const Notification&) { ++posts; });
    }
    AppearanceController make()
    {
        return AppearanceController(&source, &center, [this](const QPalette& p) { palettes << p; });
    }
    // With no palette yet this is an invalid colour, which equals neither expected one, so the
    // check fails instead of reading from an empty list.
    QColor lastWindowColor() const { return palettes.isEmpty() ? QColor() : palettes.last().color(QPalette::Window); }

    NotificationCenter center;
    ObserverToken token = 0;
    FakeColorSchemeSource source;
    QList<QPalette> palettes;
    int posts = 0;
};

const QColor kDarkWindow(53, 53, 53);
const QColor kLightWindow(239, 239, 239);

} // namespace

TEST_F(AppearanceControllerTest, DarkAndLightSetTheirPaletteAndWatchNothing)
{
    AppearanceController appearance(&source, &center, [this](const QPalette& p) { palettes << p; });
    EXPECT_FALSE(appearance.apply(QStringLiteral("Dark")));
    EXPECT_EQ(lastWindowColor(), kDarkWindow);
    EXPECT_EQ(posts, 1);
    EXPECT_FALSE(appearance.apply(QStringLiteral("Light")));
    EXPECT_EQ(lastWindowColor(), kLightWindow);
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(source.requests, 0);
    // A desktop change must not move a controller that was given a fixed scheme.
    source.desktopChanged(ColorScheme::dark);
    EXPECT_EQ(appearance.scheme(), ColorScheme::light);
}

TEST_F(AppearanceControllerTest, SystemFollowsTheDesktopAndIsWatchedOnce)
{
    AppearanceController appearance(&source, &center, [this](const QPalette& p) { palettes << p; });
    EXPECT_TRUE(appearance.apply(QStringLiteral("System")));
    EXPECT_TRUE(appearance.apply(QStringLiteral("System")));
    EXPECT_EQ(source.subscriptions, 1);
    // Each apply() posts at once, before the source has answered; the answer below makes the third
    // post.
    EXPECT_EQ(posts, 2);
    source.answer(ColorScheme::dark);
    EXPECT_EQ(lastWindowColor(), kDarkWindow);
    EXPECT_EQ(posts, 3);
    source.desktopChanged(ColorScheme::light);
    EXPECT_EQ(appearance.scheme(), ColorScheme::light);
    EXPECT_EQ(posts, 4);

    // Leaving System drops the watch as well as setting the palette.
    EXPECT_FALSE(appearance.apply(QStringLiteral("Light")));
    EXPECT_FALSE(source.isWatching());
    source.answer(ColorScheme::dark); // a late answer to the earlier read
    EXPECT_EQ(appearance.scheme(), ColorScheme::light);
}

TEST_F(AppearanceControllerTest, OtherTextsFollowTheDesktopWithoutWatchingIt)
{
    AppearanceController appearance(&source, &center, [this](const QPalette& p) { palettes << p; });
    appearance.apply(QStringLiteral("System"));
    // The match is case-sensitive: "dark" is not "Dark", so it follows the desktop. It drops the
    // watch left by "System" but asks for one read of its own, hence two requests.
    EXPECT_FALSE(appearance.apply(QStringLiteral("dark")));
    EXPECT_FALSE(source.isWatching());
    EXPECT_EQ(source.requests, 2);
    EXPECT_EQ(posts, 2);
    source.answer(ColorScheme::dark);
    EXPECT_EQ(appearance.scheme(), ColorScheme::dark) << "lower-case dark follows the desktop";
}

TEST_F(AppearanceControllerTest, WithoutASourceTheDesktopReadsAsLight)
{
    AppearanceController appearance(nullptr, &center, [this](const QPalette& p) { palettes << p; });
    appearance.apply(QStringLiteral("Dark"));
    // With no source there is nothing to watch, so even System returns false, and light is set
    // without waiting for an answer.
    EXPECT_FALSE(appearance.apply(QStringLiteral("System")));
    EXPECT_EQ(lastWindowColor(), kLightWindow);
    EXPECT_EQ(posts, 2);
}
