/*
 * Builds a palette card in memory, with its size, generated file name and metadata set to agree
 * with each other.
 */
#include "viewmodels/preview/PaletteCardFactory.h"

#include "models/CardMetadataSnapshot.h"
#include "models/QorCard.h"

namespace quorvane::PaletteCardFactory {

std::shared_ptr<QorCard> makePaletteCard(const QStringList& hexes)
{
    auto card = QorCard::create(CardType::palette, QByteArrayLiteral("[]"));
    card->setPaletteColors(hexes);
    card->setWidth(180);
    card->setHeight(180);
    card->setOriginalWidth(180);
    card->setOriginalHeight(180);
    // The count is added only from two colours on: one colour gives "Palette_3366CC.palette", an
    // empty list "Palette.palette".
    QString name = hexes.isEmpty() ? QStringLiteral("Palette")
                                   : QStringLiteral("Palette_") + QString(hexes.first()).remove(u'#');
    if (hexes.size() > 1)
        name += QStringLiteral("_%1colors").arg(hexes.size());
    name += QStringLiteral(".palette");
    card->setSourceFileName(name);
    // Comes after the colours and the name are set, since it reads the content size and repeats
    // the name. Both time values are the card's creation time.
    card->applyMetadataSnapshot(CardMetadataSnapshot::fromValues(name, QStringLiteral("palette"), std::nullopt,
                                                                 card->content().size(), card->createdAt(),
                                                                 card->createdAt()));
    return card;
}

} // namespace quorvane::PaletteCardFactory
