#pragma once

#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include <functional>

namespace quorvane {

// The three keyboard canvas menus.
enum class CanvasMenuType { arrange, normalize, align };

inline size_t qHash(CanvasMenuType type, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(type), seed);
}

// One entry of a keyboard canvas menu. `icon` names the symbol shown beside
// the title; `action` runs the entry (it resolves its cards when it runs).
struct CanvasMenuOption {
    QUuid id;
    QString title;
    QString icon;
    std::function<void()> action;

    // Entries are identified by their id.
    bool operator==(const CanvasMenuOption& other) const { return id == other.id; }
};

} // namespace quorvane
