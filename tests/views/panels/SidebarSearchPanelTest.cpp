/*
 * Checks how the search panel passes text to its host, which keeps a draft and an applied query
 * apart. Typing changes only the draft; Return, Escape or leaving the field applies it, and the
 * two keys also ask the host to dismiss the panel. A recording host stands in for the window's
 * owner and counts notifications and dismissals, so tests can tell a repeated commit from a real
 * change.
 */
#include "views/panels/SidebarSearchPanel.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// The window owner's two texts, with the notifications it would post.
class RecordingSearchHost final : public SidebarSearchHost {
public:
    QString sidebarSearchDraftQuery() const override { return draft; }
    void setSidebarSearchDraftQuery(const QString& text) override { draft = text; }
    QString appliedSidebarSearchQuery() const override { return applied; }
    void setAppliedSidebarSearchQuery(const QString& text) override
    {
        // Only a real change counts, so applying the same text again leaves the counter alone. The
        // comparison has to come before the assignment below.
        if (text != applied)
            ++notifications;
        applied = text;
    }
    void applySidebarSearchDraft() override { setAppliedSidebarSearchQuery(draft); }
    void dismissSidebarSearchPanel(bool commitDraft) override
    {
        // The draft is applied before the dismissal is counted, and through the same setter as any
        // other commit, so its notification is counted too.
        if (commitDraft)
            applySidebarSearchDraft();
        ++dismissals;
    }

    QString draft;
    QString applied;
    int notifications = 0;
    int dismissals = 0;
};

TEST(SidebarSearchPanel, TypingFiltersNothingUntilReturnCommitsAndCloses)
{
    // The host is declared before the panel because the panel is given a reference to it and must
    // be destroyed first.
    RecordingSearchHost host;
    SidebarSearchPanel panel(host);
    QTest::keyClicks(panel.field(), QStringLiteral("cat"));
    EXPECT_EQ(host.draft, QStringLiteral("cat"));
    EXPECT_TRUE(host.applied.isEmpty());
    QTest::keyClick(panel.field(), Qt::Key_Return);
    EXPECT_EQ(host.applied, QStringLiteral("cat"));
    EXPECT_EQ(host.notifications, 1);
    EXPECT_EQ(host.dismissals, 1);
}

TEST(SidebarSearchPanel, EscapeCommitsTheDraftInsteadOfDiscardingIt)
{
    RecordingSearchHost host;
    SidebarSearchPanel panel(host);
    QTest::keyClicks(panel.field(), QStringLiteral("dog"));
    // Escape closes the panel just as Return does and must not lose what was typed.
    QTest::keyClick(panel.field(), Qt::Key_Escape);
    EXPECT_EQ(host.applied, QStringLiteral("dog"));
    EXPECT_EQ(host.dismissals, 1);
}

TEST(SidebarSearchPanel, LeavingTheFieldAppliesAndThePanelStays)
{
    RecordingSearchHost host;
    SidebarSearchPanel panel(host);
    panel.show();
    QApplication::setActiveWindow(&panel);
    panel.field()->setFocus();
    QTest::keyClicks(panel.field(), QStringLiteral("cat"));
    // The event is made and sent directly, so the test does not depend on the window system moving
    // the focus, and its effect is complete when sendEvent() returns.
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(panel.field(), &out);
    EXPECT_EQ(host.applied, QStringLiteral("cat"));
    EXPECT_EQ(host.dismissals, 0);
}

TEST(SidebarSearchPanel, ClearEmptiesBothTextsAndHidesItself)
{
    RecordingSearchHost host;
    // Both texts are set before the panel is made, because the field takes its first text from the
    // host during construction.
    host.draft = host.applied = QStringLiteral("cat");
    SidebarSearchPanel panel(host);
    EXPECT_EQ(panel.field()->text(), QStringLiteral("cat"));
    EXPECT_TRUE(panel.isClearButtonShown());
    panel.clear();
    EXPECT_TRUE(host.draft.isEmpty());
    EXPECT_TRUE(host.applied.isEmpty());
    // Emptying both texts changes the applied query once, from "cat" to nothing, so a single
    // notification is expected.
    EXPECT_EQ(host.notifications, 1);
    EXPECT_FALSE(panel.isClearButtonShown());
    EXPECT_EQ(host.dismissals, 0);

    // Spaces only count as blank for the button but are applied unchanged.
    QTest::keyClicks(panel.field(), QStringLiteral("  "));
    EXPECT_FALSE(panel.isClearButtonShown());
    QTest::keyClick(panel.field(), Qt::Key_Return);
    // The query is not trimmed on its way to the host, although the clear button treats it as
    // blank.
    EXPECT_EQ(host.applied, QStringLiteral("  "));
}

TEST(SidebarSearchPanel, CommittingTheAppliedTextAgainPostsNothing)
{
    RecordingSearchHost host;
    host.draft = host.applied = QStringLiteral("cat");
    SidebarSearchPanel panel(host);
    // Draft and applied text are already equal, so closing commits them without a notification.
    panel.commitAndClose();
    EXPECT_EQ(host.notifications, 0);
}

// The subtitle and the hint beside the key cap are the dim texts of the
// panel; only the title and the key cap are strong, in either theme.
TEST(SidebarSearchPanel, OnlyTheTitleAndKeyCapTakeTheStrongTextColour)
{
    RecordingSearchHost host;
    SidebarSearchPanel panel(host);
    // The labels are looked up first because the helper below follows the pointers without a
    // check.
    for (const char* name : {"searchTitle", "escapeKeyCap", "searchSubtitle", "closeHint"})
        ASSERT_NE(panel.findChild<QLabel*>(QLatin1String(name)), nullptr) << name;
    auto text = [&panel](const char* name) {
        return panel.findChild<QLabel*>(QLatin1String(name))->palette().color(QPalette::WindowText);
    };
    // The theme is switched on one panel, so this also shows that the colours are set anew with
    // each change.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        panel.setDarkTheme(dark);
        const QColor strong = text("searchTitle");
        const QColor cap = text("escapeKeyCap");
        for (const char* dim : {"searchSubtitle", "closeHint"}) {
            SCOPED_TRACE(dim);
            // Dimness is measured by opacity: the dim labels must have a lower alpha than both
            // strong ones, whatever the base colour of the theme.
            EXPECT_LT(text(dim).alpha(), strong.alpha());
            EXPECT_LT(text(dim).alpha(), cap.alpha());
        }
    }
}

} // namespace
} // namespace quorvane
