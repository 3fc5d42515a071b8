/*
 * Answers small questions about the previewed card, the explorer and the board file, and remembers
 * window frames and the last file path in the application defaults. Frames are stored as text:
 * stringFromRect writes them, rectFromString reads them back, and isUsableFrame rejects those that
 * could not place a window. The load functions hand what they read to the matching setters, so
 * member and store are updated by the same code. The file name shown is derived from the current
 * URL each time that URL is set.
 */
#include "viewmodels/QuorvaneViewModel.h"

#include "models/ExplorerFolder.h"
#include "models/QorCard.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "viewmodels/services/WindowManagerService.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QVariantMap>

#include <cmath>
#include <cstdlib>

namespace quorvane {

namespace {

// Frames are stored under these two names. Changing either text would leave frames saved earlier
// unread.
const QString kPreviewWindowFrameKey = QStringLiteral("PreviewWindowFrame");
const QString kPerCardWindowFramesKey = QStringLiteral("PerCardSmartViewFrames");

// A remembered frame that could place a window: finite and not empty.
bool isUsableFrame(const QRectF& rect)
{
    // Negative x and y pass, since a window may lie left of or above the origin. Width and height
    // must be above zero.
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width())
        && std::isfinite(rect.height()) && rect.width() > 0.0 && rect.height() > 0.0;
}

QString numberText(double value)
{
    // Writes the shortest text that reads back as the same double, so a frame does not shift a
    // little with each save and load.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// A folder colour text: characters that are not letters or digits trimmed
// from both ends; six hex digits are RRGGBB, eight AARRGGBB.
std::optional<QColor> colorFromHex(const QString& text)
{
    // Example: in #FF8800 begin moves to 1, which leaves six digits. They give red 255, green 136,
    // blue 0 and full opacity.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && !text.at(begin).isLetterOrNumber())
        ++begin;
    while (end > begin && !text.at(end - 1).isLetterOrNumber())
        --end;
    const QString hex = text.mid(begin, end - begin);
    if (hex.size() != 6 && hex.size() != 8)
        return std::nullopt;
    // The length test lets letters such as G through; the conversion reports them in ok.
    bool ok = false;
    const quint32 value = hex.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    if (hex.size() == 6)
        return QColor::fromRgb((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF, 255);
    // With eight digits the top byte is the alpha: 80FF0000 is red at alpha 128.
    return QColor::fromRgb((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF, (value >> 24) & 0xFF);
}

} // namespace

// ---- Text zoom -------------------------------------------------------------------------

bool QuorvaneViewModel::canAdjustTextZoom() const
{
    const auto previewID = windowManager().currentPreviewCardID();
    if (!previewID)
        return false;
    // The previewed ID may have no card behind it, so the pointer is tested before its type is
    // read.
    const CardPtr card = currentCard(*previewID);
    return card && card->type() == CardType::text;
}

void QuorvaneViewModel::adjustTextZoom(int steps)
{
    if (steps == 0 || !canAdjustTextZoom())
        return;
    // Dereferenced without a test, because canAdjustTextZoom has just returned false for a missing
    // ID.
    const QUuid cardID = *windowManager().currentPreviewCardID();
    // Negative steps zoom out. The indicator then gets the member, not the requested value, so at
    // a limit it shows the scale really in use.
    setTextZoomScale(clampedTextZoom(m_textZoomScale + 0.1 * steps));
    windowManager().showTextZoomIndicator(cardID, m_textZoomScale);
}

// ---- Locked count, explorer presentation -----------------------------------------------------

void QuorvaneViewModel::recomputeLockedCardCount()
{
    // Counts the canvas cards, not m_allCardsCache, and starts afresh each time, so the count
    // cannot drift from the cards.
    const auto locked = std::count_if(m_canvasCards.begin(), m_canvasCards.end(),
                                      [](const CardPtr& card) { return card->isLocked(); });
    setLockedCardCount(static_cast<int>(locked));
}

QString QuorvaneViewModel::currentExplorerTitle() const
{
    switch (m_explorerTarget.kind()) {
    case ExplorerTarget::Kind::all:
        return QStringLiteral("All");
    case ExplorerTarget::Kind::unfiled:
        return QStringLiteral("Unfiled");
    case ExplorerTarget::Kind::recent:
        return QStringLiteral("Recent");
    case ExplorerTarget::Kind::trash:
        return QStringLiteral("Trash");
    case ExplorerTarget::Kind::folder:
        // The target can name a folder that is not found; a general title is used then. The icon
        // lookup below has the same fallback.
        if (const auto found = folder(m_explorerTarget.folderID()))
            return found->name();
        return QStringLiteral("Folder");
    }
    return QStringLiteral("All");
}

QString QuorvaneViewModel::currentExplorerIconName() const
{
    switch (m_explorerTarget.kind()) {
    case ExplorerTarget::Kind::all:
        return QStringLiteral("tray.full");
    case ExplorerTarget::Kind::unfiled:
        return QStringLiteral("tray");
    case ExplorerTarget::Kind::recent:
        return QStringLiteral("clock");
    case ExplorerTarget::Kind::trash:
        return QStringLiteral("trash");
    case ExplorerTarget::Kind::folder:
        if (const auto found = folder(m_explorerTarget.folderID()))
            return found->iconName();
        return QStringLiteral("folder");
    }
    return QStringLiteral("tray.full");
}

QColor QuorvaneViewModel::currentExplorerTint() const
{
    if (m_explorerTarget.isFolder()) {
        if (const auto found = folder(m_explorerTarget.folderID())) {
            // A colour text that cannot be read is treated like a missing folder and falls through
            // to the neutral tint.
            if (const auto color = colorFromHex(found->colorHex()))
                return *color;
        }
    }
    QColor neutral = windowManager().usesDarkPanelTheme() ? QColor(Qt::white) : QColor(Qt::black);
    neutral.setAlphaF(windowManager().usesDarkPanelTheme() ? 0.94f : 0.82f);
    return neutral;
}

bool QuorvaneViewModel::hasTrashedCards() const
{
    return std::any_of(m_allCardsCache.begin(), m_allCardsCache.end(),
                       [](const CardPtr& card) { return card->trashedAt().has_value(); });
}

QDateTime QuorvaneViewModel::displayOrder(const QorCard& card) const
{
    // A card without an entry in the map is ordered by its creation time.
    return m_displayOrderMap.value(card.id(), card.createdAt());
}

// ---- Window frames -----------------------------------------------------------------------------

QString QuorvaneViewModel::stringFromRect(const QRectF& rect)
{
    // Example: x 10, y 20.5, width 640 and height 480 give {{10, 20.5}, {640, 480}}.
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(numberText(rect.x()), numberText(rect.y()), numberText(rect.width()), numberText(rect.height()));
}

QRectF QuorvaneViewModel::rectFromString(const QString& text)
{
    // Reads the first four numbers and ignores the punctuation around them. Numbers that are
    // missing stay 0, so a text with just three gets height 0 and fails isUsableFrame. Exponents
    // are accepted because numberText can write them.
    static const QRegularExpression number(QStringLiteral(R"([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)"));
    double values[4] = {0.0, 0.0, 0.0, 0.0};
    int index = 0;
    auto matches = number.globalMatch(text);
    while (index < 4 && matches.hasNext())
        // strtod keeps an overflowing number as infinity, so a damaged text
        // shows as not finite instead of as a plausible 0.
        values[index++] = std::strtod(matches.next().captured(0).toLatin1().constData(), nullptr);
    return QRectF(values[0], values[1], values[2], values[3]);
}

void QuorvaneViewModel::setPreviewWindowFrame(std::optional<QRectF> frame)
{
    m_previewWindowFrame = frame;
    // The member takes whatever is given, but an absent or unusable frame leaves the stored one in
    // place for the next load.
    if (frame && isUsableFrame(*frame))
        m_defaults.set(kPreviewWindowFrameKey, stringFromRect(*frame));
}

void QuorvaneViewModel::setPerCardWindowFrames(QHash<QUuid, QRectF> frames)
{
    m_perCardWindowFrames = std::move(frames);
    QVariantMap stored;
    // Stores the whole map again, without checking the frames; the two callers here have already
    // dropped unusable ones. The ID text is one that QUuid can parse when the frames are loaded.
    for (auto it = m_perCardWindowFrames.cbegin(); it != m_perCardWindowFrames.cend(); ++it)
        stored.insert(it.key().toString(QUuid::WithoutBraces).toUpper(), stringFromRect(it.value()));
    m_defaults.set(kPerCardWindowFramesKey, stored);
}

void QuorvaneViewModel::setPerCardWindowFrame(const QUuid& cardID, std::optional<QRectF> frame)
{
    QHash<QUuid, QRectF> frames = m_perCardWindowFrames;
    // An absent or unusable frame means forget this card's frame, so its entry is removed from the
    // store as well.
    if (frame && isUsableFrame(*frame))
        frames.insert(cardID, *frame);
    else
        frames.remove(cardID);
    setPerCardWindowFrames(std::move(frames));
}

void QuorvaneViewModel::loadPreviewWindowFrame()
{
    const auto text = m_defaults.stringValue(kPreviewWindowFrameKey);
    if (!text)
        return;
    const QRectF frame = rectFromString(*text);
    // An empty or non-finite frame would put the window nowhere.
    if (!isUsableFrame(frame))
        return;
    setPreviewWindowFrame(frame);
}

void QuorvaneViewModel::loadPerCardWindowFrames()
{
    const auto stored = m_defaults.dictionaryValue(kPerCardWindowFramesKey);
    if (!stored)
        return;
    // One value that is not text abandons the whole load before anything is changed, in memory or
    // in the store.
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        if (it.value().typeId() != QMetaType::QString)
            return;
    }
    QHash<QUuid, QRectF> frames;
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        const QUuid id(it.key());
        // A key that is no valid ID parses as null. Such an entry is skipped alone, as is an
        // unusable frame, and the setter below then writes the store without them.
        if (id.isNull())
            continue;
        const QRectF frame = rectFromString(it.value().toString());
        if (isUsableFrame(frame))
            frames.insert(id, frame);
    }
    setPerCardWindowFrames(std::move(frames));
}

// ---- Current board file ----------------------------------------------------------------------------

void QuorvaneViewModel::boardFileHolds(quint64 changeCount)
{
    // Example: the file was written at count 7 and the board is now at 8. The file lacks the
    // latest change, so the mark for unsaved changes must stay.
    if (changeCount != m_boardChangeCount || !m_changedSinceBoardFile)
        return;
    m_changedSinceBoardFile = false;
    m_defaults.remove(changedSinceBoardFileKey);
}

void QuorvaneViewModel::setCurrentFileURL(std::optional<QUrl> url)
{
    // Published first, because updateFileNameFromURL reads the member and not the argument.
    publish(m_currentFileURL, url);
    if (!url)
        m_defaults.remove(SettingsKeys::lastOpenedFileURL);
    else
        m_defaults.set(SettingsKeys::lastOpenedFileURL, url->isLocalFile() ? url->toLocalFile() : url->path());
    updateFileNameFromURL();
}

void QuorvaneViewModel::updateFileNameFromURL()
{
    if (!m_currentFileURL) {
        setCurrentFileName(QStringLiteral("Untitled"));
        return;
    }
    const QString path = m_currentFileURL->isLocalFile() ? m_currentFileURL->toLocalFile() : m_currentFileURL->path();
    QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Cuts at the last dot, so plan.v2.board becomes plan.v2. A name whose one dot comes first is
    // kept whole, as cutting there would leave it empty.
    if (dot > 0)
        name.truncate(dot);
    setCurrentFileName(name);
}

} // namespace quorvane
