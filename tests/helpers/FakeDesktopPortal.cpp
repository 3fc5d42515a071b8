// A desktop portal in a process of its own, for the capture tests on a
// private session bus: it owns org.freedesktop.portal.Desktop and answers
// Screenshot and PickColor the way the real one does, with a request object
// whose Response signal follows the call. Each screenshot is a PNG it writes
// itself. Prints "ready" once its name is on the bus, and each call as
// "<method> interactive=<0|1>" on standard output.
//
//   --picture WxH          the screenshot's size (four coloured quadrants)
//   --folder DIR           where the PNG files go
//   --response N           0 done, 1 cancelled, 2 failed (every request)
//   --color #RRGGBB        the colour PickColor answers
//   --no-screenshot        the name without the Screenshot interface
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDir>
#include <QImage>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

struct PortalColor {
    double r = 0, g = 0, b = 0;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalColor& color)
{
    argument.beginStructure();
    argument << color.r << color.g << color.b;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalColor& color)
{
    argument.beginStructure();
    argument >> color.r >> color.g >> color.b;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(PortalColor)

namespace {

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The picture every screenshot shows: orange, blue, green and white quadrants.
QImage quadrants(QSize size)
{
    const QColor colours[4] = {QColor(0xFF, 0x57, 0x33), QColor(0x33, 0x66, 0xCC), QColor(0x00, 0xAA, 0x00),
                               Qt::white};
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, colours[(y < size.height() / 2 ? 0 : 2) + (x < size.width() / 2 ? 0 : 1)]);
    return image;
}

class ScreenshotPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
    Q_PROPERTY(uint version READ version)
public:
    uint response = 0;
    QSize pictureSize{400, 300};
    QString folder;
    QColor color{0xFF, 0x57, 0x33};

    uint version() const { return 2; }

public slots:
    QDBusObjectPath Screenshot(const QString&, const QVariantMap& options, const QDBusMessage& message)
    {
        report(QStringLiteral("Screenshot"), options);
        QVariantMap results;
        if (response == 0) {
            const QString file = QDir(folder).filePath(QStringLiteral("Screenshot-%1.png").arg(++m_shots));
            quadrants(pictureSize).save(file);
            results.insert(QStringLiteral("uri"), QUrl::fromLocalFile(file).toString());
        }
        return answer(options, message, results);
    }
    QDBusObjectPath PickColor(const QString&, const QVariantMap& options, const QDBusMessage& message)
    {
        report(QStringLiteral("PickColor"), options);
        QVariantMap results;
        if (response == 0)
            results.insert(QStringLiteral("color"),
                           QVariant::fromValue(PortalColor{color.redF(), color.greenF(), color.blueF()}));
        return answer(options, message, results);
    }

private:
    static void report(const QString& method, const QVariantMap& options)
    {
        std::printf("%s interactive=%d\n", qPrintable(method),
                    options.value(QStringLiteral("interactive")).toBool() ? 1 : 0);
        std::fflush(stdout);
    }

    // The request object of the caller's token; its Response comes after the
    // call's own reply, as with the real portal.
    QDBusObjectPath answer(const QVariantMap& options, const QDBusMessage& message, const QVariantMap& results)
    {
        QString sender = message.service().mid(1);
        sender.replace(u'.', u'_');
        const QString request = portalPath + QStringLiteral("/request/") + sender + u'/'
            + options.value(QStringLiteral("handle_token")).toString();
        const uint code = response;
        QTimer::singleShot(0, this, [request, code, results] {
            QDBusMessage signal =
                QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                           QStringLiteral("Response"));
            signal << code << results;
            QDBusConnection::sessionBus().send(signal);
        });
        return QDBusObjectPath(request);
    }

    int m_shots = 0;
};

// Only the name: a desktop whose portal has no screenshot back end.
class EmptyPortal : public QObject {
    Q_OBJECT
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<PortalColor>();
    ScreenshotPortal portal;
    portal.folder = QDir::tempPath();
    bool withScreenshot = true;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (arg == QLatin1String("--picture")) {
            const QStringList wh = next.split(u'x');
            portal.pictureSize = QSize(wh.value(0).toInt(), wh.value(1).toInt());
            ++i;
        } else if (arg == QLatin1String("--folder")) {
            portal.folder = next;
            ++i;
        } else if (arg == QLatin1String("--response")) {
            portal.response = next.toUInt();
            ++i;
        } else if (arg == QLatin1String("--color")) {
            portal.color = QColor(next);
            ++i;
        } else if (arg == QLatin1String("--no-screenshot")) {
            withScreenshot = false;
        }
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    EmptyPortal empty;
    QObject* exported = withScreenshot ? static_cast<QObject*>(&portal) : &empty;
    if (!bus.registerObject(portalPath, exported,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)
        || !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::fprintf(stderr, "cannot register the portal: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "FakeDesktopPortal.moc"
