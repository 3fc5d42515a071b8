/*
 * Turns canvas cards into layer-tree nodes, and makes a large board's first nodes in slices spread
 * over turns of the event loop. A staged build notes its inputs, stacks the cards with
 * prepareNodes, fills nodes and sources through remakeNode, then makes the tree, its draw order
 * and the index, yielding after each before installNodes takes them over. Every resumed turn
 * checks the noted inputs against the board and starts again when they differ. Stacking rests on
 * m_stampedZ, so prepareNodes has to run before makeNode or remakeNode asks baseZ for a z.
 */
#include "views/canvas/CanvasNodeSync.h"

#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasNoteLayout.h"
#include "canvas/CanvasSelection.h"
#include "media/color/ColorHex.h"
#include "models/QorCard.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/canvas/CanvasState.h"
#include "views/canvas/CanvasGestures.h"
#include "views/canvas/CanvasStaticLayer.h"
#include "views/canvas/PopulateOnWorker.h"
#include "views/cards/CardPlaceholders.h"

#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvane {

namespace {

// The match is exact and case-sensitive; a type string not listed becomes `other`.
CanvasNodeKind nodeKind(const QorCard& card)
{
    const QString& kind = card.typeString();
    if (kind == QLatin1String("image"))
        return CanvasNodeKind::image;
    if (kind == QLatin1String("video"))
        return CanvasNodeKind::video;
    if (kind == QLatin1String("group"))
        return CanvasNodeKind::group;
    if (kind == QLatin1String("comment"))
        return CanvasNodeKind::comment;
    if (kind == QLatin1String("palette"))
        return CanvasNodeKind::palette;
    if (kind == QLatin1String("text"))
        return CanvasNodeKind::text;
    return CanvasNodeKind::other;
}

CanvasNoteStyle noteStyle(const QorCard& card)
{
    CanvasNoteStyle style;
    style.text = card.stringContent().value_or(QString());
    style.fontFamily = card.commentFontName();
    // A size that is NaN, infinite, zero or negative falls back to 16.
    style.fontSize = std::isfinite(card.commentFontSize()) && card.commentFontSize() > 0 ? card.commentFontSize() : 16.0;
    style.bold = card.commentIsBold();
    style.italic = card.commentIsItalic();
    style.underline = card.commentIsUnderline();
    // Text in a colour that is no colour is white.
    style.textColor = colorFromHex(card.commentTextColorHex()).value_or(QColor(Qt::white));
    if (card.commentBackgroundColorHex())
        style.backgroundColor = colorFromHex(*card.commentBackgroundColorHex()).value_or(QColor());
    style.cornerStyle = int(card.commentCornerStyle());
    style.alignment = CanvasNoteLayout::alignment(card.commentAlignment());
    return style;
}

} // namespace

// A z found in `lifted` wins over the card's base z. Image and video nodes leave here without a
// picture; remakeNode carries over the one the old node had.
CanvasLayerNode CanvasNodeSync::makeNode(const QorCard& card, const QHash<QUuid, double>& lifted) const
{
    CanvasLayerNode node;
    node.id = card.id();
    node.kind = nodeKind(card);
    node.frame = QRectF(card.positionX(), card.positionY(), card.width(), card.height());
    node.angle = std::isfinite(card.rotation()) ? card.rotation() : 0.0;
    node.drawable = CanvasGeometry::isDrawableFrame(node.frame);
    node.createdMs = card.createdAt().toMSecsSinceEpoch();
    node.locked = card.isLocked();
    node.selectable = CanvasSelection::isSelectable(card, m_state.isCanvasLocked());
    const auto liftedZ = lifted.constFind(node.id);
    node.z = liftedZ != lifted.constEnd() ? *liftedZ : baseZ(card);
    // Both ids feed the node, which is why a staged build notes them and starts again when either
    // changes.
    node.hidden = (m_board.croppingCardID() == node.id) || (m_state.editingCommentID() == node.id);
    if (node.kind == CanvasNodeKind::group) {
        // A group with no colour gets white at half opacity. Text that is no colour leaves the
        // fill invalid, and the alpha is then not touched.
        QColor fill = colorFromHex(card.groupColorHex().value_or(QStringLiteral("#FFFFFF"))).value_or(QColor());
        if (fill.isValid())
            fill.setAlphaF(0.5);
        node.fill = fill;
    } else if (node.kind == CanvasNodeKind::comment) {
        node.note = std::make_shared<const CanvasNoteStyle>(noteStyle(card));
    } else if (node.kind == CanvasNodeKind::palette) {
        node.image = paletteImage(card);
    }
    return node;
}

// The key holds the colours and the proportions to three decimals, not the size: cards of 200 x
// 100 and 400 x 200 with the same colours both end in 2.000 and share one picture.
std::shared_ptr<const CanvasNodeImage> CanvasNodeSync::paletteImage(const QorCard& card) const
{
    // Written as !(x > 0) so that NaN is turned away too; what passes can be divided by below.
    if (!(card.width() > 0) || !(card.height() > 0) || !std::isfinite(card.width()) || !std::isfinite(card.height()))
        return {};
    const QStringList hexes = card.paletteColors();
    const double aspect = card.width() / card.height();
    const QString key = hexes.join(QLatin1Char(',')) + QLatin1Char('|') + QString::number(aspect, 'f', 3);
    if (const auto found = m_paletteImages.constFind(key); found != m_paletteImages.constEnd())
        return *found;
    // Drawn in card units so the corners keep their radius at any size.
    constexpr double longSide = 512.0;
    // The longer side becomes 512 pixels: a 300 x 150 card gives 512 x 256. For a very thin card,
    // say 2000 x 1, the short side would round to 0, so it is held at 1.
    const double scale = longSide / std::max(card.width(), card.height());
    const QSize pixels(std::max(1, int(std::lround(card.width() * scale))),
                       std::max(1, int(std::lround(card.height() * scale))));
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the picture is read by prepare().
        QPainter painter(&picture);
        // Scaled by the rounded pixel size, not by `scale`, so the card's rectangle fills the
        // picture to its edges.
        painter.scale(double(pixels.width()) / card.width(), double(pixels.height()) / card.height());
        CardPlaceholders::paintPaletteSwatch(painter, QRectF(0, 0, card.width(), card.height()), hexes, Qt::white);
    }
    // Clearing drops only the cache's share: nodes hold their pictures by shared pointer and keep
    // them.
    if (m_paletteImages.size() > 256)
        m_paletteImages.clear();
    auto image = std::make_shared<const CanvasNodeImage>(CanvasNodeImage::prepare(picture, 0, false, false, false));
    m_paletteImages.insert(key, image);
    return image;
}

QHash<QUuid, double> CanvasNodeSync::prepareNodes(const std::vector<CardPtr>& cards, const QSet<QUuid>& lifted)
{
    // New dates reorder the selection in front too, not only the cards behind it.
    const bool restacked = displayOrderChanged();
    // Has to follow the displayOrderChanged() call above, since stamping overwrites the count and
    // top date which that compares with. It also fills the m_stampedZ that baseZ reads below.
    stampDisplayOrder(cards);
    QHash<QUuid, double> liftedZ;
    if (!lifted.isEmpty()) {
        std::vector<CanvasStacking::Entry> entries;
        entries.reserve(cards.size());
        for (const auto& card : cards) {
            const double base = baseZ(*card);
            // A card without a node yet, or any card after a restack, passes its base z as its
            // current z.
            const CanvasLayerNode* old = restacked ? nullptr : m_tree.node(card->id());
            entries.push_back({card->id(), base, old ? old->z : base, card->createdAt().toMSecsSinceEpoch()});
        }
        liftedZ = CanvasStacking::selectedFrontZMap(entries, lifted);
    }
    return liftedZ;
}

CanvasLayerNode CanvasNodeSync::remakeNode(const QorCard& card, const QHash<QUuid, double>& liftedZ) const
{
    CanvasLayerNode node = makeNode(card, liftedZ);
    // Palettes are left out because makeNode has just given them the picture for their present
    // colours; the old one could show former colours.
    if (const CanvasLayerNode* old = m_tree.node(node.id); old && node.kind != CanvasNodeKind::palette) {
        node.level = old->level;
        node.image = old->image;
        // A gesture drives the geometry of the cards it moves.
        if (m_gestures.active() && m_gestures.movingIDs().contains(node.id)) {
            node.frame = old->frame;
            node.angle = old->angle;
            node.drawable = old->drawable;
        }
    }
    return node;
}

// Besides the card list, these are the values that reach a node through its lift, `hidden`,
// `selectable` or z. The generation matters twice: continueStaging picks up the list by position,
// so the list must be the one it began with.
bool CanvasNodeSync::stagedInputsHold() const
{
    return m_staged.active && m_staged.cardsGeneration == m_board.canvasCardsGeneration()
        && m_staged.selection == m_board.selectedCardIDs() && m_staged.cropping == m_board.croppingCardID()
        && m_staged.editing == m_state.editingCommentID() && m_staged.canvasLocked == m_state.isCanvasLocked()
        && !displayOrderChanged();
}

void CanvasNodeSync::stageNodes()
{
    if (stagedInputsHold())
        return; // its next slice is on its way
    const auto& cards = m_board.canvasCards();
    StagedNodes& staged = m_staged;
    // The counter m_stagedNumber lives outside this struct and so survives the reset; turns still
    // queued for an earlier build find another number and return.
    staged = {};
    staged.active = true;
    staged.number = ++m_stagedNumber;
    staged.cardsGeneration = m_board.canvasCardsGeneration();
    staged.selection = m_board.selectedCardIDs();
    staged.cropping = m_board.croppingCardID();
    staged.editing = m_state.editingCommentID();
    staged.canvasLocked = m_state.isCanvasLocked();
    // Read before the first node is made, so that cards written between slices are not taken as
    // already built in.
    staged.revision = Record::latestRevision();
    staged.linked = linkedCards(cards);
    staged.lifted = liftedIDs(GroupHierarchy(staged.linked));
    // Stamps the dates too, after which displayOrderChanged() is false; without that,
    // stagedInputsHold() would fail on the next call and the build would begin again.
    staged.liftedZ = prepareNodes(cards, staged.lifted);
    staged.nodes.reserve(cards.size());
    staged.sources.reserve(cards.size());
    // What the index and the first frame of every card will fill is fresh
    // memory: made room for now, it is faulted in on a worker meanwhile.
    const auto touch = [this](const void* data, size_t bytes) { populateOnWorker(m_pool, data, bytes); };
    staged.room.reserve(cards.size(), touch);
    m_layer.renderer().reserveFor(cards.size(), touch);
    continueStaging(staged.number);
}

// Progress is read from m_staged alone, so each call goes on where the last one yielded.
void CanvasNodeSync::continueStaging(quint64 number)
{
    StagedNodes& staged = m_staged;
    if (!staged.active || staged.number != number)
        return;
    if (!stagedInputsHold()) {
        stageNodes();
        return;
    }
    const auto& cards = m_board.canvasCards();
    const auto goOn = [this, number] { m_host.inLaterTurn([this, number] { continueStaging(number); }); };
    QElapsedTimer clock;
    clock.start();
    // Counts by the sources, not the nodes: the nodes are moved into the tree below, while the
    // sources stay full and let later turns pass straight through this loop.
    for (size_t made = 0; staged.sources.cards.size() < cards.size(); ++made) {
        // The clock is first read after 1024 nodes, then at 1088, 1152 and so on, so a slice makes
        // progress even when the budget is tiny.
        if (made >= nodeStageSlice && made % 64 == 0 && clock.elapsed() >= m_turnBudget.milliseconds) {
            goOn();
            return;
        }
        const QorCard& card = *cards[staged.sources.cards.size()];
        staged.nodes.push_back(remakeNode(card, staged.liftedZ));
        // The three lists grow together with the nodes: entry i of each belongs to node i.
        staged.sources.cards.push_back(&card);
        staged.sources.revisions.push_back(card.revision());
        staged.sources.baseZ.push_back(baseZ(card));
    }
    // The lookup, the draw order, then the index, each in a turn of its own.
    if (!staged.tree) {
        staged.tree.emplace();
        // Order::later puts off the draw order, which updateDrawOrder() makes in the next turn.
        staged.tree->setNodes(std::move(staged.nodes), CanvasLayerTree::Order::later);
        goOn();
        return;
    }
    if (!staged.ordered) {
        staged.tree->updateDrawOrder();
        staged.ordered = true;
        goOn();
        return;
    }
    if (!staged.index) {
        staged.index.emplace(std::move(staged.room));
        staged.index->rebuild(*staged.tree);
        goOn();
        return;
    }
    // The nodes stand for the inputs they were made from; the sync that
    // follows compares them with the board as it is now.
    m_inputs.selection = staged.selection;
    m_inputs.cropping = staged.cropping;
    m_inputs.editing = staged.editing;
    m_inputs.canvasLocked = staged.canvasLocked;
    // m_staged is emptied before the host is told, because the host syncs in response and must not
    // find a build still active. `staged` refers to that emptied member from here on.
    StagedNodes done = std::move(staged);
    m_staged = {};
    installNodes(std::move(*done.tree), std::move(*done.index), std::move(done.sources), std::move(done.lifted),
                 std::move(done.linked), done.revision);
    m_host.stagedNodesInstalled();
}

void CanvasNodeSync::stampDisplayOrder(const std::vector<CardPtr>& cards)
{
    // Cards given a display-order date (a stack, a card brought to front)
    // stand in front of the others, later dates further forward; the rest
    // keep their stored order. The dates live as long as the board's session.
    m_stampedZ.clear();
    const auto& stamps = m_board.displayOrderMap();
    m_lastStampCount = stamps.size();
    m_lastStampTop = QDateTime();
    if (stamps.isEmpty())
        return;
    double top = std::numeric_limits<double>::lowest();
    std::vector<std::pair<QDateTime, const QorCard*>> stamped;
    for (const auto& card : cards) {
        const bool group = card->typeString() == QLatin1String("group");
        // Groups are treated as undated even if the map has a date for them, and their order does
        // not count towards `top`.
        const auto it = group ? stamps.constEnd() : stamps.constFind(card->id());
        if (it != stamps.constEnd())
            stamped.emplace_back(*it, card.get());
        else if (!group)
            top = std::max(top, double(card->orderIndex()));
    }
    // Covers the whole map, including dates of groups and of cards not in `cards`.
    // displayOrderChanged() walks the same map, and a date left out here could look new to it each
    // time.
    for (auto it = stamps.constBegin(); it != stamps.constEnd(); ++it)
        m_lastStampTop = std::max(m_lastStampTop, it.value());
    // Equal dates fall back to creation time, and equal creation times to the order of `cards`.
    std::stable_sort(stamped.begin(), stamped.end(), [](const auto& a, const auto& b) {
        return a.first < b.first
            || (a.first == b.first && a.second->createdAt() < b.second->createdAt());
    });
    // With undated cards at orders 3 and 7, two dated ones get 8 and 9. With no undated card
    // outside the groups, numbering starts at 1.
    const double first = (top == std::numeric_limits<double>::lowest() ? 0.0 : top) + 1.0;
    for (size_t i = 0; i < stamped.size(); ++i)
        m_stampedZ.insert(stamped[i].second->id(), first + double(i));
}

// A stamp from the last stampDisplayOrder() wins; other cards go by their stored order and whether
// they are a group.
double CanvasNodeSync::baseZ(const QorCard& card) const
{
    const auto it = m_stampedZ.constFind(card.id());
    if (it != m_stampedZ.constEnd())
        return *it;
    return CanvasStacking::baseZ(card.typeString() == QLatin1String("group"), card.orderIndex());
}

bool CanvasNodeSync::displayOrderChanged() const
{
    // Every new date is later than the ones before it.
    const auto& stamps = m_board.displayOrderMap();
    if (stamps.size() != m_lastStampCount)
        return true;
    // With the count unchanged, a card dated anew still shows: if 10:05 was the top date, one
    // moved to 10:06 is past it.
    for (auto it = stamps.constBegin(); it != stamps.constEnd(); ++it) {
        if (it.value() > m_lastStampTop)
            return true;
    }
    return false;
}

} // namespace quorvane
