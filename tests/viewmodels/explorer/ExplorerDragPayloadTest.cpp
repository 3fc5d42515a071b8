/*
 * Checks the two JSON payloads that explorer drags carry, one for a set of cards and one for a
 * single folder number. Card ids go out as sorted upper-case text, so equal sets give equal bytes,
 * and come back through a strict parser of the 36-character form. Decoding works in two stages:
 * JSON of the wrong shape is an error with a message, while a string that is no card id passes the
 * first stage and is skipped when ids are made from it.
 */
#include "viewmodels/explorer/ExplorerCardSelectionPayload.h"
#include "viewmodels/explorer/ExplorerFolderDragPayload.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// The first and third differ in their last character alone, F against 0, and in the case they are
// written in. Sorting therefore has to look at the whole text, and upper-casing has to come before
// it.
const QUuid a = QUuid::fromString(QStringLiteral("0b8e4f2c-1d3a-4c5e-9f60-7a8b9c0d1e2f"));
const QUuid b = QUuid::fromString(QStringLiteral("f0e1d2c3-b4a5-4968-8776-655443322110"));
const QUuid c = QUuid::fromString(QStringLiteral("0B8E4F2C-1D3A-4C5E-9F60-7A8B9C0D1E20"));

TEST(ExplorerCardSelectionPayload, ContentTypes)
{
    EXPECT_EQ(ExplorerCardSelectionPayload::contentType, QStringLiteral("app.quorvane.explorer-card-selection"));
    EXPECT_EQ(ExplorerCardSelectionPayload::contentType.size(), 36);
    EXPECT_EQ(ExplorerFolderDragPayload::contentType, QStringLiteral("app.quorvane.explorer-folder-drag"));
    EXPECT_EQ(ExplorerFolderDragPayload::contentType.size(), 33);
}

TEST(ExplorerCardSelectionPayload, EmptySelectionEncodesAnEmptyListAndDecodesToNone)
{
    const ExplorerCardSelectionPayload payload{QSet<QUuid>()};
    EXPECT_TRUE(payload.cardIDStrings().isEmpty());
    EXPECT_EQ(payload.encoded(), QByteArray(R"({"cardIDStrings":[]})"));
    // An empty list is valid JSON, yet the result is no value rather than an empty set, so a
    // caller needs one check for "nothing to take".
    EXPECT_FALSE(ExplorerCardSelectionPayload::decodedCardIDs(payload.encoded()).has_value());
}

TEST(ExplorerCardSelectionPayload, IdentifiersAreUpperCaseAndSortedByCodeValue)
{
    // Given as b, c, a and expected as c, a, b: the first two start alike and end in 0 and F, and
    // b starts with F.
    const ExplorerCardSelectionPayload payload{QSet<QUuid>{b, c, a}};
    EXPECT_EQ(payload.cardIDStrings(), (QStringList{QStringLiteral("0B8E4F2C-1D3A-4C5E-9F60-7A8B9C0D1E20"),
                                                    QStringLiteral("0B8E4F2C-1D3A-4C5E-9F60-7A8B9C0D1E2F"),
                                                    QStringLiteral("F0E1D2C3-B4A5-4968-8776-655443322110")}));
    // The exact bytes are compared, which fixes the compact form without spaces.
    EXPECT_EQ(payload.encoded(),
              QByteArray(R"({"cardIDStrings":["0B8E4F2C-1D3A-4C5E-9F60-7A8B9C0D1E20",)"
                         R"("0B8E4F2C-1D3A-4C5E-9F60-7A8B9C0D1E2F","F0E1D2C3-B4A5-4968-8776-655443322110"]})"));
    EXPECT_EQ(ExplorerCardSelectionPayload::decodedCardIDs(payload.encoded()), (QSet<QUuid>{a, b, c}));
    // The set's own order plays no part.
    EXPECT_EQ(ExplorerCardSelectionPayload(QSet<QUuid>{a, b, c}), payload);
}

TEST(ExplorerCardSelectionPayload, HyphenSortsBeforeDigitsAndDigitsBeforeLetters)
{
    const QUuid digits = QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-000000000009"));
    const QUuid letters = QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-00000000000A"));
    // The letter is given first on purpose. 9 has the code 0x39 and A has 0x41, so the digit must
    // come out in front.
    const ExplorerCardSelectionPayload payload{QSet<QUuid>{letters, digits}};
    EXPECT_EQ(payload.cardIDStrings().front(), canonicalCardIDString(digits));
}

TEST(ExplorerCardSelectionPayload, DecodingKeepsValidIdentifiersAndSkipsOtherTexts)
{
    struct Case {
        const char* name;
        QByteArray data;
        // No value covers both failures, data of the wrong shape and a well-formed list without a
        // single valid id.
        std::optional<QSet<QUuid>> expected;
    };
    // A bad string costs just itself, so "banana" is skipped and its neighbour kept. An element
    // that is not a string spoils the whole list: with the number 3 in it, even the valid id
    // before it is lost.
    const std::vector<Case> cases = {
        {"one valid, one not", R"({"cardIDStrings":["0B8E4F2C-1D3A-4C5E-9F60-7A8B9C0D1E2F","banana"]})",
         QSet<QUuid>{a}},
        {"lower case", R"({"cardIDStrings":["0b8e4f2c-1d3a-4c5e-9f60-7a8b9c0d1e2f"]})", QSet<QUuid>{a}},
        {"duplicates collapse",
         R"({"cardIDStrings":["0B8E4F2C-1D3A-4C5E-9F60-7A8B9C0D1E2F","0b8e4f2c-1d3a-4c5e-9f60-7a8b9c0d1e2f"]})",
         QSet<QUuid>{a}},
        {"other members ignored", R"({"x":1,"cardIDStrings":["0B8E4F2C-1D3A-4C5E-9F60-7A8B9C0D1E2F"],"y":[]})",
         QSet<QUuid>{a}},
        {"braces are not the identifier form", R"({"cardIDStrings":["{0B8E4F2C-1D3A-4C5E-9F60-7A8B9C0D1E2F}"]})",
         std::nullopt},
        {"no valid identifier", R"({"cardIDStrings":["", "12"]})", std::nullopt},
        {"not JSON", "cardIDStrings", std::nullopt},
        {"truncated", R"({"cardIDStrings":["0B8E4F2C-1D3A)", std::nullopt},
        {"empty data", QByteArray(), std::nullopt},
        {"no member", R"({"cards":["0B8E4F2C-1D3A-4C5E-9F60-7A8B9C0D1E2F"]})", std::nullopt},
        {"number in the array", R"({"cardIDStrings":["0B8E4F2C-1D3A-4C5E-9F60-7A8B9C0D1E2F",3]})", std::nullopt},
        {"not an array", R"({"cardIDStrings":"0B8E4F2C-1D3A-4C5E-9F60-7A8B9C0D1E2F"})", std::nullopt},
        {"top-level array", R"([{"cardIDStrings":[]}])", std::nullopt},
        {"binary", QByteArray("\xff\xfe\x00{", 4), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExplorerCardSelectionPayload::decodedCardIDs(c.data), c.expected);
    }
}

TEST(ExplorerCardSelectionPayload, DecodeReportsWhyItFailed)
{
    const std::vector<QByteArray> malformed = {
        "{", R"({"cardIDStrings":[null]})", R"({"cardIDStrings":{}})", "42", R"("text")",
    };
    for (const QByteArray& data : malformed) {
        const auto decoded = ExplorerCardSelectionPayload::decode(data);
        ASSERT_FALSE(decoded.ok()) << data.toStdString();
        EXPECT_FALSE(decoded.errorString().isEmpty());
    }
    // "x" is a string, so the shape is right and decoding succeeds. The raw text is kept as it
    // came, and the check for valid ids happens when they are asked for.
    const auto decoded = ExplorerCardSelectionPayload::decode(R"({"cardIDStrings":["x"]})");
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->cardIDStrings(), QStringList{QStringLiteral("x")});
    EXPECT_TRUE(decoded->cardIDs().isEmpty());
}

TEST(ExplorerCardSelectionPayload, ParsesOnlyTheThirtySixCharacterForm)
{
    // The all-zero id parses to a value holding a null QUuid, which differs from the missing value
    // that stands for a failed parse.
    EXPECT_EQ(parseCardIDString(QStringLiteral("00000000-0000-0000-0000-000000000000")), QUuid());
    EXPECT_EQ(parseCardIDString(QStringLiteral("0b8e4f2c-1d3a-4c5e-9f60-7a8b9c0d1e2f")), a);
    // Rejected in turn for missing hyphens, a leading space, a g that is no hex digit, and a
    // hyphen moved by one place. The last is still 36 characters long, so a length check alone
    // would let it through.
    for (const char* text : {"0b8e4f2c1d3a4c5e9f607a8b9c0d1e2f", " 0b8e4f2c-1d3a-4c5e-9f60-7a8b9c0d1e2f",
                             "0b8e4f2c-1d3a-4c5e-9f60-7a8b9c0d1e2g", "0b8e4f2c-1d3a-4c5e-9f607-a8b9c0d1e2f"})
        EXPECT_FALSE(parseCardIDString(QString::fromLatin1(text)).has_value()) << text;
}

TEST(ExplorerFolderDragPayload, EncodesAndDecodesTheNumber)
{
    EXPECT_EQ(ExplorerFolderDragPayload(7).encoded(), QByteArray(R"({"folderID":7})"));
    // Zero and negative numbers are carried like others, and 1 << 40 would be cut short if the
    // number went through 32 bits.
    for (qint64 number : {qint64(0), qint64(7), qint64(-3), qint64(1) << 40}) {
        const auto decoded = ExplorerFolderDragPayload::decode(ExplorerFolderDragPayload(number).encoded());
        ASSERT_TRUE(decoded.ok()) << number;
        EXPECT_EQ(decoded->folderID(), number);
    }
    const auto extra = ExplorerFolderDragPayload::decode(R"({"name":"x","folderID":12})");
    ASSERT_TRUE(extra.ok());
    EXPECT_EQ(extra->folderID(), 12);
    EXPECT_EQ(ExplorerFolderDragPayload(4), ExplorerFolderDragPayload(4));
    EXPECT_NE(ExplorerFolderDragPayload(4), ExplorerFolderDragPayload(5));
}

TEST(ExplorerFolderDragPayload, MalformedDataIsAnError)
{
    // The value must be a JSON integer that fits: "7", true and null are not converted, 7.5 is not
    // rounded, and 1e300 is far beyond 64 bits.
    const std::vector<QByteArray> malformed = {
        "",
        "7",
        "{",
        R"({"folderID":"7"})",
        R"({"folderID":7.5})",
        R"({"folderID":null})",
        R"({"folderID":true})",
        R"({"folder":7})",
        R"({"folderID":1e300})",
        R"([7])",
    };
    for (const QByteArray& data : malformed) {
        const auto decoded = ExplorerFolderDragPayload::decode(data);
        EXPECT_FALSE(decoded.ok()) << data.toStdString();
        // The expectation above does not end the test, so the message is read only when there
        // really is an error.
        if (!decoded.ok()) {
            EXPECT_FALSE(decoded.errorString().isEmpty());
        }
    }
}

} // namespace
} // namespace quorvane
