/*
 * Orders cards for the sidebar and the canvas, and folders for the explorer. A sidebar sort reads
 * the values it needs from each card into a key once, sorts positions by comparing keys, and then
 * moves the card pointers into that order. Keys are compared by pin, chosen field, manual
 * position, creation date and identifier, in turn. Text keys come from a per-thread collation that
 * remembers them until the default locale changes or too many have gathered. The canvas order is
 * separate and looks at creation time alone.
 */
#include "viewmodels/sidebar/SidebarOrdering.h"

#include "models/ExplorerFolder.h"
#include "models/QorCard.h"
#include "viewmodels/sidebar/SidebarFacets.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>

namespace quorvane {

bool SidebarSortContext::pinnedFirst(std::optional<bool> prioritizePinned) const
{
    // An explicit choice wins; without one, pins lead everywhere but in the Recent and Trash
    // views.
    if (prioritizePinned)
        return *prioritizePinned;
    const auto kind = explorerTarget.kind();
    return kind != ExplorerTarget::Kind::recent && kind != ExplorerTarget::Kind::trash;
}

namespace SidebarOrdering {

namespace {

// How texts are ordered: the user's locale, ignoring case (accents still
// count). Qt's collator orders the C locale by code point and case, so there
// case-folded texts are compared instead.
class TextCollation {
public:
    static const TextCollation& current()
    {
        thread_local std::optional<TextCollation> collation;
        // A new collation also drops the remembered keys, and the two must go together: sort keys
        // made for one locale cannot be compared with those of another.
        if (!collation || collation->m_locale != QLocale())
            collation.emplace(QLocale());
        return *collation;
    }

    // A key per text; keys of one collation compare like the texts.
    using Key = TextSortKey;

    // Sort keys are remembered by text: a board is re-sorted on every
    // keystroke of the search, and making a key costs far more than finding it.
    Key key(const QString& text) const
    {
        if (m_plain)
            return Key{std::nullopt, text.toCaseFolded()};
        if (const auto found = m_keys.constFind(text); found != m_keys.constEnd())
            return Key{*found, QString()};
        // Everything is dropped at once when the limit is reached, which bounds the memory at the
        // cost of making keys again.
        if (m_keys.size() >= maximumRememberedKeys)
            m_keys.clear();
        const QCollatorSortKey made = m_collator.sortKey(text);
        m_keys.insert(text, made);
        return Key{made, QString()};
    }

    int compare(const QString& lhs, const QString& rhs) const
    {
        if (m_plain)
            return lhs.toCaseFolded().compare(rhs.toCaseFolded());
        return m_collator.compare(lhs, rhs);
    }

    explicit TextCollation(const QLocale& locale)
        : m_locale(locale)
        , m_collator(locale)
        , m_plain(locale.language() == QLocale::C)
    {
        m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    }

private:
    static constexpr qsizetype maximumRememberedKeys = 100000;

    QLocale m_locale;
    QCollator m_collator;
    bool m_plain;
    // Mutable because `key` is const yet fills it. Each thread has its own collation from
    // `current`, so no lock is needed there.
    mutable QHash<QString, QCollatorSortKey> m_keys;
};

std::optional<QString> presentTrimmed(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// A date as milliseconds; an invalid date counts as absent.
std::optional<qint64> dateKey(const std::optional<QDateTime>& date)
{
    if (!date || !date->isValid())
        return std::nullopt;
    return date->toMSecsSinceEpoch();
}

// createdAt always exists; an invalid one counts as the oldest possible.
qint64 creationKey(const QDateTime& date)
{
    return date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

std::optional<qint64> positive(qint64 value)
{
    return value >= 1 ? std::optional<qint64>(value) : std::nullopt;
}

template <typename T, typename Less>
std::optional<bool> compareOptional(const std::optional<T>& lhs, const std::optional<T>& rhs,
                                    SidebarSortDirection direction, Less less)
{
    // The answer has three values: true puts `lhs` first, false puts `rhs` first, none leaves it
    // to the next level. A missing value goes last in both directions, since it is settled before
    // `direction` is read.
    if (!lhs && !rhs)
        return std::nullopt;
    if (!rhs)
        return true;
    if (!lhs)
        return false;
    // Descending swaps the arguments instead of negating the result, so equal values still come
    // out as none. With 3 and 5 descending, 5 < 3 fails here, 3 < 5 holds below, and 5 goes first.
    const bool lhsFirst = direction == SidebarSortDirection::ascending ? less(*lhs, *rhs) : less(*rhs, *lhs);
    if (lhsFirst)
        return true;
    const bool rhsFirst = direction == SidebarSortDirection::ascending ? less(*rhs, *lhs) : less(*lhs, *rhs);
    if (rhsFirst)
        return false;
    return std::nullopt;
}

std::optional<bool> compareNumbers(const std::optional<qint64>& lhs, const std::optional<qint64>& rhs,
                                   SidebarSortDirection direction)
{
    return compareOptional(lhs, rhs, direction, std::less<qint64>());
}

bool usesText(SidebarSortField field)
{
    // `makeKey` fills and `compareKeyField` reads either the text or the numbers by this test, so
    // a new text field must be added both here and in `textValue`.
    return field == SidebarSortField::name || field == SidebarSortField::fileName
        || field == SidebarSortField::fileExtension;
}

std::optional<QString> textValue(const QorCard& card, SidebarSortField field)
{
    switch (field) {
    case SidebarSortField::name:
        return card.resolvedName();
    case SidebarSortField::fileName:
        return card.sourceFileName();
    case SidebarSortField::fileExtension:
        return card.sourceFileExtension().isEmpty() ? std::nullopt : std::optional<QString>(card.sourceFileExtension());
    default:
        return std::nullopt;
    }
}

std::array<std::optional<qint64>, 3> numberValues(const QorCard& card, SidebarSortField field)
{
    switch (field) {
    // Area decides, then width, then height: 400 by 100 and 200 by 200 both have 40000, so
    // ascending puts 200 by 200 first. With one side missing there is no area, and the card goes
    // behind those that have one.
    case SidebarSortField::dimensions:
        return {SidebarFacets::dimensionsArea(card), positive(card.sourcePixelWidth()),
                positive(card.sourcePixelHeight())};
    case SidebarSortField::size:
        return {positive(card.sourceFileSizeBytes()), std::nullopt, std::nullopt};
    case SidebarSortField::accessedDate:
        return {dateKey(card.lastAccessedAt()), std::nullopt, std::nullopt};
    case SidebarSortField::importedDate:
        return {dateKey(card.createdAt()), std::nullopt, std::nullopt};
    case SidebarSortField::createdDate:
        return {dateKey(card.sourceCreatedAt()), std::nullopt, std::nullopt};
    case SidebarSortField::modifiedDate:
        return {dateKey(card.sourceModifiedAt()), std::nullopt, std::nullopt};
    default:
        return {};
    }
}

CardSortKey makeKey(const QorCard& card, std::optional<SidebarSortField> field)
{
    // Keys can be compared only when made for the same field and under the same locale, as just
    // that field's values are filled in.
    CardSortKey key;
    key.pinned = card.isPinned();
    if (field && usesText(*field)) {
        // A blank text leaves the key without one, so the card sorts behind those that have a
        // text.
        if (auto text = presentTrimmed(textValue(card, *field)))
            key.text = TextCollation::current().key(*text);
    } else if (field) {
        key.numbers = numberValues(card, *field);
    }
    key.orderIndex = card.orderIndex();
    key.createdAt = creationKey(card.createdAt());
    key.id = card.id();
    return key;
}

std::optional<bool> compareManual(const CardSortKey& lhs, const CardSortKey& rhs)
{
    if (lhs.orderIndex != rhs.orderIndex)
        return lhs.orderIndex < rhs.orderIndex;
    if (lhs.createdAt != rhs.createdAt)
        return lhs.createdAt > rhs.createdAt;
    return std::nullopt;
}

std::optional<bool> compareKeyField(const CardSortKey& lhs, const CardSortKey& rhs, SidebarSortField field,
                                    SidebarSortDirection direction)
{
    // The direction is not passed on: manual order reads the same for ascending and descending.
    if (field == SidebarSortField::manual)
        return compareManual(lhs, rhs);
    if (usesText(field)) {
        return compareOptional(lhs.text, rhs.text, direction, [](const TextSortKey& a, const TextSortKey& b) {
            return a.compare(b) < 0;
        });
    }
    for (size_t i = 0; i < lhs.numbers.size(); ++i) {
        if (auto result = compareNumbers(lhs.numbers[i], rhs.numbers[i], direction))
            return result;
    }
    return std::nullopt;
}

bool lessKeys(const CardSortKey& lhs, const CardSortKey& rhs, bool pinnedFirst,
              std::optional<SidebarSortField> field, SidebarSortDirection direction)
{
    // A pinned card leads in either direction, as this is decided before the field.
    if (pinnedFirst && lhs.pinned != rhs.pinned)
        return lhs.pinned;
    if (field) {
        if (auto result = compareKeyField(lhs, rhs, *field, direction))
            return *result;
    }
    if (lhs.orderIndex != rhs.orderIndex)
        return lhs.orderIndex < rhs.orderIndex;
    if (lhs.createdAt != rhs.createdAt)
        return lhs.createdAt > rhs.createdAt;
    // Equal at every level the user can see: the identifier keeps the order
    // the same on every rebuild.
    return lhs.id < rhs.id;
}

// Sorts (or, with a limit, partially sorts and cuts) by precomputed keys.
void sortByKeys(CardList& cards, const SidebarSortContext& context, std::optional<bool> prioritizePinned,
                std::optional<size_t> limit)
{
    const bool pinnedFirst = context.pinnedFirst(prioritizePinned);
    std::vector<CardSortKey> keys;
    keys.reserve(cards.size());
    for (const auto& card : cards)
        keys.push_back(makeKey(*card, context.field));
    // Positions are sorted rather than cards, so `keys[i]` goes on describing `cards[i]`
    // throughout.
    std::vector<size_t> order(cards.size());
    std::iota(order.begin(), order.end(), size_t(0));
    const auto less = [&](size_t a, size_t b) {
        return lessKeys(keys[a], keys[b], pinnedFirst, context.field, context.direction);
    };
    // Partial sorting orders just the part that is kept: with 50 cards and a limit of 20, the
    // first 20 positions end up in order and the other 30 are cut off.
    if (limit && *limit < order.size()) {
        std::partial_sort(order.begin(), order.begin() + *limit, order.end(), less);
        order.resize(*limit);
    } else {
        // `std::sort` does not keep equal elements in place; the identifier at the end of
        // `lessKeys` is what makes the result repeatable.
        std::sort(order.begin(), order.end(), less);
    }
    CardList sorted;
    sorted.reserve(order.size());
    for (size_t index : order)
        sorted.push_back(std::move(cards[index]));
    cards = std::move(sorted);
}

} // namespace

CardSortKey cardSortKey(const QorCard& card, std::optional<SidebarSortField> field)
{
    return makeKey(card, field);
}

bool lessSortKeys(const CardSortKey& lhs, const CardSortKey& rhs, bool pinnedFirst,
                  std::optional<SidebarSortField> field, SidebarSortDirection direction)
{
    // The order is that of `sortSidebarCards` when `pinnedFirst` comes from the same context and
    // both keys were made for the same `field`.
    return lessKeys(lhs, rhs, pinnedFirst, field, direction);
}

qint64 canvasCreationKey(const QorCard& card)
{
    return creationKey(card.createdAt());
}

void sortSidebarCards(CardList& cards, const SidebarSortContext& context, std::optional<bool> prioritizePinned)
{
    sortByKeys(cards, context, prioritizePinned, std::nullopt);
}

bool canvasSort(const QorCard& lhs, const QorCard& rhs)
{
    return creationKey(lhs.createdAt()) > creationKey(rhs.createdAt());
}

void sortCanvasCards(CardList& cards)
{
    // Cards created in the same millisecond compare as equal, and the stable sort keeps them in
    // the order they came in.
    std::stable_sort(cards.begin(), cards.end(),
                     [](const auto& lhs, const auto& rhs) { return canvasSort(*lhs, *rhs); });
}

CardList recentCards(const CardList& cards, const SidebarSortContext& context)
{
    CardList opened;
    for (const auto& card : cards) {
        if (!card->trashedAt() && card->lastAccessedAt())
            opened.push_back(card);
    }
    // The cut follows the order set by `context`, not the time of access: sorted by name, the
    // first `recentLimit` names stay.
    sortByKeys(opened, context, std::nullopt, size_t(recentLimit));
    return opened;
}

namespace {

auto folderKey(const ExplorerFolder& folder)
{
    // Older folders come first at equal positions, the reverse of cards, and a folder with an
    // invalid date leads them because it counts as the oldest.
    return std::make_tuple(folder.orderIndex(), creationKey(folder.createdAt()), folder.numericID());
}

} // namespace

bool folderSort(const ExplorerFolder& lhs, const ExplorerFolder& rhs)
{
    return folderKey(lhs) < folderKey(rhs);
}

bool folderFlatSort(const ExplorerFolder& lhs, const ExplorerFolder& rhs)
{
    // Grouped by parent (top level first), each group in folder order. A
    // plain tuple, so it stays a strict weak ordering whatever the numbers.
    const auto groupKey = [](const ExplorerFolder& folder) {
        const auto parent = folder.parentFolderID();
        // The flag keeps a folder without a parent, (false, 0), apart from one whose parent is
        // numbered 0, (true, 0).
        return std::make_pair(parent.has_value(), parent.value_or(0));
    };
    const auto lhsGroup = groupKey(lhs);
    const auto rhsGroup = groupKey(rhs);
    if (lhsGroup != rhsGroup)
        return lhsGroup < rhsGroup;
    return folderSort(lhs, rhs);
}

} // namespace SidebarOrdering

} // namespace quorvane
