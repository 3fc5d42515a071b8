#include "platform/settings/Defaults.h"

#include "platform/Log.h"
#include "platform/files/AppPaths.h"
#include "platform/settings/DefaultsCoding.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QReadLocker>
#include <QSaveFile>
#include <QWriteLocker>

#include <atomic>

namespace quorvane {
namespace {

std::atomic<Defaults*>& installedDefaults()
{
    static std::atomic<Defaults*> defaults{nullptr};
    return defaults;
}

// A settings file this large is not ours; refuse it rather than load it whole.
constexpr qint64 kMaxFileSize = 64LL * 1024 * 1024;

bool isNumber(const QVariant& v)
{
    const int t = v.typeId();
    return t == QMetaType::LongLong || t == QMetaType::Double || t == QMetaType::Bool;
}

} // namespace

Defaults::Defaults(QString jsonFilePath, Scheduler* scheduler, QObject* parent)
    : QObject(parent), m_path(std::move(jsonFilePath)), m_scheduler(scheduler)
{
    load();
}

Defaults::~Defaults()
{
    if (m_writeScheduled)
        m_writeScheduler->cancel(m_writeTimer);
    m_writeScheduled = false;
    if (m_dirty) {
        const Result<void> written = sync();
        (void)written; // sync() already logged a failure
    }
    Defaults* self = this;
    installedDefaults().compare_exchange_strong(self, nullptr);
}

Defaults& Defaults::standard()
{
    if (Defaults* defaults = installedDefaults().load())
        return *defaults;
    static Defaults* application = [] {
        auto* defaults = new Defaults(AppPaths::settingsFile()); // lives for the process
        // Writes are scheduled on the main thread, whoever reads first.
        if (QCoreApplication* app = QCoreApplication::instance())
            defaults->moveToThread(app->thread());
        return defaults;
    }();
    return *application;
}

void Defaults::setStandard(Defaults* defaults) { installedDefaults().store(defaults); }

Scheduler& Defaults::scheduler() const { return m_scheduler ? *m_scheduler : Scheduler::shared(); }

void Defaults::load()
{
    QFile file(m_path);
    if (!file.exists())
        return;

    QString error;
    QVariantMap values;
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
    } else if (file.size() > kMaxFileSize) {
        error = QStringLiteral("the file is larger than %1 bytes").arg(kMaxFileSize);
    } else {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
        file.close();
        if (parseError.error != QJsonParseError::NoError) {
            error = QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
        } else if (!document.isObject()) {
            error = QStringLiteral("the file does not hold a JSON object");
        } else {
            const QJsonObject object = document.object();
            for (auto it = object.begin(); it != object.end() && error.isEmpty(); ++it) {
                auto decoded = DefaultsCoding::decode(it.value());
                if (!decoded)
                    error = QStringLiteral("the value of \"%1\" is malformed").arg(it.key());
                else
                    values.insert(it.key(), *decoded);
            }
        }
    }

    if (error.isEmpty()) {
        m_values = std::move(values);
        return;
    }

    logFailure(QStringLiteral("read settings"), QStringLiteral("%1 (%2)").arg(error, m_path));
    // Keep the damaged file for the user instead of overwriting it on the next save.
    file.close();
    const QString stamp = Clock::shared().now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = m_path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = m_path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(m_path, aside))
        logFailure(QStringLiteral("keep the damaged settings file aside"), QFile(m_path).errorString());
    else
        logInfo(QStringLiteral("Kept the damaged settings file as ") + aside);
}

void Defaults::registerDefaults(const QVariantMap& values)
{
    QWriteLocker lock(&m_lock);
    for (auto it = values.begin(); it != values.end(); ++it) {
        auto normalized = DefaultsCoding::normalize(it.value());
        if (!normalized) {
            logFailure(QStringLiteral("register the default of %1").arg(it.key()),
                       QStringLiteral("unsupported value type %1").arg(QString::fromLatin1(it.value().typeName())));
            continue;
        }
        m_registered.insert(it.key(), *normalized);
    }
}

QVariantMap Defaults::registeredDefaults() const
{
    QReadLocker lock(&m_lock);
    return m_registered;
}

QVariant Defaults::object(const QString& key) const
{
    QReadLocker lock(&m_lock);
    auto it = m_values.constFind(key);
    if (it != m_values.cend())
        return *it;
    return m_registered.value(key);
}

bool Defaults::boolValue(const QString& key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::LongLong)
        return v.toLongLong() != 0;
    if (v.typeId() == QMetaType::Double)
        return v.toDouble() != 0.0;
    return false;
}

qint64 Defaults::integerValue(const QString& key) const
{
    const QVariant v = object(key);
    if (!isNumber(v))
        return 0;
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        // Out-of-range and NaN values have no integer reading.
        if (!(d > -9.2e18 && d < 9.2e18))
            return 0;
        return static_cast<qint64>(d);
    }
    return v.toLongLong();
}

double Defaults::doubleValue(const QString& key) const
{
    const QVariant v = object(key);
    return isNumber(v) ? v.toDouble() : 0.0;
}

std::optional<QString> Defaults::stringValue(const QString& key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}

std::optional<QByteArray> Defaults::dataValue(const QString& key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return std::nullopt;
}

std::optional<QVariantMap> Defaults::dictionaryValue(const QString& key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QVariantMap)
        return v.toMap();
    return std::nullopt;
}

void Defaults::set(const QString& key, const QVariant& value)
{
    if (!value.isValid()) {
        remove(key);
        return;
    }
    auto normalized = DefaultsCoding::normalize(value);
    if (!normalized) {
        logFailure(QStringLiteral("store the setting %1").arg(key),
                   QStringLiteral("unsupported value type %1").arg(QString::fromLatin1(value.typeName())));
        return;
    }
    bool changed = true;
    {
        QWriteLocker lock(&m_lock);
        // A value the file already holds as written leaves it alone: each
        // write is a synced file on the main thread, and some settings are
        // set again after every edit.
        const auto found = m_values.constFind(key);
        changed = found == m_values.cend()
            || DefaultsCoding::encode(found.value()) != DefaultsCoding::encode(*normalized);
        m_values.insert(key, *normalized);
        m_dirty = m_dirty || changed;
    }
    if (changed)
        scheduleWrite();
    emit valueChanged(key);
}

void Defaults::remove(const QString& key)
{
    {
        QWriteLocker lock(&m_lock);
        if (m_values.remove(key) == 0)
            return;
        m_dirty = true;
    }
    scheduleWrite();
    emit valueChanged(key);
}

bool Defaults::contains(const QString& key) const
{
    QReadLocker lock(&m_lock);
    return m_values.contains(key);
}

QVariantMap Defaults::storedValues() const
{
    QReadLocker lock(&m_lock);
    return m_values;
}

void Defaults::removeAll()
{
    QStringList keys;
    {
        QWriteLocker lock(&m_lock);
        keys = m_values.keys();
        if (keys.isEmpty())
            return;
        m_values.clear();
        m_dirty = true;
    }
    scheduleWrite();
    for (const QString& key : keys)
        emit valueChanged(key);
}

void Defaults::scheduleWrite()
{
    if (m_writeScheduled)
        return;
    m_writeScheduled = true;
    m_writeScheduler = &scheduler();
    m_writeTimer = m_writeScheduler->scheduleOnce(0, [this] {
        m_writeScheduled = false;
        const Result<void> written = sync();
        (void)written; // sync() already logged a failure
    });
}

Result<void> Defaults::sync()
{
    if (m_writeScheduled) {
        m_writeScheduler->cancel(m_writeTimer);
        m_writeScheduled = false;
    }
    QJsonObject object;
    {
        QReadLocker lock(&m_lock);
        if (!m_dirty)
            return success();
        for (auto it = m_values.begin(); it != m_values.end(); ++it)
            object.insert(it.key(), DefaultsCoding::encode(it.value()));
    }

    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        const QString error = QStringLiteral("cannot create the folder %1").arg(folder);
        logFailure(QStringLiteral("write settings"), error);
        return failure(error);
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        const QString error = file.errorString();
        logFailure(QStringLiteral("write settings"), error);
        return failure(error);
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        const QString error = file.errorString();
        logFailure(QStringLiteral("write settings"), error);
        return failure(error);
    }
    QWriteLocker lock(&m_lock);
    m_dirty = false;
    return success();
}

} // namespace quorvane
