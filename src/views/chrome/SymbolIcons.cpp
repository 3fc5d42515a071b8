/*
 * Turns symbol names into tinted pixmaps, images and icons drawn from SVG resources. A name is
 * first resolved to an existing drawing, then rendered at device size and recoloured. pixmap()
 * keeps its results in a store shared by the whole process, and paint(), icon() and
 * checkableIcon() all go through it. The store's two hashes have no lock and belong to the main
 * thread; image() bypasses them and touches only the atomic counter.
 */
#include "views/chrome/SymbolIcons.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <atomic>
#include <memory>

namespace quorvane::SymbolIcons {

namespace {

struct PixmapKey {
    QString name;
    int side = 0;
    QRgb rgba = 0;
    // The pixel ratio as a whole percentage, 125 for 1.25, so that equality and hashing work on
    // integers and not on floating-point values.
    int dprPercent = 100;
    bool operator==(const PixmapKey&) const = default;
};

size_t qHash(const PixmapKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.name, key.side, key.rgba, key.dprPercent);
}

struct SymbolStore {
    QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    QHash<PixmapKey, QPixmap> pixmaps;
    // Counted by pixmaps on the main thread and images on any thread.
    std::atomic<int> renders{0};
};

SymbolStore& symbolStore()
{
    static SymbolStore store;
    return store;
}

QString resourcePath(const QString& name)
{
    return QStringLiteral(":/symbols/") + name + QStringLiteral(".svg");
}

// Tints are few (a theme's text colours, an accent, a folder tint) and sizes
// fewer; past this many entries something renders in a loop, so start over.
constexpr qsizetype maximumCachedPixmaps = 2048;

// Keyed by the resolved name, so "folder.fill" shown as "folder" shares that drawing's renderer.
// The store keeps ownership; callers get a plain pointer.
QSvgRenderer* rendererFor(const QString& name)
{
    auto& renderers = symbolStore().renderers;
    const QString resolved = resolvedName(name);
    auto found = renderers.constFind(resolved);
    if (found == renderers.constEnd())
        found = renderers.insert(resolved, std::make_shared<QSvgRenderer>(resourcePath(resolved)));
    return found->get();
}

QImage tinted(QSvgRenderer& renderer, int pixels, const QColor& color)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and SourceIn below would tint whatever was left in
    // them.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    // The drawings are black strokes: keep their coverage, take the tint.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

} // namespace

bool contains(const QString& name)
{
    return !name.isEmpty() && QFile::exists(resourcePath(name));
}

QString fallbackName()
{
    return QStringLiteral("circle");
}

// Drops the last dotted part until a drawing is found: "folder.badge.plus", then "folder.badge",
// then "folder". An empty name goes straight to the fallback.
QString resolvedName(const QString& name)
{
    QString candidate = name;
    while (!candidate.isEmpty()) {
        if (contains(candidate))
            return candidate;
        const qsizetype dot = candidate.lastIndexOf(QLatin1Char('.'));
        // No dot is left, or only a leading one, so there is no shorter name to try.
        if (dot <= 0)
            break;
        candidate.truncate(dot);
    }
    return fallbackName();
}

QStringList names()
{
    QStringList result;
    const QStringList files = QDir(QStringLiteral(":/symbols")).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
    // Removes the four characters of ".svg", which the name filter guarantees.
    for (const QString& file : files)
        result << file.chopped(4);
    return result;
}

QPixmap pixmap(const QString& name, int side, const QColor& color, qreal devicePixelRatio)
{
    if (side <= 0)
        return {};
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    SymbolStore& store = symbolStore();
    // Uses the name as requested, not as resolved, so a cache hit needs no lookup among the
    // resources. Two names with the same drawing get an entry each.
    const PixmapKey key{name, side, color.rgba(), qRound(dpr * 100)};
    if (const auto found = store.pixmaps.constFind(key); found != store.pixmaps.constEnd())
        return *found;

    // Rounded up so that a fractional size loses no part of a pixel: side 19 at ratio 1.25 is
    // 23.75 and renders at 24 device pixels.
    QPixmap result = QPixmap::fromImage(tinted(*rendererFor(name), qCeil(side * dpr), color));
    result.setDevicePixelRatio(dpr);
    ++store.renders;
    // Empties the whole cache and not just the oldest entries. Pixmaps already handed out stay
    // valid, because QPixmap shares its data by reference count.
    if (store.pixmaps.size() >= maximumCachedPixmaps)
        store.pixmaps.clear();
    store.pixmaps.insert(key, result);
    return result;
}

QImage image(const QString& name, int side, const QColor& color)
{
    if (side <= 0)
        return {};
    QSvgRenderer renderer(resourcePath(resolvedName(name)));
    ++symbolStore().renders;
    return tinted(renderer, side, color);
}

void paint(QPainter& painter, const QRectF& rect, const QString& name, int side, const QColor& color)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap symbol = pixmap(name, side, color, dpr);
    const QPointF topLeft(rect.center().x() - side / 2.0, rect.center().y() - side / 2.0);
    // Rounded to whole logical pixels so that the pixmap is not smeared between two. Side 19 in a
    // 28-pixel square starts at 14 - 9.5 = 4.5, drawn at 5.
    painter.drawPixmap(QPointF(qRound(topLeft.x()), qRound(topLeft.y())), symbol);
}

QIcon icon(const QString& name, const QColor& color, int side)
{
    QIcon result;
    // One pixmap for each of two pixel ratios, so QIcon can pick the sharper one: side 16 gives 16
    // and 32 device pixels.
    result.addPixmap(pixmap(name, side, color, 1.0));
    result.addPixmap(pixmap(name, side, color, 2.0));
    return result;
}

QIcon checkableIcon(const QString& name, const QColor& color, int side)
{
    QIcon result = icon(name, color, side);
    // Only the On state gets the check mark; the Off state keeps the symbol that icon() added.
    for (const qreal ratio : {1.0, 2.0})
        result.addPixmap(pixmap(QStringLiteral("checkmark"), side, color, ratio), QIcon::Normal, QIcon::On);
    return result;
}

int renderCount()
{
    return symbolStore().renders;
}

// Drops the pixmaps alone. The parsed renderers stay, and renderCount() goes on from where it was.
void clearCache()
{
    symbolStore().pixmaps.clear();
}

} // namespace quorvane::SymbolIcons
