/*
 * Decides which cards are shown: first by explorer target, then by the panel's filters, then by
 * the search text. The filter rules are written once as a template over two sources of values, the
 * card itself or a kept facet snapshot. The search has two forms as well, a direct one and one
 * over text folded beforehand, and they agree only while both cover the same texts with the same
 * folding.
 */
#include "viewmodels/sidebar/SidebarFilter.h"

#include "models/QorCard.h"
#include "viewmodels/sidebar/SidebarFacets.h"

#include <algorithm>

namespace quorvane::SidebarFilter {

namespace {

bool containsIgnoringCase(const QString& text, QStringView query)
{
    return text.contains(query, Qt::CaseInsensitive);
}

bool passesPresence(FilterPresenceSelection selection, bool present)
{
    switch (selection) {
    case FilterPresenceSelection::yes:
        return present;
    case FilterPresenceSelection::no:
        return !present;
    case FilterPresenceSelection::any:
        break;
    }
    return true;
}

bool withinBounds(double value, const std::optional<double>& minimum, const std::optional<double>& maximum)
{
    // Both ends are inclusive and a missing bound limits nothing. With a minimum of 200 and a
    // maximum of 100 no value passes.
    return !(minimum && *minimum > value) && !(maximum && *maximum < value);
}

// The bounds are read once per list, not once per card.
struct ResolvedCriteria {
    // A reference, not a copy: the sets and presence choices are read from it on every `passes`,
    // while the bounds and name query below are fixed when this is built. The criteria must
    // therefore outlive this object, and any `ResolvedFilters` holding it, and stay unchanged
    // meanwhile.
    const SidebarFilterCriteria& criteria;
    bool resolution;
    std::optional<double> widthMin, widthMax, heightMin, heightMax;
    bool fileSize;
    std::optional<double> sizeMin, sizeMax;
    double sizeDivisor;
    QString nameQuery;

    explicit ResolvedCriteria(const SidebarFilterCriteria& c)
        : criteria(c)
        , widthMin(c.widthMin())
        , widthMax(c.widthMax())
        , heightMin(c.heightMin())
        , heightMax(c.heightMax())
        , sizeMin(c.sizeMin())
        , sizeMax(c.sizeMax())
        , sizeDivisor(c.sizeUnit == FilterSizeUnit::kb ? 1024.0 : 1048576.0)
        , nameQuery(c.nameQuery.trimmed())
    {
        // Set in the body because members are initialised in declaration order, and both flags are
        // declared before the bounds they read.
        resolution = widthMin || widthMax || heightMin || heightMax;
        fileSize = sizeMin || sizeMax;
    }
};

// What the filters read of a card: straight from the card, or from its kept
// facet snapshot. Both answer alike.
struct CardValues {
    const QorCard& card;
    std::optional<QString> aspectRatioKey() const { return SidebarFacets::aspectRatioKey(card); }
    std::optional<QString> fileType() const { return SidebarFacets::fileType(card.sourceFileExtension()); }
    qint64 width() const { return card.sourcePixelWidth(); }
    qint64 height() const { return card.sourcePixelHeight(); }
    qint64 fileSizeBytes() const { return card.sourceFileSizeBytes(); }
    bool hasNote() const { return SidebarFacets::hasNote(card); }
    bool hasURL() const { return SidebarFacets::hasWebAddress(card); }
};

struct SnapshotValues {
    const QorCard& card;
    const SidebarFilterFacetSnapshot& snapshot;
    const std::optional<QString>& aspectRatioKey() const { return snapshot.aspectRatioKey; }
    const std::optional<QString>& fileType() const { return snapshot.fileType; }
    // The snapshot keeps positive values only; the filters only ask whether
    // a value is at least 1 and compare it then.
    qint64 width() const { return snapshot.width.value_or(0); }
    qint64 height() const { return snapshot.height.value_or(0); }
    qint64 fileSizeBytes() const { return snapshot.fileSizeBytes.value_or(0); }
    bool hasNote() const { return snapshot.hasNote; }
    bool hasURL() const { return snapshot.hasURL; }
};

template <typename Values>
bool passes(const Values& values, const ResolvedCriteria& resolved)
{
    const SidebarFilterCriteria& criteria = resolved.criteria;
    if (!criteria.aspectRatios.isEmpty()) {
        // The reference binds to the snapshot's member without a copy, or keeps the temporary made
        // by `CardValues` alive to the end of the block. A card with no key fails as soon as a
        // ratio is chosen.
        const auto& key = values.aspectRatioKey();
        if (!key || !criteria.aspectRatios.contains(*key))
            return false;
    }
    if (!criteria.fileTypes.isEmpty()) {
        const auto& type = values.fileType();
        if (!type || !criteria.fileTypes.contains(*type))
            return false;
    }
    if (resolved.resolution) {
        // One bound on either side is enough to require both sides: with just a minimum width, a
        // card of width 900 and height 0 is dropped.
        if (values.width() < 1 || values.height() < 1)
            return false;
        if (!withinBounds(double(values.width()), resolved.widthMin, resolved.widthMax)
            || !withinBounds(double(values.height()), resolved.heightMin, resolved.heightMax))
            return false;
    }
    if (resolved.fileSize) {
        if (values.fileSizeBytes() < 1)
            return false;
        // Bytes are brought into the chosen unit before comparing: 1572864 bytes are 1.5 in MB, so
        // a maximum of 1.5 still lets the card through.
        const double size = double(values.fileSizeBytes()) / resolved.sizeDivisor;
        if (!withinBounds(size, resolved.sizeMin, resolved.sizeMax))
            return false;
    }
    if (!resolved.nameQuery.isEmpty() && !containsIgnoringCase(values.card.resolvedName(), resolved.nameQuery))
        return false;
    if (!passesPresence(criteria.notePresence, values.hasNote()))
        return false;
    if (!passesPresence(criteria.urlPresence, values.hasURL()))
        return false;
    return true;
}

// Folds one code unit as case-insensitive comparison does: a low surrogate
// with the code point it completes, any other unit on its own.
char16_t foldUnit(QStringView text, qsizetype i)
{
    const char16_t unit = text[i].unicode();
    // A supplementary character can only be folded as a pair: D801 DC00 is U+10400, which folds to
    // U+10428, so the low unit becomes DC28. One unit comes out for one unit in, which the sizes
    // of the folded strings depend on.
    if (QChar::isLowSurrogate(unit) && i > 0 && QChar::isHighSurrogate(text[i - 1].unicode())) {
        const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(text[i - 1].unicode(), unit));
        return QChar::requiresSurrogates(folded) ? QChar::lowSurrogate(folded) : char16_t(folded);
    }
    return char16_t(QChar::toCaseFolded(char32_t(unit)));
}

bool matchesTrimmedQuery(const QorCard& card, QStringView query)
{
    if (query.isEmpty())
        return true;
    // Each text is tested by itself, so a query cannot match across the end of one text and the
    // start of the next. A text added or removed here needs the same change in `foldedSearchText`.
    if (containsIgnoringCase(card.resolvedName(), query))
        return true;
    if (SidebarFacets::hasStoredValue(card.sourceFileName()) && containsIgnoringCase(*card.sourceFileName(), query))
        return true;
    if (SidebarFacets::hasNote(card) && containsIgnoringCase(card.note(), query))
        return true;
    if (SidebarFacets::hasStoredValue(card.sourceURLString()) && containsIgnoringCase(*card.sourceURLString(), query))
        return true;
    if (SidebarFacets::hasStoredValue(card.capturedPageURLString())
        && containsIgnoringCase(*card.capturedPageURLString(), query))
        return true;
    return false;
}

} // namespace

CardList cardsOfTarget(const CardList& cards, const SidebarSortContext& sortContext,
                       const std::function<bool(qint64)>& folderExists)
{
    const ExplorerTarget& target = sortContext.explorerTarget;
    ExplorerTarget::Kind kind = target.kind();
    if (kind == ExplorerTarget::Kind::folder && !(folderExists && folderExists(target.folderID())))
        kind = ExplorerTarget::Kind::all;
    // Recent cards come back already sorted and cut, so the switch below does not meet this kind.
    if (kind == ExplorerTarget::Kind::recent)
        return SidebarOrdering::recentCards(cards, sortContext);

    CardList taken;
    taken.reserve(cards.size());
    for (const auto& card : cards) {
        // Pointers are followed without a check, so the list must hold no empty ones.
        const bool trashed = card->trashedAt().has_value();
        bool take = false;
        switch (kind) {
        case ExplorerTarget::Kind::all:
            take = !trashed;
            break;
        case ExplorerTarget::Kind::unfiled:
            take = !trashed && card->folderID() == -1;
            break;
        case ExplorerTarget::Kind::folder:
            take = !trashed && card->folderID() == target.folderID();
            break;
        case ExplorerTarget::Kind::trash:
            take = trashed;
            break;
        case ExplorerTarget::Kind::recent:
            break;
        }
        if (take)
            taken.push_back(card);
    }
    return taken;
}

struct ResolvedFilters::Resolved : ResolvedCriteria {
    using ResolvedCriteria::ResolvedCriteria;
};

ResolvedFilters::ResolvedFilters(const SidebarFilterCriteria& criteria)
    : m_resolved(std::make_unique<Resolved>(criteria))
{
}

// Defined here, where `Resolved` is complete, because the destructor of `std::unique_ptr` needs
// the full type.
ResolvedFilters::~ResolvedFilters() = default;

bool ResolvedFilters::passes(const QorCard& card, const SidebarFilterFacetSnapshot& values) const
{
    // The qualified name reaches the template above; inside the class a bare `passes` would find
    // this method. Only the name is read from `card`, so `values` has to be up to date with it.
    return SidebarFilter::passes(SnapshotValues{card, values}, *m_resolved);
}

bool foldsForSearch(QStringView trimmedQuery)
{
    // A surrogate folds by the pair it stands in, and NUL separates the joined texts, so a query
    // holding either has to use `matchesSidebarSearch`. An empty query is accepted.
    return std::none_of(trimmedQuery.begin(), trimmedQuery.end(),
                        [](QChar c) { return c.isSurrogate() || c.unicode() == 0; });
}

// Writes the folded units of `text` at `out`; ASCII, the common case, folds
// without a table look-up.
char16_t* appendFolded(QStringView text, char16_t* out)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80)
            *out++ = unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
        else
            *out++ = foldUnit(text, i);
    }
    // One unit was written per unit read, so the caller needs room for `text.size()` units and can
    // go on writing at the returned pointer.
    return out;
}

QString foldedForSearch(QStringView text)
{
    QString folded(text.size(), Qt::Uninitialized);
    appendFolded(text, reinterpret_cast<char16_t*>(folded.data()));
    return folded;
}

QString foldedSearchText(const QorCard& card)
{
    // The same texts as matchesTrimmedQuery, in its order; NUL, which no
    // folded query holds, keeps a match inside one text. Folded straight
    // into one string: the first search of a large board makes one per card.
    const QString name = card.resolvedName();
    QStringView texts[5];
    int count = 0;
    texts[count++] = name;
    if (SidebarFacets::hasStoredValue(card.sourceFileName()))
        texts[count++] = *card.sourceFileName();
    if (SidebarFacets::hasNote(card))
        texts[count++] = card.note();
    if (SidebarFacets::hasStoredValue(card.sourceURLString()))
        texts[count++] = *card.sourceURLString();
    if (SidebarFacets::hasStoredValue(card.capturedPageURLString()))
        texts[count++] = *card.capturedPageURLString();
    // Starts with one separator between neighbours: three texts of 4, 8 and 5 units need 2 + 17 =
    // 19. The name is always taken, so `count` is at least 1 and this does not start below 0.
    qsizetype length = count - 1;
    for (int i = 0; i < count; ++i)
        length += texts[i].size();
    QString folded(length, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(folded.data());
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            *out++ = 0;
        out = appendFolded(texts[i], out);
    }
    return folded;
}

bool matchesSidebarSearch(const QorCard& card, const QString& query)
{
    return matchesTrimmedQuery(card, QStringView(query).trimmed());
}

CardList filteredCards(const CardList& cards, const SidebarSortContext& sortContext,
                       const std::function<bool(qint64)>& folderExists, const SidebarFilterCriteria& criteria,
                       const QString& searchQuery)
{
    CardList result = cardsOfTarget(cards, sortContext, folderExists);
    const ResolvedCriteria resolved(criteria);
    const QStringView query = QStringView(searchQuery).trimmed();
    // The search runs only on cards that passed the filters. For the Recent view the cut has
    // already been made, so the result can hold fewer cards than the limit even when more opened
    // cards would match.
    std::erase_if(result, [&](const auto& card) {
        return !passes(CardValues{*card}, resolved) || !matchesTrimmedQuery(*card, query);
    });
    return result;
}

} // namespace quorvane::SidebarFilter
