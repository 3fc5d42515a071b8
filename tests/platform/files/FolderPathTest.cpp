/*
 * Checks that FolderPath::from() yields a cleaned absolute path for a usable folder and an empty
 * optional for the refused rows of the table.
 */
#include "platform/files/FolderPath.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

TEST(FolderPath, OnlyAbsoluteFoldersBelowTheRootAreAccepted)
{
    struct Case {
        const char* given;
        const char* expected; // nullptr: refused
    };
    // In the last row ./ drops out and a/.. cancels itself, which leaves /home/u/cache. The text
    // alone decides: the folders need not exist.
    const Case cases[] = {
        {"", nullptr},          // Qt reads "" as the working directory
        {".", nullptr},
        {"Thumbnails", nullptr}, // relative: depends on where the process started
        {"./cache/x", nullptr},
        {"/", nullptr},
        {"//", nullptr},
        {"/tmp/..", nullptr},   // the root again, once cleaned
        {"/home/u/.cache/Quorvane/Thumbnails", "/home/u/.cache/Quorvane/Thumbnails"},
        {"/home/u/cache/", "/home/u/cache"},
        {"/home/u/./a/../cache", "/home/u/cache"},
    };
    for (const Case& c : cases) {
        const std::optional<FolderPath> folder = FolderPath::from(QString::fromUtf8(c.given));
        if (!c.expected) {
            EXPECT_FALSE(folder.has_value()) << c.given;
            continue;
        }
        ASSERT_TRUE(folder.has_value()) << c.given;
        EXPECT_EQ(folder->path(), QString::fromUtf8(c.expected)) << c.given;
        // filePath() joins with one slash, so cleaning must have taken off a trailing one.
        EXPECT_EQ(folder->filePath(QStringLiteral("a.png")), QString::fromUtf8(c.expected) + QStringLiteral("/a.png"));
    }
}

} // namespace
