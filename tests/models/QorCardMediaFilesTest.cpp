/*
 * These tests cover how media cards pick a file extension from their first bytes and how they give
 * out a file URL for their payload. A card prefers its existing source file; otherwise its bytes
 * are written into a private temporary folder under a name that carries the card's id and changes
 * with the content. The tests follow that file through reuse, replacement and refusal of the
 * folder, and check that files elsewhere stay untouched. The last one saves the cards first and
 * checks that producing the files does not leave the payload in memory.
 */
#include "ModelsTestSupport.h"
#include "models/QorCard.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace quorvane::test {
namespace {

// Builds bytes from integer values, which avoids the signed char trouble of values above 127. Zero
// bytes are appended up to padTo; a list that is already longer is not cut.
QByteArray bytesOf(std::initializer_list<int> values, int padTo = 0)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    while (out.size() < padTo)
        out.append('\0');
    return out;
}

TEST(QorCardMediaFiles, ImageExtensionFromTheFirstBytes)
{
    // Lengths are passed explicitly where a literal contains zero bytes, since the string would
    // otherwise end at the first one. RIFF alone is not enough: WEBP must follow at offset 8, and
    // 12 bytes are still too few, so only the 13-byte sample gives webp. Whatever is not
    // recognised becomes png.
    const std::pair<QByteArray, const char*> cases[] = {
        {bytesOf({0xFF, 0xD8, 0xFF, 0xE0, 0x00}), "jpg"},
        {bytesOf({0xFF, 0xD8, 0xFF, 0xE0}), "png"}, // 4 bytes or fewer: png whatever they are
        {QByteArray("GIF89a"), "gif"},
        {QByteArray("BM\x01\x02\x03", 5), "bmp"},
        {QByteArray("RIFF\0\0\0\0WEBP", 12), "png"},
        {QByteArray("RIFF\0\0\0\0WEBPV", 13), "webp"},
        {QByteArray("RIFF\0\0\0\0WAVEV", 13), "png"},
        {QByteArray("\x89PNG\r\n\x1a\n", 8), "png"},
        {QByteArray(), "png"},
    };
    for (const auto& [bytes, extension] : cases)
        EXPECT_EQ(QorCard::imageExtension(bytes), QLatin1String(extension)) << bytes.toHex().constData();
}

TEST(QorCardMediaFiles, VideoExtensionFromTheFirstBytes)
{
    EXPECT_EQ(QorCard::videoExtension(bytesOf({0x1A, 0x45, 0xDF, 0xA3, 0x01})), QStringLiteral("webm"));
    // The signature alone is not enough; at least one more byte must follow, and mp4 is the
    // fallback.
    EXPECT_EQ(QorCard::videoExtension(bytesOf({0x1A, 0x45, 0xDF, 0xA3})), QStringLiteral("mp4"));
    // The literal is split because the f of ftyp is a hex digit and would otherwise be read as
    // part of the \x18 escape.
    EXPECT_EQ(QorCard::videoExtension(QByteArray("\0\0\0\x18" "ftypmp42", 12)), QStringLiteral("mp4"));
}

class QorCardTempFiles : public BoardStoreTest {
protected:
    QString tempFolder() const { return path(QStringLiteral("private-tmp")); }
    // The first three bytes make the payload count as jpg, and the fill character gives two
    // payloads of equal type and length but different content.
    static QByteArray jpegish(char fill) { return bytesOf({0xFF, 0xD8, 0xFF}) + QByteArray(20, fill); }
};

TEST_F(QorCardTempFiles, WritesThePayloadOnceIntoAPrivateFolderNamedAfterTheCard)
{
    auto card = QorCard::create(CardType::image, jpegish('a'));
    const auto url = card->imageURL(tempFolder()); // never inserted: still gets its file
    ASSERT_TRUE(url.has_value());
    const QFileInfo file(url->toLocalFile());
    EXPECT_EQ(file.absolutePath(), QDir(tempFolder()).absolutePath());
    EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("qorcard_img_") + store::encodeUuid(card->id())));
    EXPECT_TRUE(file.fileName().endsWith(QStringLiteral(".jpg")));
    QFile written(file.absoluteFilePath());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), jpegish('a'));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(tempFolder()).constData(), &info), 0);
    // The mask drops the file type bits; what remains must be access for the owner and nobody
    // else.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The same content gives the same file, written once.
    const QDateTime modified = file.lastModified();
    EXPECT_EQ(card->imageURL(tempFolder()), url);
    // An unchanged modification time shows that the second call returned the existing file without
    // writing it again.
    EXPECT_EQ(QFileInfo(url->toLocalFile()).lastModified(), modified);
}

TEST_F(QorCardTempFiles, ChangedContentNeverReusesAStaleFile)
{
    auto card = QorCard::create(CardType::image, jpegish('a'));
    const auto first = card->imageURL(tempFolder());
    card->setContent(jpegish('b'));
    const auto second = card->imageURL(tempFolder());
    ASSERT_TRUE(first && second);
    // The URL itself has to change, so that a holder of the first URL is not shown new content
    // under the old name.
    EXPECT_NE(first, second);
    QFile file(second->toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), jpegish('b'));
    EXPECT_FALSE(QFileInfo::exists(first->toLocalFile())); // the card's older file is cleared away
}

TEST_F(QorCardTempFiles, NothingOutsideTheFolderIsTouched)
{
    // A link in the folder with the card's prefix, pointing at a file of the user's.
    auto card = QorCard::create(CardType::image, jpegish('a'));
    const QString outside = path(QStringLiteral("precious.txt"));
    QFile precious(outside);
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.write("keep me");
    precious.close();
    ASSERT_TRUE(card->imageURL(tempFolder()).has_value());
    // The link carries the card's own prefix, so it looks like one of its older files. The first
    // call above has already created the folder that it is placed in.
    const QString link = QDir(tempFolder()).filePath(QStringLiteral("qorcard_img_") + store::encodeUuid(card->id())
                                                     + QStringLiteral("_0000000000000000.jpg"));
    ASSERT_TRUE(QFile::link(outside, link));
    // New content makes the next call write a new file and clear the card's older ones, which is
    // when the link could be followed. The check is on the target's bytes, not on whether the link
    // survives.
    card->setContent(jpegish('c'));
    ASSERT_TRUE(card->imageURL(tempFolder()).has_value());
    ASSERT_TRUE(precious.open(QIODevice::ReadOnly));
    EXPECT_EQ(precious.readAll(), QByteArray("keep me"));
}

TEST_F(QorCardTempFiles, RefusesAFolderThatIsNotPrivate)
{
    const QString elsewhere = path(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    // The temporary folder is a link to an ordinary directory. It must be refused, and the last
    // check makes sure that nothing was written through it.
    ASSERT_TRUE(QFile::link(elsewhere, tempFolder()));
    QStringList log;
    setLogSink([&log](const QString& line) { log << line; });
    auto card = QorCard::create(CardType::image, jpegish('a'));
    EXPECT_FALSE(card->imageURL(tempFolder()).has_value());
    // The sink holds a reference to the local list, so it has to be removed before the list goes
    // out of scope. The check before it is an EXPECT, which lets the test reach this line even
    // when it fails.
    setLogSink({});
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.front().startsWith(QStringLiteral("Failed to write image temp file: ")));
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

TEST_F(QorCardTempFiles, AnExistingSourceFileIsUsedAsIs)
{
    const QString media = path(QStringLiteral("media.mp4"));
    QFile file(media);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("video");
    file.close();
    // The content reads as webm while the source file is an mp4, so the URL's extension tells
    // which of the two was used.
    auto video = QorCard::create(CardType::video, bytesOf({0x1A, 0x45, 0xDF, 0xA3, 0x00}));
    video->setSourceFilePath(media);
    EXPECT_EQ(video->videoURL(tempFolder()), QUrl::fromLocalFile(media));
    // A video card in no store and without a file has no URL.
    video->setSourceFilePath(path(QStringLiteral("gone.mp4")));
    EXPECT_FALSE(video->videoURL(tempFolder()).has_value());
    context->insert(video);
    // The source file is still missing, but now that the card is in a context its bytes are
    // written out instead. Image cards don't need the context for this.
    const auto url = video->videoURL(tempFolder());
    ASSERT_TRUE(url.has_value());
    EXPECT_TRUE(url->toLocalFile().endsWith(QStringLiteral(".webm")));
    EXPECT_TRUE(QFileInfo(url->toLocalFile()).fileName().startsWith(QStringLiteral("qorcard_") + store::encodeUuid(video->id())));

    auto image = QorCard::create(CardType::image, jpegish('a'));
    // An empty source path counts as no source file, so the payload is written to the folder.
    image->setSourceFilePath(QString());
    EXPECT_TRUE(image->imageURL(tempFolder())->toLocalFile().startsWith(QDir(tempFolder()).absolutePath()));
    // Each getter answers only for its own kind of card, even where the content could be written
    // out.
    EXPECT_FALSE(image->videoURL(tempFolder()).has_value());
    EXPECT_FALSE(video->imageURL(tempFolder()).has_value());
}

} // namespace
TEST_F(QorCardTempFiles, SavedBytesAreReadWhenAskedAndNotKeptByTheCard)
{
    auto image = QorCard::create(CardType::image, jpegish('a'));
    auto video = QorCard::create(CardType::video, bytesOf({0x1A, 0x45, 0xDF, 0xA3, 0x00}, 64));
    context->insert(image);
    context->insert(video);
    EXPECT_TRUE(image->values().contentLoaded) << "unsaved bytes live in the card";
    ASSERT_TRUE(context->save().ok());
    EXPECT_FALSE(image->values().contentLoaded) << "a save drops the held bytes";
    // The size stays available after the save has dropped the bytes.
    EXPECT_EQ(image->contentByteCount(), jpegish('a').size());

    ASSERT_TRUE(image->imageURL(tempFolder()).has_value());
    ASSERT_TRUE(video->videoURL(tempFolder()).has_value());
    EXPECT_EQ(image->contentWithoutHolding(), jpegish('a'));
    // Writing the temporary files and reading the content both needed the stored bytes, yet
    // neither may leave them in the card.
    EXPECT_FALSE(image->values().contentLoaded);
    EXPECT_FALSE(video->values().contentLoaded);

    // An edit holds the new bytes until it is saved, and reads give them back.
    image->setContent(jpegish('b'));
    EXPECT_EQ(image->contentWithoutHolding(), jpegish('b'));
    ASSERT_TRUE(context->save().ok());
    EXPECT_FALSE(image->values().contentLoaded);
    EXPECT_EQ(image->content(), jpegish('b'));
}

} // namespace quorvane::test
