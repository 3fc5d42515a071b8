/*
 * Checks that a panel title is cut to ten visible characters with three dots added, counting
 * grapheme clusters and not UTF-16 units.
 */
#include "views/panels/FolderToolbarButtonLabel.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(ShortenedPanelTitle, CutsAfterTenGraphemeClusters)
{
    // The three emoji and two joiners take 8 UTF-16 units, so cutting by units could split them.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one cluster
    const QString accented = QStringLiteral("e\u0301");                                     // one cluster
    // Ten clusters pass unchanged: nine digits and the family are 17 units but still fit. An
    // eleventh cluster is replaced by the dots, which come on top of the ten, so "New Folders"
    // becomes the longer "New Folder...".
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("New Folder"), QStringLiteral("New Folder")},
        {QStringLiteral("New Folders"), QStringLiteral("New Folder...")},
        {QString(), QString()},
        {QStringLiteral("123456789") + family, QStringLiteral("123456789") + family},
        {QStringLiteral("123456789") + family + QStringLiteral("x"), QStringLiteral("123456789") + family + "..."},
        {accented.repeated(11), accented.repeated(10) + QStringLiteral("...")},
        {QStringLiteral("\U0001F600").repeated(11), QStringLiteral("\U0001F600").repeated(10) + "..."},
    };
    for (const auto& [title, expected] : cases)
        EXPECT_EQ(shortenedPanelTitle(title), expected) << title.toStdString();
}

} // namespace
} // namespace quorvane
