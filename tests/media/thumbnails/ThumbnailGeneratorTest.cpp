#include "../images/ImageFixtures.h"
#include "media/thumbnails/ThumbnailGenerator.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <string>

using namespace quorvane;
using namespace quorvane::test;

namespace {

QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class ThumbnailGeneratorTest : public TempDirTest {
protected:
    void TearDown() override { ThumbnailGenerator::setFileWrittenHookForTesting({}); }

    // A picture card asking for two levels, written into the temporary folder.
    ThumbnailJobInput twoLevels() const
    {
        ThumbnailJobInput input;
        input.folder = FolderPath::from(path());
        input.id = QUuid::createUuid();
        input.kind = ThumbnailCardKind::image;
        input.preloadedContent = pngBytes(quadrantImage(400, 300));
        input.targets = {{256, QStringLiteral("card-256")}, {64, QStringLiteral("card-64")}};
        return input;
    }

    // Joined, so that a failure prints the names.
    std::string filesOnDisk() const { return QDir(path()).entryList(QDir::Files, QDir::Name).join(u' ').toStdString(); }
};

// The card's import undone while the job wrote a level: the deletion on the
// main thread may have listed the folder before the file was there, so the job
// itself must not leave it behind. Levels written before the fence are handed
// back as usual, for the main thread to remove.
TEST_F(ThumbnailGeneratorTest, AFileWrittenAsTheJobIsFencedIsRemovedByTheJob)
{
    struct Case {
        const char* what;
        int fencedAfterWrite; // 0: never
        QStringList onDisk;
        QStringList handedBack;
    };
    const Case cases[] = {
        {"never fenced", 0, {"card-256.jpg", "card-64.jpg"}, {"card-256.jpg", "card-64.jpg"}},
        {"fenced while the first level was written", 1, {}, {}},
        {"fenced while the second level was written", 2, {"card-256.jpg"}, {"card-256.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(path()));
        ThumbnailFence fence;
        ThumbnailJobControl control;
        int written = 0;
        ThumbnailGenerator::setFileWrittenHookForTesting([&](const QString& file) {
            EXPECT_TRUE(QFileInfo::exists(file)) << "called once the file is there";
            if (++written == c.fencedAfterWrite)
                control.fenced = true;
        });

        const ThumbnailJobOutput output = ThumbnailGenerator::run(twoLevels(), fence, control);

        EXPECT_FALSE(output.image.isNull()) << "the picture is still shown";
        EXPECT_EQ(filesOnDisk(), c.onDisk.join(u' ').toStdString());
        QStringList handedBack;
        for (const QString& file : output.writtenFiles)
            handedBack << QFileInfo(file).fileName();
        EXPECT_EQ(handedBack.join(u' ').toStdString(), c.handedBack.join(u' ').toStdString());
    }
}

} // namespace
