#pragma once

#include <QUuid>

#include <optional>

// The modes of the three canvas layout tools, which the keyboard canvas menus
// offer. The tools themselves live with the canvas geometry; these small
// value types are shared so that the menus can name what they ask for.
namespace quorvane {

namespace CanvasArrange {
enum class Mode { optimal, pack, name, path, order, addition };
enum class Direction { ascending, descending };
} // namespace CanvasArrange

namespace CanvasNormalize {
enum class Mode { width, height, size, scale };
// What the common size is taken from: the first selected card or the mean of the targets.
enum class Basis { first, average };
} // namespace CanvasNormalize

namespace CanvasAlign {
// `stack` carries the card to stack on (which may be none); the others carry nothing.
struct Mode {
    enum class Kind { stack, left, right, top, bottom, horizontal, vertical };

    Kind kind = Kind::left;
    std::optional<QUuid> stackOnID;

    static Mode stack(std::optional<QUuid> onID) { return {Kind::stack, onID}; }
    static Mode left() { return {Kind::left, std::nullopt}; }
    static Mode right() { return {Kind::right, std::nullopt}; }
    static Mode top() { return {Kind::top, std::nullopt}; }
    static Mode bottom() { return {Kind::bottom, std::nullopt}; }
    static Mode horizontal() { return {Kind::horizontal, std::nullopt}; }
    static Mode vertical() { return {Kind::vertical, std::nullopt}; }

    bool operator==(const Mode&) const = default;
};
} // namespace CanvasAlign

} // namespace quorvane
