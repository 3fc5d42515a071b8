#include "media/preview/ExifSummary.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

class ExifSummaryReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ExifSummaryReader::initialize(); }
};

std::optional<QString> shutterFor(qint64 numerator, qint64 denominator)
{
    ExifSummary summary;
    summary.exposureTime = ExifRational{numerator, denominator};
    return summary.shutterSpeedText();
}

} // namespace

TEST(ExifSummaryTest, ShutterSpeedFromTheRational)
{
    struct Case {
        qint64 numerator, denominator;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {1, 250, QStringLiteral("1/250s")}, {10, 2500, QStringLiteral("1/250s")},
        {1, 93, QStringLiteral("1/93s")},   {1, 125, QStringLiteral("1/125s")},
        {1, 60, QStringLiteral("1/60s")},   {1, 2, QStringLiteral("1/2s")},
        {1, 3, QStringLiteral("1/3s")},     {10, 30, QStringLiteral("1/3s")},
        {3, 10, QStringLiteral("1/3s")},    {1, 1, QStringLiteral("1.0s")},
        {2, 1, QStringLiteral("2.0s")},     {0, 1, std::nullopt},
        {-1, 250, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shutterFor(c.numerator, c.denominator), c.expected) << c.numerator << "/" << c.denominator;
    ExifSummary none;
    EXPECT_FALSE(none.shutterSpeedText());
}

TEST(ExifSummaryTest, CameraLineUsesPlainContainmentIgnoringCase)
{
    struct Case {
        std::optional<QString> make, model;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {QStringLiteral("Canon"), QStringLiteral("Canon EOS R5"), QStringLiteral("Canon EOS R5")},
        {QStringLiteral("SONY"), QStringLiteral("ILCE-7M3"), QStringLiteral("SONY ILCE-7M3")},
        {QStringLiteral("Apple"), QStringLiteral("iPhone 12"), QStringLiteral("Apple iPhone 12")},
        {QStringLiteral("NIKON CORPORATION"), QStringLiteral("NIKON D750"),
         QStringLiteral("NIKON CORPORATION NIKON D750")},
        {std::nullopt, QStringLiteral("X100V"), QStringLiteral("X100V")},
        {QStringLiteral("Canon"), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        ExifSummary summary;
        summary.make = c.make;
        summary.model = c.model;
        EXPECT_EQ(summary.cameraLine(), c.expected);
    }
}

TEST(ExifSummaryTest, ApertureAndFocalFormatting)
{
    ExifSummary summary;
    summary.fNumber = 2.8;
    summary.focalLength = 35.7;
    summary.iso = 400;
    EXPECT_EQ(summary.apertureText(), QStringLiteral("f/2.8"));
    EXPECT_EQ(summary.focalLengthText(), QStringLiteral("35mm"));
    EXPECT_EQ(summary.isoText(), QStringLiteral("400"));
    summary.focalLength = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(summary.focalLengthText());
}

TEST(ExifSummaryTest, OriginalDateParsesOnlyTheExifPattern)
{
    EXPECT_EQ(ExifSummaryReader::parseExifDate(QStringLiteral("2024:05:06 07:08:09")),
              QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    EXPECT_FALSE(ExifSummaryReader::parseExifDate(QStringLiteral("2024-05-06 07:08:09")));
}

TEST_F(ExifSummaryReaderTest, ReadsEveryFormatOfTheFixtures)
{
    for (const char* name : {"camera.jpg", "camera.png", "camera.webp", "camera.heic"}) {
        SCOPED_TRACE(name);
        const QString file = test::testDataPath(QStringLiteral("preview/") + QString::fromLatin1(name));
        const auto fromFile = ExifSummaryReader::read(file, {});
        ASSERT_TRUE(fromFile);
        EXPECT_EQ(fromFile->cameraLine(), QStringLiteral("Canon EOS R5"));
        EXPECT_EQ(fromFile->apertureText(), QStringLiteral("f/2.8"));
        EXPECT_EQ(fromFile->shutterSpeedText(), QStringLiteral("1/250s"));
        EXPECT_EQ(fromFile->iso, 400);
        EXPECT_EQ(fromFile->focalLengthText(), QStringLiteral("35mm"));
        EXPECT_EQ(fromFile->dateTimeOriginal, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        EXPECT_EQ(fromFile->lensModel, QStringLiteral("RF24-70mm F2.8 L IS USM"));
        // The same from stored bytes, for cards without a file.
        const auto fromBytes = ExifSummaryReader::read({}, test::readFileBytes(file));
        ASSERT_TRUE(fromBytes);
        EXPECT_EQ(fromBytes->model, fromFile->model);
    }
}

TEST_F(ExifSummaryReaderTest, PaddingIsTrimmedAndAListGivesItsFirstIso)
{
    const auto summary = ExifSummaryReader::read(test::testDataPath(QStringLiteral("preview/padded.jpg")), {});
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->make, QStringLiteral("NIKON CORPORATION"));
    EXPECT_EQ(summary->model, QStringLiteral("NIKON D750"));
    EXPECT_EQ(summary->shutterSpeedText(), QStringLiteral("1/2s"));
    EXPECT_TRUE(summary->iso);
}

TEST_F(ExifSummaryReaderTest, WithoutModelDateOrApertureThereIsNoCameraData)
{
    EXPECT_FALSE(ExifSummaryReader::read(test::testDataPath(QStringLiteral("preview/exposure-only.jpg")), {}));
}

TEST_F(ExifSummaryReaderTest, DamagedAndMissingInputThrowsNothing)
{
    QByteArray jpeg = test::readFileBytes(test::testDataPath(QStringLiteral("preview/camera.jpg")));
    ASSERT_FALSE(jpeg.isEmpty());
    const QByteArray cases[] = {
        QByteArray(), QByteArray("not an image"), jpeg.left(40), jpeg.left(20) + QByteArray(300, '\xff'),
        test::readFileBytes(test::testDataPath(QStringLiteral("preview/camera.heic"))).left(200),
    };
    for (const QByteArray& bytes : cases)
        EXPECT_NO_THROW(ExifSummaryReader::read({}, bytes));
    EXPECT_FALSE(ExifSummaryReader::read(QStringLiteral("/nonexistent/file.jpg"), {}));
}
