/*
 * Checks which name a card shows when it has no usable one of its own, and how a stored name is
 * repaired. The early tests build cards in memory and compare the name taken from the source file,
 * or else from the kind, with the expected text. The repair tests rely on ensureValidName
 * returning true when it changed the name and false when nothing needed changing. The last test
 * puts a card in a store, where a repair must be reported as a change of the name field.
 */
#include "ModelsTestSupport.h"
#include "models/QorCard.h"

namespace quorvane::test {
namespace {

struct DefaultNameCase {
    std::optional<QString> sourceFileName;
    CardType kind;
    QString expected;
};

TEST(QorCardNames, DefaultNameComesFromTheFileNameOrTheKind)
{
    // Outer whitespace goes, then the last extension, then whitespace left before the dot: "name
    // .png" gives "name" and "archive.tar.gz" gives "archive.tar". A dot at the start of the
    // trimmed text begins no extension, so " .jpg" stays ".jpg". Nor does a dot before a slash, so
    // "folder.d/file" stays whole.
    const DefaultNameCase cases[] = {
        {QStringLiteral("  Holiday Photo.JPG "), CardType::image, QStringLiteral("Holiday Photo")},
        {QStringLiteral("archive.tar.gz"), CardType::image, QStringLiteral("archive.tar")},
        {QStringLiteral("   "), CardType::image, QStringLiteral("Untitled Image")},
        {QStringLiteral(" \n\t"), CardType::video, QStringLiteral("Untitled Video")},
        {std::nullopt, CardType::text, QStringLiteral("Untitled Text")},
        {std::nullopt, CardType::comment, QStringLiteral("Untitled Comment")},
        {std::nullopt, CardType::group, QStringLiteral("Untitled Group")},
        {std::nullopt, CardType::palette, QStringLiteral("Untitled Palette")},
        {QStringLiteral("README"), CardType::text, QStringLiteral("README")},
        {QStringLiteral(".profile"), CardType::text, QStringLiteral(".profile")},
        {QStringLiteral(" .jpg"), CardType::image, QStringLiteral(".jpg")},
        {QStringLiteral("name .png"), CardType::image, QStringLiteral("name")},
        {QStringLiteral("folder.d/file"), CardType::image, QStringLiteral("folder.d/file")},
    };
    for (const auto& c : cases) {
        auto card = QorCard::create(c.kind, {});
        card->setSourceFileName(c.sourceFileName);
        EXPECT_EQ(card->defaultName(), c.expected) << c.sourceFileName.value_or(QStringLiteral("<none>")).toStdString();
    }
    // An unknown kind text counts as the text kind here too, so the fallback is a real title and
    // not an empty one.
    auto unknown = std::make_shared<QorCard>();
    unknown->setTypeString(QStringLiteral("hologram"));
    EXPECT_EQ(unknown->defaultName(), QStringLiteral("Untitled Text"));
    // derivedName is called without a card and knows no kind, so it reports nullopt where
    // defaultName would give an Untitled title.
    EXPECT_EQ(QorCard::derivedName(std::nullopt), std::nullopt);
    EXPECT_EQ(QorCard::derivedName(QStringLiteral("")), std::nullopt);
}

TEST(QorCardNames, ResolvedNameAndRepair)
{
    auto card = QorCard::create(CardType::image, {});
    card->setSourceFileName(QStringLiteral("sky.png"));
    card->setName(QStringLiteral("  \n"));
    EXPECT_EQ(card->resolvedName(), QStringLiteral("sky"));
    // True here also shows that resolvedName above only computed its answer: had it stored "sky",
    // there would be nothing left to repair.
    EXPECT_TRUE(card->ensureValidName());
    EXPECT_EQ(card->name(), QStringLiteral("sky"));
    EXPECT_FALSE(card->ensureValidName());

    // A name with visible text wins over the file name, so the result is "Sky" and not the "sky"
    // of sky.png.
    card->setName(QStringLiteral(" Sky "));
    EXPECT_EQ(card->resolvedName(), QStringLiteral("Sky"));
    EXPECT_TRUE(card->ensureValidName());
    EXPECT_EQ(card->name(), QStringLiteral("Sky"));

}

TEST(QorCardNames, RepairTrimsWhitespaceAtEitherEndOnly)
{
    const struct {
        QString name;
        QString repaired; // null: the name is valid as it stands
    } cases[] = {
        {QStringLiteral("Sky"), QString()},
        {QStringLiteral("a b"), QString()},
        {QStringLiteral("Sky\t"), QStringLiteral("Sky")},
        {QStringLiteral("\nSky"), QStringLiteral("Sky")},
        {QStringLiteral("\u3000Sky Blue\u00a0"), QStringLiteral("Sky Blue")}, // spaces beyond ASCII
        {QString(), QStringLiteral("Untitled Image")},
    };
    for (const auto& c : cases) {
        auto card = QorCard::create(CardType::image, {});
        card->setName(c.name);
        EXPECT_EQ(card->ensureValidName(), !c.repaired.isNull()) << c.name.toStdString();
        EXPECT_EQ(card->name(), c.repaired.isNull() ? c.name : c.repaired) << c.name.toStdString();
    }
}

using QorCardNamesStore = BoardStoreTest;

TEST_F(QorCardNamesStore, RepairingANameIsAnObservableWriteWithoutTouchingUpdatedAt)
{
    auto card = QorCard::create(CardType::text, {});
    card->setName(QStringLiteral(" x "));
    const QDateTime updated = QDateTime::fromMSecsSinceEpoch(1600000000000, Qt::UTC);
    card->setUpdatedAt(updated);
    context->insert(card);
    int writes = 0;
    // Connected after the insert and the setters above, so the counter sees just the writes made
    // by the repair.
    QObject::connect(context, &ModelContext::recordChanged, context, [&](const QString&, const QString& field) {
        EXPECT_EQ(field, QStringLiteral("name"));
        ++writes;
    });
    EXPECT_TRUE(card->ensureValidName());
    EXPECT_FALSE(card->ensureValidName());
    // Two calls make one write: the first turns " x " into "x", and the second finds it already
    // trimmed.
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(card->updatedAt(), updated);
}

} // namespace
} // namespace quorvane::test
