/*
 * Turns the raw name bytes of one archive entry into a role and a relative path, or into an error
 * text, without touching the disk or keeping state between calls. Byte checks come first, then the
 * split into parts, then decoding, and only then is the name compared with the known ones. A name
 * that passes but matches nothing keeps the default role, ignored.
 */
#include "platform/archive/ArchiveEntryRules.h"

#include <QList>

namespace quorvane::ArchiveEntryRules {

namespace {

// At most 200 bytes of the name are shown, escaped for HTML, so markup in a name appears as plain
// text in the message.
QString refusedName(const QByteArray& rawName, const QString& why)
{
    return QStringLiteral("the entry \"%1\" %2").arg(QString::fromUtf8(rawName.left(200)).toHtmlEscaped(), why);
}

} // namespace

Classification classify(const QByteArray& rawName)
{
    if (rawName.isEmpty())
        return {std::nullopt, QStringLiteral("an entry has an empty name")};
    for (const char ch : rawName) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and count as control
        // characters without this cast.
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7f)
            return {std::nullopt, refusedName(rawName, QStringLiteral("has a control character in its name"))};
        if (ch == '\\')
            return {std::nullopt, refusedName(rawName, QStringLiteral("has a backslash in its name"))};
    }
    if (rawName.startsWith('/'))
        return {std::nullopt, refusedName(rawName, QStringLiteral("has an absolute name"))};

    // Only one trailing slash is dropped: "DATA/a/" gives DATA and a, while "DATA/a//" keeps an
    // empty last part and is refused below.
    const bool isFolder = rawName.endsWith('/');
    const QByteArray trimmed = isFolder ? rawName.chopped(1) : rawName;
    const QList<QByteArray> components = trimmed.split('/');
    for (const QByteArray& component : components) {
        if (component.isEmpty() || component == "." || component == "..")
            return {std::nullopt, refusedName(rawName, QStringLiteral("has an empty, \".\" or \"..\" part"))};
        if (component.size() > kMaxComponentBytes)
            return {std::nullopt, refusedName(rawName, QStringLiteral("has a part longer than 255 bytes"))};
    }
    // Only now is the name plain enough to decode and compare.
    const QString name = QString::fromUtf8(trimmed);
    // Invalid bytes decode to U+FFFD, so a name that really contains that character is refused as
    // well.
    if (name.contains(QChar::ReplacementCharacter))
        return {std::nullopt, refusedName(rawName, QStringLiteral("is not valid UTF-8"))};

    EntryName entry;
    entry.isFolder = isFolder;
    if (components.first() == "DATA") {
        if (components.size() == 1) {
            if (!isFolder)
                return {std::nullopt, QStringLiteral("the entry \"DATA\" is a file where the media folder belongs")};
            entry.role = EntryRole::mediaFolderMark;
            return {entry, {}};
        }
        // DATA itself does not count: "DATA/a/b.png" has three parts and depth 2.
        if (components.size() - 1 > kMaxMediaDepth)
            return {std::nullopt, refusedName(rawName, QStringLiteral("lies more than 16 folders deep"))};
        entry.role = EntryRole::media;
        // sizeof includes the closing zero, so 6 - 1 = 5 characters are cut and "DATA/a/b" becomes
        // "a/b".
        entry.relativePath = name.mid(int(sizeof(kMediaPrefix)) - 1);
        return {entry, {}};
    }
    if (components.size() == 1) {
        if (name == QLatin1String(kStoreName))
            entry.role = EntryRole::store;
        else if (name == QLatin1String(kStoreWalName))
            entry.role = EntryRole::storeWal;
        else if (name == QLatin1String(kStoreShmName))
            entry.role = EntryRole::storeShm;
        else if (name == QLatin1String(kLegacyPalettesName))
            entry.role = EntryRole::legacyPalettes;
        // A folder under a store name would be created where the store goes.
        if (isFolder && entry.role != EntryRole::ignored)
            return {std::nullopt, refusedName(rawName, QStringLiteral("is a folder where a file belongs"))};
    }
    return {entry, {}};
}

} // namespace quorvane::ArchiveEntryRules
