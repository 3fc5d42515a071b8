/*
 * Checks the clipboard against a second X11 client, in both directions. In one test the
 * application owns the selection and xclip reads it; in the other xclip owns it and
 * PasteboardSnapshot reads it. X11 hands over data only when the owner answers a request, so the
 * test must keep its event loop running while the other side works. Without an X server the tests
 * are skipped.
 */
#include "import/CardCopy.h"
#include "import/PasteboardSnapshot.h"
#include "models/QorCard.h"
#include "support/TempDir.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

// xclip is the other X11 client: it reads what we copied and offers what we paste.
class ClipboardExchangeTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // A skip in SetUp also keeps the test body from running. Other platform plugins, such as
        // offscreen, have no selection that xclip could reach.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
    }

    // Runs xclip while our event loop serves the selection it asks for.
    QByteArray xclipOutput(const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral("xclip"), arguments);
        QDeadlineTimer deadline(20000);
        // Blocking until xclip exits would deadlock: xclip waits for data that only this thread's
        // event loop can deliver. The two short waits take turns for at most 20 seconds. If xclip
        // is not installed the state is NotRunning, so the output is empty and the caller's checks
        // fail.
        while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            process.waitForFinished(10);
        }
        return process.readAllStandardOutput();
    }
};

TEST_F(ClipboardExchangeTest, OtherClientsSeeTheCopiedFormats)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString file = path(QStringLiteral("pic.png"));
    ASSERT_TRUE(image.save(file));
    auto card = QorCard::create(CardType::image, QByteArray());
    card->setSourceFilePath(file);

    // The clipboard takes ownership of the mime data, hence the release().
    QGuiApplication::clipboard()->setMimeData(CardCopy::mimeData({card}).release());
    // TARGETS is the X11 request for the list of formats on offer, not for any content.
    const QByteArray targets = xclipOutput({QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                            QStringLiteral("-t"), QStringLiteral("TARGETS")});
    EXPECT_TRUE(targets.contains("com.quorvane.card-refs")) << targets.toStdString();
    EXPECT_TRUE(targets.contains("text/uri-list"));
    EXPECT_TRUE(targets.contains("x-special/gnome-copied-files"));
    EXPECT_TRUE(targets.contains("image/png"));
    const QByteArray png = xclipOutput({QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                        QStringLiteral("-t"), QStringLiteral("image/png")});
    // The file's own bytes are offered; a fresh encoding of the picture could differ from them.
    EXPECT_EQ(png, readFileBytes(file));
}

TEST_F(ClipboardExchangeTest, FilesCopiedByAnotherClientArePastedFromOneSnapshot)
{
    const QString file = path(QStringLiteral("photo.png"));
    ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB32).save(file));
    const QString list = path(QStringLiteral("list"));
    QFile out(list);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // A uri-list holds encoded addresses, and its lines end in CR LF.
    out.write(QUrl::fromLocalFile(file).toEncoded() + "\r\n");
    // Closing writes out the buffered line before xclip opens the file.
    out.close();
    // xclip keeps serving the selection in the background until it loses it.
    QProcess owner;
    owner.start(QStringLiteral("xclip"), {QStringLiteral("-i"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-t"), QStringLiteral("text/uri-list"), list});
    // The process started here ends once its background copy has taken over, so this wait does not
    // last as long as the selection.
    ASSERT_TRUE(owner.waitForFinished(10000));

    QDeadlineTimer deadline(10000);
    QStringList paths;
    // News of the new owner reaches Qt as an event, so the first looks may still find the old
    // clipboard. The loop polls until paths appear or 10 seconds pass.
    while (paths.isEmpty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (const QMimeData* data = QGuiApplication::clipboard()->mimeData())
            paths = PasteboardSnapshot::take(*data).localFilePaths();
    }
    EXPECT_EQ(paths, QStringList{file});
    QGuiApplication::clipboard()->clear(); // ends the xclip that serves it
}

} // namespace
} // namespace quorvane::test
