/*
 * Tests the portal colour scheme source over a real session bus, with a fake settings portal
 * answering from a second connection in the same process. Reads go from requestScheme() over the
 * bus to the fake's Read slot and come back as schemeRead; changes travel as SettingChanged
 * signals and come out as schemeChanged. Delivery is asynchronous, so the helpers wait with a time
 * limit, and a marker signal shows when a missing change is really missing. A test that needs the
 * portal calls startPortal() first.
 */
#include "platform/Log.h"
#include "platform/system/PortalColorSchemeSource.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvane;

// Runs on a private session bus (dbus-run-session) with a fake portal on a
// connection of its own.
namespace {

// The class info sets the D-Bus interface its slots are exported under. It must be the one the
// source calls, or Read would not be found.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    QVariant value = QVariant::fromValue(uint(1));
    // How many variants the value is wrapped in, counting the outermost one that Read returns.
    int layers = 2;
    int reads = 0;

public slots:
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        ++reads;
        if (nameSpace != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant())));
        QVariant v = value;
        // Starts at 1 because the return below adds the last layer: with layers = 2 the loop runs
        // once, giving a variant in a variant, and with layers = 1 it does not run.
        for (int i = 1; i < layers; ++i)
            v = QVariant::fromValue(QDBusVariant(v));
        return QDBusVariant(v);
    }
};

// Hears the portal's signals on the application's own connection: once it
// has heard a marker, every earlier signal has been delivered too.
class SignalProbe : public QObject {
    Q_OBJECT
public:
    QStringList keys;
public slots:
    // Keeps only the key, which is enough to recognise the marker.
    void onSettingChanged(const QString&, const QString& key, const QDBusVariant&) { keys << key; }
};

class PortalColorSchemeSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a session bus";
        setLogSink([this](const QString& line) { log << line; });
    }
    void TearDown() override
    {
        // Empty in tests that started no portal. The name is released for the next test, and the
        // connection is closed by name because destroying a QDBusConnection object does not close
        // it.
        if (m_portal) {
            m_portal->unregisterObject(PortalColorSchemeSource::path);
            m_portal->unregisterService(PortalColorSchemeSource::service);
            QDBusConnection::disconnectFromBus(m_portal->name());
        }
        setLogSink({});
    }

    void startPortal()
    {
        // Qt hands back the existing connection when a name is used again, so each portal gets a
        // fresh one.
        static int serial = 0;
        m_portal = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QDBusConnection::SessionBus, QStringLiteral("fake-portal-%1").arg(++serial)));
        // The object is in place before the service name is taken, so a caller that finds the name
        // also finds the object.
        ASSERT_TRUE(m_portal->registerObject(PortalColorSchemeSource::path, &portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_portal->registerService(PortalColorSchemeSource::service));
    }

    void emitSettingChanged(const QString& nameSpace, const QString& key, const QVariant& value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(PortalColorSchemeSource::path,
                                                         PortalColorSchemeSource::interface,
                                                         QStringLiteral("SettingChanged"));
        // The value goes out as a single variant, matching the QDBusVariant parameter of the
        // probe's slot.
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
        ASSERT_TRUE(m_portal->send(signal));
    }

    // The scheme the source reads.
    std::optional<ColorScheme> read(PortalColorSchemeSource& source)
    {
        // The spy is set up before the request so that no answer can slip by. After five seconds
        // without one the result is empty, which equals no scheme.
        QSignalSpy spy(&source, &ColorSchemeSource::schemeRead);
        source.requestScheme();
        if (!spy.wait(5000))
            return std::nullopt;
        return spy.first().first().value<ColorScheme>();
    }

    // How many changes `source` reports for what `act` sends.
    int changesAfter(PortalColorSchemeSource& source, const std::function<void()>& act)
    {
        qRegisterMetaType<QDBusVariant>();
        SignalProbe probe;
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.connect(PortalColorSchemeSource::service, PortalColorSchemeSource::path,
                    PortalColorSchemeSource::interface, QStringLiteral("SettingChanged"), &probe,
                    SLOT(onSettingChanged(QString, QString, QDBusVariant)));
        // Match rules are added without waiting: a round trip makes sure the
        // bus has them before the portal sends anything.
        bus.interface()->isServiceRegistered(PortalColorSchemeSource::service);
        // Created after the round trip and before act(), so it counts only what act() and the
        // marker cause.
        QSignalSpy spy(&source, &ColorSchemeSource::schemeChanged);
        act();
        // The bus keeps the order of messages from one sender, so the marker arrives after
        // everything act() sent. Its key is not the colour scheme's, so the source must not report
        // it.
        emitSettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("marker"), uint(0));
        const bool heard = QTest::qWaitFor([&] { return probe.keys.contains(QStringLiteral("marker")); }, 5000);
        EXPECT_TRUE(heard);
        // Runs what is still queued, so a change handed on late is counted as well.
        QCoreApplication::processEvents();
        bus.disconnect(PortalColorSchemeSource::service, PortalColorSchemeSource::path,
                       PortalColorSchemeSource::interface, QStringLiteral("SettingChanged"), &probe,
                       SLOT(onSettingChanged(QString, QString, QDBusVariant)));
        return spy.count();
    }

    FakePortal portal;
    QStringList log;

private:
    std::unique_ptr<QDBusConnection> m_portal;
};

} // namespace

TEST_F(PortalColorSchemeSourceTest, ReadsTheSchemeThroughOneOrTwoVariantLayers)
{
    startPortal();
    PortalColorSchemeSource source;
    struct Case {
        QVariant value;
        int layers;
        ColorScheme expected;
    };
    // Only an unsigned 1 means dark. 2 and 0 both read as light, and so does the text "1": the
    // value's type matters, not just how it prints.
    const Case cases[] = {
        {QVariant::fromValue(uint(1)), 2, ColorScheme::dark},
        {QVariant::fromValue(uint(1)), 1, ColorScheme::dark},
        {QVariant::fromValue(uint(2)), 2, ColorScheme::light},
        {QVariant::fromValue(uint(0)), 1, ColorScheme::light},
        {QVariant::fromValue(QStringLiteral("1")), 2, ColorScheme::light},
    };
    for (const Case& c : cases) {
        portal.value = c.value;
        portal.layers = c.layers;
        EXPECT_EQ(read(source), c.expected) << c.value.toString().toStdString() << " in " << c.layers;
    }
    // One call for each case: the source copes with either depth from a single reply, without
    // asking again.
    EXPECT_EQ(portal.reads, 5);
}

TEST_F(PortalColorSchemeSourceTest, NoPortalReadsAsLightWithoutComplaint)
{
    // No portal is started, so the request cannot be answered from the bus; the source still has
    // to emit schemeRead, with light.
    PortalColorSchemeSource source;
    EXPECT_EQ(read(source), ColorScheme::light);
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
}

TEST(PortalColorSchemeBusTest, ABusIsReachedOnlyWhereOneIsKnown)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QTemporaryDir userBus;
    // Stands for the user bus's socket.
    QFile bus(QDir(userBus.path()).filePath(QStringLiteral("bus")));
    ASSERT_TRUE(bus.open(QIODevice::WriteOnly));
    bus.close();
    struct Case {
        const char* address;
        QString runtimeFolder;
        bool reachable;
    };
    // A given address is enough by itself, even with no runtime folder. With an empty address, a
    // file named "bus" in the runtime folder decides: it exists in the second case and not in the
    // third. An address of spaces counts as empty.
    for (const Case& c : {Case{"unix:path=/run/user/0/bus", QString(), true},
                          Case{"", userBus.path(), true},
                          Case{"", runtime.path(), false},
                          Case{"  ", QString(), false}}) {
        EXPECT_EQ(PortalColorSchemeSource::sessionBusReachable(c.address, c.runtimeFolder), c.reachable)
            << c.address << " " << c.runtimeFolder.toStdString();
    }
}

TEST_F(PortalColorSchemeSourceTest, WatchingTwiceHearsEachChangeOnceAndStopsWhenDropped)
{
    startPortal();
    PortalColorSchemeSource source;
    source.setWatching(true);
    source.setWatching(true);
    EXPECT_TRUE(source.isWatching()) << log.join(QLatin1Char(10)).toStdString();
    // Counts over the whole test, while changesAfter() uses a spy of its own for each call.
    QSignalSpy spy(&source, &ColorSchemeSource::schemeChanged);
    EXPECT_EQ(changesAfter(source, [&] {
        emitSettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                           QVariant::fromValue(uint(1)));
    }), 1) << "one subscription, one notice";
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.first().first().value<ColorScheme>(), ColorScheme::dark);

    // Same namespace, other key: the source has to filter by key as well.
    EXPECT_EQ(changesAfter(source, [&] {
        emitSettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"),
                           QVariant::fromValue(uint(1)));
    }), 0) << "other settings are not the colour scheme";

    // The portal goes on sending. changesAfter() still hears the marker through its own probe, so
    // a count of 0 means the source has stopped listening, not that the signal was lost.
    source.setWatching(false);
    EXPECT_EQ(changesAfter(source, [&] {
        emitSettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                           QVariant::fromValue(uint(2)));
    }), 0);
}

#include "PortalColorSchemeSourceTest.moc"
