/*
 * Builds cards and folders for the tests from plain values and turns results back into names or
 * numbers that are easy to compare. Dates are given as second offsets and pass through at(), so
 * equal offsets give equal dates. The printing functions at the end serve gtest when an
 * expectation fails. All functions are inline because several test sources include this header.
 */
#pragma once

#include "models/ExplorerFolder.h"
#include "models/QorCard.h"

#include <QDateTime>

#include <memory>
#include <optional>
#include <vector>

// Small builders for the board-logic tests: cards and folders made in memory,
// with only the fields a test cares about set.
namespace quorvane::test {

// A fixed instant plus `seconds`, so dates compare the same on every run.
inline QDateTime at(qint64 seconds)
{
    // UTC keeps the instant independent of the local time zone. Larger offsets are later: at(1) is
    // one second after at(0).
    return QDateTime::fromSecsSinceEpoch(1'700'000'000 + seconds, Qt::UTC);
}

// Defaults describe an unpinned, untrashed image card, so a test sets only what it is about.
struct CardFields {
    CardType type = CardType::image;
    QString name;
    qint64 created = 0;
    qint64 pixelWidth = 0;
    qint64 pixelHeight = 0;
    qint64 fileSize = 0;
    QString extension;
    std::optional<QString> fileName;
    QString note;
    std::optional<QString> url;
    std::optional<QString> capturedURL;
    qint64 folder = -1;
    bool pinned = false;
    qint64 orderIndex = 0;
    // Offsets for at(), like created, but an empty value leaves the date unset, while 0 means the
    // base instant itself.
    std::optional<qint64> accessed;
    std::optional<qint64> trashed;
};

inline std::shared_ptr<QorCard> makeCard(const CardFields& fields)
{
    auto card = QorCard::create(fields.type, QByteArray());
    card->setName(fields.name);
    card->setCreatedAt(at(fields.created));
    // The creation offset also sets the update date, so a test that needs the two to differ must
    // change the card afterwards.
    card->setUpdatedAt(at(fields.created));
    card->setSourcePixelWidth(fields.pixelWidth);
    card->setSourcePixelHeight(fields.pixelHeight);
    card->setSourceFileSizeBytes(fields.fileSize);
    card->setSourceFileExtension(fields.extension);
    card->setSourceFileName(fields.fileName);
    card->setNote(fields.note);
    card->setSourceURLString(fields.url);
    card->setCapturedPageURLString(fields.capturedURL);
    card->setFolderID(fields.folder);
    card->setIsPinned(fields.pinned);
    card->setOrderIndex(fields.orderIndex);
    // Naming the optional type gives both branches of the conditional a common type; a bare
    // QDateTime and nullopt have none.
    card->setLastAccessedAt(fields.accessed ? std::optional<QDateTime>(at(*fields.accessed)) : std::nullopt);
    card->setTrashedAt(fields.trashed ? std::optional<QDateTime>(at(*fields.trashed)) : std::nullopt);
    return card;
}

inline std::shared_ptr<QorCard> namedCard(const QString& name, qint64 created = 0)
{
    CardFields fields;
    fields.name = name;
    fields.created = created;
    return makeCard(fields);
}

// Numbers and parents are taken as given, without a check for duplicates or for a parent that
// exists. The tests for damaged folder lists depend on that.
inline std::shared_ptr<ExplorerFolder> makeFolder(qint64 number, std::optional<qint64> parent = std::nullopt,
                                                  qint64 orderIndex = 0, qint64 created = 0)
{
    auto folder = ExplorerFolder::create(number, QStringLiteral("Folder %1").arg(number), QStringLiteral("#EF4444"),
                                         QStringLiteral("folder"), parent, orderIndex);
    folder->setCreatedAt(at(created));
    folder->setUpdatedAt(at(created));
    return folder;
}

inline QStringList namesOf(const std::vector<std::shared_ptr<QorCard>>& cards)
{
    QStringList names;
    for (const auto& card : cards)
        names << card->name();
    return names;
}

// Keeps the input order, so comparing the result also checks sorting. The pointers must not be
// null.
inline QList<qint64> numbersOf(const std::vector<std::shared_ptr<ExplorerFolder>>& folders)
{
    QList<qint64> numbers;
    for (const auto& folder : folders)
        numbers << folder->numericID();
    return numbers;
}

} // namespace quorvane::test

// Readable failure output for Qt values in gtest.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
// gtest finds PrintTo by argument-dependent lookup, so the overloads have to be in the namespace
// Qt's types live in, which is what the surrounding Qt macros provide.
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}
QT_END_NAMESPACE
