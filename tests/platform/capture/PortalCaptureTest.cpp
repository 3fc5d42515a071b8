/*
 * Drives PortalCapture over D-Bus against a fake portal living in the same process. A test
 * prepares the response code and results in the fake, starts a request, and then spins the event
 * loop until the callback has filled an optional. The fake's slots and the callbacks both depend
 * on that loop, so a test that blocked instead of calling wait() would get no answer. Without
 * startPortal() no fake is registered, which is how the unavailable case is tested.
 */
#include "platform/capture/PortalCapture.h"

#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

using namespace quorvane;

// Runs on a private session bus (dbus-run-session) with a fake portal on a
// connection of its own.
namespace {

struct PortalColour {
    double r, g, b;
};

// Sent as one D-Bus structure of three doubles, the form the portal's color result has; without
// the structure calls they would be three separate values. The reading operator must keep the same
// order, and qDBusRegisterMetaType() needs both.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalColour& colour)
{
    argument.beginStructure();
    argument << colour.r << colour.g << colour.b;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalColour& colour)
{
    argument.beginStructure();
    argument >> colour.r >> colour.g >> colour.b;
    argument.endStructure();
    return argument;
}

} // namespace

// This specialises a Qt template, so it has to stand at global scope; hence the unnamed namespace
// is closed before it and reopened after.
Q_DECLARE_METATYPE(PortalColour)

namespace {

// Answers each request on its request path with the prepared response.
class FakeScreenshotPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
public:
    // Borrowed from the fixture's m_bus; startPortal() sets it before the object is registered, so
    // no call can arrive while it is null.
    QDBusConnection* bus = nullptr;
    uint response = 0;
    QString uri;
    std::optional<PortalColour> colour;
    QStringList methods;

public slots:
    QDBusObjectPath Screenshot(const QString&, const QVariantMap& options, const QDBusMessage& message)
    {
        methods << QStringLiteral("Screenshot");
        QVariantMap results;
        // With an empty uri the key is left out altogether, so the reply carries no picture
        // location.
        if (!uri.isEmpty())
            results.insert(QStringLiteral("uri"), uri);
        return answer(options, message, results);
    }
    QDBusObjectPath PickColor(const QString&, const QVariantMap& options, const QDBusMessage& message)
    {
        methods << QStringLiteral("PickColor");
        QVariantMap results;
        if (colour)
            results.insert(QStringLiteral("color"), QVariant::fromValue(*colour));
        return answer(options, message, results);
    }

private:
    QDBusObjectPath answer(const QVariantMap& options, const QDBusMessage& message, const QVariantMap& results)
    {
        // The request path is built from the caller's unique bus name and its token: ":1.42" loses
        // the colon and becomes "1_42". The caller can work out the same path in advance.
        QString sender = message.service().mid(1);
        sender.replace(u'.', u'_');
        const QString requestPath = PortalCapture::path + QStringLiteral("/request/") + sender + u'/'
            + options.value(QStringLiteral("handle_token")).toString();
        QDBusMessage signal = QDBusMessage::createSignal(requestPath, PortalCapture::requestInterface,
                                                         QStringLiteral("Response"));
        signal << response << results;
        // The signal leaves before the method's own reply, so a client that subscribed only after
        // learning the path from the reply would miss it.
        bus->send(signal);
        return QDBusObjectPath(requestPath);
    }
};

class PortalCaptureTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs a session bus";
        // Must come before the first PickColor answer: QtDBus cannot marshal a custom type inside
        // a variant until it is registered.
        qDBusRegisterMetaType<PortalColour>();
    }
    void TearDown() override
    {
        // Null when a test never started the portal or SetUp() skipped it.
        if (m_bus) {
            m_bus->unregisterObject(PortalCapture::path);
            m_bus->unregisterService(PortalCapture::service);
            QDBusConnection::disconnectFromBus(m_bus->name());
        }
    }

    void startPortal()
    {
        // connectToBus() returns the existing connection when a name is reused, so the counter
        // gives each start a connection of its own.
        static int serial = 0;
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QDBusConnection::SessionBus, QStringLiteral("fake-screenshot-portal-%1").arg(++serial)));
        portal.bus = m_bus.get();
        ASSERT_TRUE(m_bus->registerObject(PortalCapture::path, &portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_bus->registerService(PortalCapture::service));
    }

    template <typename T>
    std::optional<T> wait(std::optional<T>& answer)
    {
        // Ten seconds is only the limit for a lost answer; the loop ends as soon as the callback
        // has set the optional. On a timeout the result is empty, which the callers' ASSERT_TRUE
        // reports.
        QDeadlineTimer deadline(10000);
        while (!answer && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return answer;
    }

    FakeScreenshotPortal portal;
    std::unique_ptr<QDBusConnection> m_bus;
};

TEST_F(PortalCaptureTest, ScreenshotAnswersGiveAPictureACancelOrAFailure)
{
    startPortal();
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(0xFF, 0x57, 0x33));
    ASSERT_TRUE(picture.save(path(QStringLiteral("shot.png"))));
    struct Case {
        uint response;
        QString uri;
        PortalCapture::Outcome outcome;
    };
    // Response 0 alone is not success: the last row answers 0 but names a file that does not
    // exist, and must come out as failed.
    const Case cases[] = {
        {0, QUrl::fromLocalFile(path(QStringLiteral("shot.png"))).toString(), PortalCapture::Outcome::done},
        {1, QString(), PortalCapture::Outcome::cancelled},
        {2, QString(), PortalCapture::Outcome::failed},
        {0, QUrl::fromLocalFile(path(QStringLiteral("missing.png"))).toString(), PortalCapture::Outcome::failed},
    };
    PortalCapture capture;
    EXPECT_TRUE(PortalCapture::isAvailable());
    for (const Case& c : cases) {
        portal.response = c.response;
        portal.uri = c.uri;
        std::optional<PortalCapture::Screenshot> answer;
        capture.takeScreenshot([&answer](const PortalCapture::Screenshot& shot) { answer = shot; });
        ASSERT_TRUE(wait(answer)) << c.response;
        EXPECT_EQ(answer->outcome, c.outcome) << c.response;
        if (c.outcome == PortalCapture::Outcome::done) {
            EXPECT_EQ(answer->image.size(), QSize(64, 48));
            EXPECT_EQ(answer->image.pixelColor(3, 3), QColor(0xFF, 0x57, 0x33));
        }
    }
}

TEST_F(PortalCaptureTest, PickColorGivesTheColourOrFails)
{
    startPortal();
    PortalCapture capture;
    portal.colour = PortalColour{1.0, 0x57 / 255.0, 0x33 / 255.0};
    std::optional<PortalCapture::PickedColor> picked;
    capture.pickColor([&picked](const PortalCapture::PickedColor& c) { picked = c; });
    ASSERT_TRUE(wait(picked));
    EXPECT_EQ(picked->outcome, PortalCapture::Outcome::done);
    // QColor's comparison also looks at the colour spec, so the picked colour is converted to
    // plain RGB first. 0x57 / 255.0 is about 0.341 and has to return as exactly 0x57.
    EXPECT_EQ(picked->color.toRgb(), QColor(0xFF, 0x57, 0x33));

    // The response code stays 0, so the failure expected next comes from the missing color entry
    // alone.
    portal.colour.reset();
    std::optional<PortalCapture::PickedColor> none;
    capture.pickColor([&none](const PortalCapture::PickedColor& c) { none = c; });
    ASSERT_TRUE(wait(none));
    EXPECT_EQ(none->outcome, PortalCapture::Outcome::failed);
    // Both calls reached the portal, so the second failure was not a request that was never sent.
    EXPECT_EQ(portal.methods, (QStringList{"PickColor", "PickColor"}));
}

TEST_F(PortalCaptureTest, WithoutAPortalCaptureIsUnavailableAndRequestsFail)
{
    EXPECT_FALSE(PortalCapture::isAvailable());
    PortalCapture capture;
    std::optional<PortalCapture::Screenshot> answer;
    capture.takeScreenshot([&answer](const PortalCapture::Screenshot& shot) { answer = shot; });
    // The failure arrives through the same callback as a normal answer, so a caller waiting for
    // one is not left hanging when no portal exists.
    ASSERT_TRUE(wait(answer));
    EXPECT_EQ(answer->outcome, PortalCapture::Outcome::failed);
    EXPECT_FALSE(answer->error.isEmpty());
}

} // namespace

#include "PortalCaptureTest.moc"
