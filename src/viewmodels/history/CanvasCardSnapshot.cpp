#include "viewmodels/history/CanvasCardSnapshot.h"

#include "platform/Log.h"
#include "platform/store/ModelContext.h"
#include "viewmodels/services/ManagedMediaService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quorvane {

namespace {

// One setter call per field, generated from the card's field table. A
// field that already holds the value is left alone: each write is a change
// for the store and its undo, and restoring thousands of cards after a move
// changes two fields of each.
#define QV_SNAPSHOT_WRITE_Plain(name, setter)                                                      \
    if (!(card.name() == values.name))                                                             \
        card.setter(values.name);
#define QV_SNAPSHOT_WRITE_External(name, setter) card.setter(values.name);
#define QV_SNAPSHOT_WRITE_FIELD(name, setter, Type, def, sqlDef, kind)                             \
    case QorCard::Field::name:                                                                     \
        QV_SNAPSHOT_WRITE_##kind(name, setter) break;

void writeField(QorCard& card, const QorCard::Values& values, QorCard::Field field)
{
    switch (field) {
        QORCARD_FIELDS(QV_SNAPSHOT_WRITE_FIELD)
    }
}

#undef QV_SNAPSHOT_WRITE_FIELD
#undef QV_SNAPSHOT_WRITE_External
#undef QV_SNAPSHOT_WRITE_Plain

bool namesFile(const std::optional<QString>& path)
{
    return path && !path->isEmpty() && QFileInfo(*path).isFile();
}

bool isMediaKind(CardType type)
{
    return type == CardType::image || type == CardType::video;
}

// The text after the last dot of a file name; none when the name has no dot
// or only a leading one.
QString pathExtension(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot <= 0 ? QString() : name.mid(dot + 1);
}

} // namespace

CanvasCardSnapshot::CanvasCardSnapshot(const QorCard& card, bool includeContent,
                                       std::optional<QByteArray> contentOverride)
    : m_values(card.values())
{
    // The bytes live in m_content only; values() may hold them when loaded.
    m_values.content = QByteArray();
    m_values.name = card.resolvedName();
    if (contentOverride)
        m_content = std::move(contentOverride);
    else if (includeContent)
        m_content = card.contentWithoutHolding(); // the snapshot keeps them; the card need not
}

void CanvasCardSnapshot::apply(QorCard& card) const
{
    const bool keepsFile = m_values.sourceFilePath != card.sourceFilePath() && !namesFile(m_values.sourceFilePath)
        && namesFile(card.sourceFilePath()) && m_values.sourceFilePath && !m_values.sourceFilePath->isEmpty();
    if (keepsFile)
        logInfo(QStringLiteral("Kept the media file %1 of card %2: the earlier file %3 is gone")
                    .arg(*card.sourceFilePath(), card.id().toString(QUuid::WithoutBraces), *m_values.sourceFilePath));
    for (const Field field : appliedFields) {
        // The kept file keeps the name, extension and size that describe it.
        if (keepsFile
            && (field == Field::sourceFilePath || field == Field::sourceFileName
                || field == Field::sourceFileExtension || field == Field::sourceFileSizeBytes
                || field == Field::sourceFileSizeText))
            continue;
        writeField(card, m_values, field);
        if (field == Field::typeString && m_content)
            card.setContent(*m_content);
    }
}

std::shared_ptr<QorCard> CanvasCardSnapshot::recreate(ModelContext& context, ManagedMediaService& media,
                                                      const std::shared_ptr<QorCard>& existing) const
{
    if (existing) {
        apply(*existing);
        return existing;
    }

    const CardType kind = cardTypeFromString(m_values.typeString).value_or(CardType::text);
    const std::optional<QString>& path = m_values.sourceFilePath;
    std::optional<QString> newPath = path;
    QByteArray bytes;

    if (!m_content) {
        // Media stays in its file: reading a video whole would stall the
        // board and copy it into the store.
        if (!(isMediaKind(kind) && namesFile(path)) && path && !path->isEmpty()) {
            QFile file(*path);
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
        }
    } else {
        bytes = *m_content;
        if (isMediaKind(kind) && path && isPathInManagedFolder(*path, media.baseFolder())) {
            const QString extension = m_values.sourceFileName ? pathExtension(*m_values.sourceFileName)
                                                              : pathExtension(*path);
            const QString target = QDir(media.baseFolder()).filePath(
                extension.trimmed().isEmpty()
                    ? m_values.id.toString(QUuid::WithoutBraces).toUpper()
                    : m_values.id.toString(QUuid::WithoutBraces).toUpper() + u'.' + extension.trimmed());
            // Empty bytes never replace a file that is there.
            if (!(bytes.isEmpty() && QFileInfo(target).isFile())) {
                auto written = media.storeMediaData(bytes, extension, m_values.id);
                if (written.ok())
                    newPath = written.value();
                else
                    logFailure(QStringLiteral("write the media file of card %1")
                                   .arg(m_values.id.toString(QUuid::WithoutBraces)),
                               written.errorString());
            } else {
                newPath = target;
            }
        }
    }

    auto card = QorCard::create(kind, bytes);
    card->setId(m_values.id);
    QorCard::Values values = m_values;
    values.sourceFilePath = newPath;
    for (const Field field : appliedFields) {
        if (field != Field::typeString)
            writeField(*card, values, field);
    }
    context.insert(card);
    return card;
}

bool isPathInManagedFolder(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty() || QDir::isRelativePath(path))
        return false;
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalFolder.isEmpty())
        return false;
    const QFileInfo cleaned(QDir::cleanPath(path));
    if (cleaned.fileName().isEmpty())
        return false;
    return QFileInfo(cleaned.absolutePath()).canonicalFilePath() == canonicalFolder;
}

} // namespace quorvane
