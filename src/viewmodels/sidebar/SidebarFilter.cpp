#include "viewmodels/sidebar/SidebarFilter.h"

#include "models/QorCard.h"
#include "viewmodels/sidebar/SidebarFacets.h"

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
    return !(minimum && *minimum > value) && !(maximum && *maximum < value);
}

// The bounds are read once per list, not once per card.
struct ResolvedCriteria {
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
        resolution = widthMin || widthMax || heightMin || heightMax;
        fileSize = sizeMin || sizeMax;
    }
};

bool passes(const QorCard& card, const ResolvedCriteria& resolved)
{
    const SidebarFilterCriteria& criteria = resolved.criteria;
    if (!criteria.aspectRatios.isEmpty()) {
        const auto key = SidebarFacets::aspectRatioKey(card);
        if (!key || !criteria.aspectRatios.contains(*key))
            return false;
    }
    if (!criteria.fileTypes.isEmpty()) {
        const auto type = SidebarFacets::fileType(card.sourceFileExtension());
        if (!type || !criteria.fileTypes.contains(*type))
            return false;
    }
    if (resolved.resolution) {
        if (card.sourcePixelWidth() < 1 || card.sourcePixelHeight() < 1)
            return false;
        if (!withinBounds(double(card.sourcePixelWidth()), resolved.widthMin, resolved.widthMax)
            || !withinBounds(double(card.sourcePixelHeight()), resolved.heightMin, resolved.heightMax))
            return false;
    }
    if (resolved.fileSize) {
        if (card.sourceFileSizeBytes() < 1)
            return false;
        const double size = double(card.sourceFileSizeBytes()) / resolved.sizeDivisor;
        if (!withinBounds(size, resolved.sizeMin, resolved.sizeMax))
            return false;
    }
    if (!resolved.nameQuery.isEmpty() && !containsIgnoringCase(card.resolvedName(), resolved.nameQuery))
        return false;
    if (!passesPresence(criteria.notePresence, SidebarFacets::hasNote(card)))
        return false;
    if (!passesPresence(criteria.urlPresence, SidebarFacets::hasWebAddress(card)))
        return false;
    return true;
}

bool matchesTrimmedQuery(const QorCard& card, QStringView query)
{
    if (query.isEmpty())
        return true;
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
    if (kind == ExplorerTarget::Kind::recent)
        return SidebarOrdering::recentCards(cards, sortContext);

    CardList taken;
    taken.reserve(cards.size());
    for (const auto& card : cards) {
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

bool passesFilters(const QorCard& card, const SidebarFilterCriteria& criteria)
{
    return passes(card, ResolvedCriteria(criteria));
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
    std::erase_if(result, [&](const auto& card) { return !passes(*card, resolved) || !matchesTrimmedQuery(*card, query); });
    return result;
}

} // namespace quorvane::SidebarFilter
