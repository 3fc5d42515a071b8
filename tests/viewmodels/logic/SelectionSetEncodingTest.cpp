/*
 * Checks the comma-separated text form of a string set: encoding gives one fixed order for a set,
 * and decoding accepts untidy text.
 */
#include "viewmodels/selection/SelectionSetEncoding.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

struct EncodeCase {
    QSet<QString> set;
    QString text;
};

TEST(SelectionSetEncoding, EncodesSortedInPlainOrder)
{
    // Plain order compares character by character, not by value: "16:10" comes before "16:9"
    // because 1 is below 9, and "B" comes before "a".
    const std::vector<EncodeCase> cases = {
        {{}, QString()},
        {{"png", "jpg", "gif"}, QStringLiteral("gif,jpg,png")},
        {{"16:9", "4:3", "Other"}, QStringLiteral("16:9,4:3,Other")},
        {{"9:16", "16:10", "10:16", "16:9"}, QStringLiteral("10:16,16:10,16:9,9:16")},
        {{"b", "B", "a"}, QStringLiteral("B,a,b")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SelectionSetEncoding::encodedSelectionSet(c.set), c.text);
        EXPECT_EQ(SelectionSetEncoding::decodedSelectionSet(c.text), c.set);
    }
}

struct DecodeCase {
    QString text;
    QSet<QString> set;
};

TEST(SelectionSetEncoding, DecodesLeniently)
{
    // Pieces are trimmed, empty ones dropped and repeats merged: " png , ,jpg," gives just png and
    // jpg.
    const std::vector<DecodeCase> cases = {
        {QString(), {}},
        {QStringLiteral(",,,"), {}},
        {QStringLiteral(" png , ,jpg,"), {"png", "jpg"}},
        {QStringLiteral("png,png"), {"png"}},
        {QStringLiteral("\n16:9\t,Other"), {"16:9", "Other"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SelectionSetEncoding::decodedSelectionSet(c.text), c.set) << c.text.toStdString();
}

} // namespace
} // namespace quorvane
