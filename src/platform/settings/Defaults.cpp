/*
 * Holds settings in memory and saves them to one JSON file from a background thread. A change
 * updates the map under the lock, raises the change count and schedules a zero-delay task, which
 * hands a copy of the map and its count to the Writer. The count is what orders everything: the
 * Writer compares it with the count the file last took to drop old snapshots and skip needless
 * writes. sync() takes the same path on the calling thread, after cancelling the scheduled task.
 * Loading happens once, in the constructor, and a file that cannot be read is moved aside.
 */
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
#include <QThreadPool>
#include <QWriteLocker>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace quorvane {
namespace {

// The slot for a store installed through setStandard(). Null means none is installed and
// standard() falls back to the application's own. It is atomic because standard() may be called
// from several threads.
std::atomic<Defaults*>& installedDefaults()
{
    static std::atomic<Defaults*> defaults{nullptr};
    return defaults;
}

// A settings file this large is not ours; refuse it rather than load it whole.
constexpr qint64 kMaxFileSize = 64LL * 1024 * 1024;

// Three types are enough because normalising has already turned the other integer types into
// qint64 and float into double.
bool isNumber(const QVariant& v)
{
    const int t = v.typeId();
    return t == QMetaType::LongLong || t == QMetaType::Double || t == QMetaType::Bool;
}

// Encodes the whole map and replaces the file in one step. Each failure is logged here, so callers
// can pass the result on without logging it again.
Result<void> writeSettingsFile(const QString& path, const QVariantMap& values)
{
    QJsonObject object;
    for (auto it = values.begin(); it != values.end(); ++it)
        object.insert(it.key(), DefaultsCoding::encode(it.value()));

    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        const QString error = QStringLiteral("cannot create the folder %1").arg(folder);
        logFailure(QStringLiteral("write settings"), error);
        return failure(error);
    }
    // The bytes go to a temporary file that takes the real name on commit. Returning early drops
    // the temporary file and leaves the previous settings in place.
    QSaveFile file(path);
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
    return success();
}

} // namespace

// Writes snapshots one at a time, in the order they were taken. A snapshot
// the writer thread has not started gives way to a newer one; a write on
// another thread (sync) waits for the one in hand, so an older snapshot can
// never land over a newer one.
class Defaults::Writer {
public:
    struct Snapshot {
        quint64 changeCount = 0;
        QVariantMap values;
    };

    explicit Writer(QString path) : m_path(std::move(path))
    {
        m_pool.setMaxThreadCount(1);
    }
    // The drain task uses this object's mutex and members, so it has to finish before they are
    // destroyed.
    ~Writer() { m_pool.waitForDone(); }

    void submit(Snapshot snapshot)
    {
        std::lock_guard lock(m_mutex);
        // A sync may have saved these values already: with count 7 on disk, a snapshot numbered 7
        // or lower has nothing to add.
        if (snapshot.changeCount <= m_writtenCount)
            return;
        m_pending = std::move(snapshot);
        // One drain task at a time is enough. If it is already started, it picks up the snapshot
        // just stored when it next looks at m_pending.
        if (std::exchange(m_threadStarted, true))
            return;
        m_pool.start([this] { drain(); });
    }

    Result<void> writeNow(Snapshot snapshot)
    {
        std::unique_lock lock(m_mutex);
        // The snapshot passed in holds those changes too, so the waiting one would be a wasted
        // write.
        if (m_pending && m_pending->changeCount <= snapshot.changeCount)
            m_pending.reset();
        waitWhileWriting(lock, false);
        // Checked after the wait, because the write in flight may have been this very count. If
        // the thread was saving 5 and this snapshot is 5, nothing is left to do; if it was saving
        // 4, or its write failed, the count is still below 5 and this thread writes. A store that
        // was never changed has count 0 and returns here without creating a file.
        if (m_writtenCount >= snapshot.changeCount)
            return success();
        return write(lock, std::move(snapshot), false);
    }

    void waitUntilIdle()
    {
        std::unique_lock lock(m_mutex);
        // A write that failed also ends the wait, so idle does not mean that the file is up to
        // date.
        m_stateChanged.wait(lock, [this] { return !m_writing && !m_pending; });
    }

    bool busy() const
    {
        std::lock_guard lock(m_mutex);
        return m_writing || m_pending;
    }

    void setHook(std::function<void(WriteStep)> hook)
    {
        std::lock_guard lock(m_mutex);
        m_hook = std::move(hook);
    }

private:
    void drain()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            waitWhileWriting(lock, true);
            // The flag is cleared under the same lock as the check for pending work. A submit()
            // therefore either comes first and is seen by this loop, or comes later, finds the
            // flag false and starts a new task. Clearing it outside the lock could strand a
            // snapshot.
            if (!m_pending || m_pending->changeCount <= m_writtenCount) {
                m_pending.reset();
                m_threadStarted = false;
                m_stateChanged.notify_all();
                return;
            }
            Snapshot snapshot = std::move(*m_pending);
            m_pending.reset();
            (void)write(lock, std::move(snapshot), true); // a failure is logged; sync() tries again
        }
    }

    void waitWhileWriting(std::unique_lock<std::mutex>& lock, bool onWriterThread)
    {
        if (!m_writing)
            return;
        // The hook is copied and runs unlocked, so it may block or call back into the writer. The
        // write can end meanwhile, which is why the wait below tests m_writing again.
        if (auto hook = m_hook) {
            lock.unlock();
            hook({onWriterThread, true});
            lock.lock();
        }
        m_stateChanged.wait(lock, [this] { return !m_writing; });
    }

    // Expects the lock held with no write in progress, and returns with the lock held again. It is
    // released during the file work, so submit() can store a newer snapshot without waiting for
    // the disk; m_writing keeps a second write out until then.
    Result<void> write(std::unique_lock<std::mutex>& lock, Snapshot snapshot, bool onWriterThread)
    {
        m_writing = true;
        const auto hook = m_hook;
        lock.unlock();
        if (hook)
            hook({onWriterThread, false});
        Result<void> written = writeSettingsFile(m_path, snapshot.values);
        lock.lock();
        m_writing = false;
        // A failed write leaves the count alone, so the same snapshot still counts as unsaved and
        // a later sync() tries it again.
        if (written.ok())
            m_writtenCount = std::max(m_writtenCount, snapshot.changeCount);
        m_stateChanged.notify_all();
        return written;
    }

    const QString m_path;
    mutable std::mutex m_mutex;
    std::condition_variable m_stateChanged;
    std::optional<Snapshot> m_pending;
    bool m_writing = false;
    bool m_threadStarted = false;
    quint64 m_writtenCount = 0; // the change count the file holds
    std::function<void(WriteStep)> m_hook;
    QThreadPool m_pool;
};

Defaults::Defaults(QString jsonFilePath, Scheduler* scheduler, QObject* parent)
    : QObject(parent), m_path(std::move(jsonFilePath)), m_scheduler(scheduler),
      m_writer(std::make_unique<Writer>(m_path))
{
    load();
}

Defaults::~Defaults()
{
    // Waits for the writer thread and writes what it did not hold.
    const Result<void> written = sync();
    (void)written; // already logged
    // Ends the writer, and with it the drain task, before the other members go away.
    m_writer.reset();
    Defaults* self = this;
    // Clears the slot if it still points to this store; a different store installed since then
    // stays.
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

// Looked up at each call rather than in the constructor, so the shared scheduler is not needed
// until a write is scheduled.
Scheduler& Defaults::scheduler() const { return m_scheduler ? *m_scheduler : Scheduler::shared(); }

// Fills a local map and takes it over only when every value decoded, so one malformed entry leaves
// the store empty rather than half loaded. A missing file is a normal first start and logs
// nothing.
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
    // Two damaged files within the same second get different names: the first ends in the stamp,
    // the next in the stamp plus -2, then -3.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = m_path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(m_path, aside))
        logFailure(QStringLiteral("keep the damaged settings file aside"), QFile(m_path).errorString());
    else
        logInfo(QStringLiteral("Kept the damaged settings file as ") + aside);
}

// Registered values are not part of the file, so this neither raises the change count nor emits a
// signal. An unsupported value is logged and skipped while the rest are still registered.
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

// A stored value hides the registered one even when its type is wrong. If text is stored under a
// key registered as true, boolValue() gives false, not the registered true.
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
        // write is a synced file, and some settings are set again after
        // every edit.
        const auto found = m_values.constFind(key);
        // Compared in encoded form, which keeps apart what differs in the file: integer 2 and
        // double 2.0 encode differently, so that is a change. NaN encodes to the same text each
        // time, whereas comparing the doubles would report a change at every set.
        changed = found == m_values.cend()
            || DefaultsCoding::encode(found.value()) != DefaultsCoding::encode(*normalized);
        m_values.insert(key, *normalized);
        if (changed)
            ++m_changeCount;
    }
    if (changed)
        scheduleWrite();
    // Emitted after the lock is released, so a slot can read or set values without deadlocking. It
    // is sent even when the value is the same as before.
    emit valueChanged(key);
}

void Defaults::remove(const QString& key)
{
    {
        QWriteLocker lock(&m_lock);
        if (m_values.remove(key) == 0)
            return;
        ++m_changeCount;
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
        // The keys are copied before the clear so that each can be announced once the lock is
        // free. The whole clear counts as one change.
        keys = m_values.keys();
        if (keys.isEmpty())
            return;
        m_values.clear();
        ++m_changeCount;
    }
    scheduleWrite();
    for (const QString& key : keys)
        emit valueChanged(key);
}

// Ten sets in a row schedule one task, and its snapshot holds all ten. m_writeScheduled has no
// lock of its own, which is one reason why changes belong to the owning thread.
void Defaults::scheduleWrite()
{
    if (m_writeScheduled)
        return;
    m_writeScheduled = true;
    m_writeScheduler = &scheduler();
    m_writeTimer = m_writeScheduler->scheduleOnce(0, [this] {
        m_writeScheduled = false;
        writeInBackground();
    });
}

void Defaults::writeInBackground()
{
    // Count and values are copied under one lock so that they match. The map is implicitly shared,
    // so the copy is cheap and the lock is not held during the disk write.
    QReadLocker lock(&m_lock);
    m_writer->submit({m_changeCount, m_values});
}

Result<void> Defaults::sync()
{
    if (m_writeScheduled) {
        // The timer id belongs to the scheduler that issued it, which need not be the one
        // scheduler() would return now.
        m_writeScheduler->cancel(m_writeTimer);
        m_writeScheduled = false;
    }
    Writer::Snapshot snapshot;
    {
        QReadLocker lock(&m_lock);
        snapshot = {m_changeCount, m_values};
    }
    return m_writer->writeNow(std::move(snapshot));
}

bool Defaults::hasPendingWrite() const { return m_writeScheduled || m_writer->busy(); }

void Defaults::waitForBackgroundWrite() const { m_writer->waitUntilIdle(); }

void Defaults::setWriteHookForTesting(std::function<void(WriteStep)> hook) { m_writer->setHook(std::move(hook)); }

} // namespace quorvane
