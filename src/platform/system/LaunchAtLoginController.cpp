/*
 * Keeps one desktop entry in the user's autostart folder in step with the login setting and reads
 * the resulting state back from disk. An update looks for a system entry of the same name, then
 * writes, hides or removes the user's file, and finally stores what isEnabled finds. Paths come in
 * through Locations, so the same code can run against other folders than the real ones. The files
 * are the source of truth; the stored setting only mirrors them.
 */
#include "platform/system/LaunchAtLoginController.h"

#include "platform/Log.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace quorvane {

namespace {

// The keys of an entry's [Desktop Entry] group (enough to read our own and
// the system's entry).
QHash<QString, QString> readEntry(const QString& path)
{
    // A repeated key keeps its last value, since insert overwrites. Lines before the group or in
    // another group, such as an action's own Exec, are passed over.
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    bool inGroup = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        // Splits at the first equals sign, so "Exec=app --mode=x" gives the key Exec and the value
        // "app --mode=x". A line that starts with the sign has no key and is dropped.
        const int eq = line.indexOf(QLatin1Char('='));
        if (inGroup && eq > 0)
            keys.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return keys;
}

bool entryStarts(const QHash<QString, QString>& keys)
{
    // A missing key reads as an empty string, so an entry with neither line counts as starting.
    // The comparison is case-sensitive.
    return keys.value(QStringLiteral("Hidden")) != QLatin1String("true")
        && keys.value(QStringLiteral("X-GNOME-Autostart-enabled")) != QLatin1String("false");
}

} // namespace

LaunchAtLoginController::Locations LaunchAtLoginController::systemLocations()
{
    Locations l;
    l.userFolder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                       .filePath(QStringLiteral("autostart"));
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/etc/xdg");
    // The order of the list is kept because isEnabled lets the first folder with an entry decide.
    for (const QString& d : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        l.systemFolders << QDir(d).filePath(QStringLiteral("autostart"));
    l.executable = QCoreApplication::applicationFilePath();
    return l;
}

LaunchAtLoginController::LaunchAtLoginController(Locations locations, Defaults* defaults)
    : m_locations(std::move(locations)), m_defaults(defaults)
{
}

QString LaunchAtLoginController::userEntryPath() const
{
    return QDir(m_locations.userFolder).filePath(entryName);
}

QString LaunchAtLoginController::quoteExecArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString arg = argument;
    // An empty argument is quoted too; bare, it would vanish from the command line.
    const bool quote = arg.isEmpty() || std::any_of(arg.begin(), arg.end(), [](QChar c) {
        return reserved.contains(c);
    });
    if (quote) {
        // Inside double quotes these four characters still have a meaning and need a backslash.
        // The path /opt/my $app becomes "/opt/my \$app" here, and the string escapes below turn
        // that into "/opt/my \\$app" in the file.
        QString inner;
        for (QChar c : arg) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                inner += QLatin1Char('\\');
            inner += c;
        }
        arg = QLatin1Char('"') + inner + QLatin1Char('"');
    }
    // A literal percent sign would otherwise start a field code.
    arg.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // The value is a string: its own escapes come last.
    QString escaped;
    // A reader undoes these escapes before it looks at the quoting, so the two layers multiply:
    // one backslash in the argument ends as four in the file.
    for (QChar c : arg) {
        switch (c.unicode()) {
        case '\\':
            escaped += QStringLiteral("\\\\");
            break;
        case '\n':
            escaped += QStringLiteral("\\n");
            break;
        case '\t':
            escaped += QStringLiteral("\\t");
            break;
        case '\r':
            escaped += QStringLiteral("\\r");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QByteArray LaunchAtLoginController::entryContents(const QString& executable, bool hidden)
{
    // The path goes in with a single arg call. A second call would also search the inserted path
    // for place markers.
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Quorvane\n"
                                  "Comment=Reference board\n"
                                  "Exec=%1\n"
                                  "Icon=quorvane\n"
                                  "Terminal=false\n")
                       .arg(quoteExecArgument(executable));
    text += hidden ? QStringLiteral("Hidden=true\n") : QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

Result<void> LaunchAtLoginController::writeEntry(bool hidden)
{
    if (!QDir().mkpath(m_locations.userFolder))
        return failure(QStringLiteral("cannot create %1").arg(m_locations.userFolder));
    // QSaveFile replaces the target only on commit, so a failed or short write leaves the previous
    // entry as it was.
    QSaveFile file(userEntryPath());
    const QByteArray bytes = entryContents(m_locations.executable, hidden);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return failure(file.errorString());
    return success();
}

Result<void> LaunchAtLoginController::update(bool enabled)
{
    Result<void> result = success();
    bool systemEntry = false;
    for (const QString& folder : m_locations.systemFolders)
        systemEntry = systemEntry || QFileInfo::exists(QDir(folder).filePath(entryName));

    // Switching off with neither a system entry nor a user entry changes nothing and succeeds.
    if (enabled) {
        result = writeEntry(false);
    } else if (systemEntry) {
        // The system's entry cannot be removed; ours in front of it hides it.
        result = writeEntry(true);
    } else if (QFileInfo::exists(userEntryPath()) && !QFile::remove(userEntryPath())) {
        result = failure(QStringLiteral("cannot remove %1").arg(userEntryPath()));
    }
    if (!result.ok())
        logFailure(QStringLiteral("update the login item"), result.errorString());
    Defaults& settings = m_defaults ? *m_defaults : Defaults::standard();
    // Must follow the file work above, since isEnabled reads the files again.
    settings.set(SettingsKeys::launchAtLogin, isEnabled());
    return result;
}

bool LaunchAtLoginController::isEnabled() const
{
    // The user's entry shadows every system one of the same name.
    if (QFileInfo::exists(userEntryPath()))
        return entryStarts(readEntry(userEntryPath()));
    // The first folder that holds the entry decides: when it is hidden there, a starting entry in
    // a later folder does not count.
    for (const QString& folder : m_locations.systemFolders) {
        const QString path = QDir(folder).filePath(entryName);
        if (QFileInfo::exists(path))
            return entryStarts(readEntry(path));
    }
    return false;
}

} // namespace quorvane
