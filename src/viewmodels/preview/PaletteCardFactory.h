#pragma once

#include <QStringList>

#include <memory>

namespace quorvane {

class QorCard;

namespace PaletteCardFactory {

// A new palette card holding the colours, 180 by 180, named after its first
// colour and its count ("Palette_3366CC_4colors.palette"); not on the board yet.
std::shared_ptr<QorCard> makePaletteCard(const QStringList& hexes);

} // namespace PaletteCardFactory
} // namespace quorvane
