/*
 * Flattens a menu into one string per entry, in order, so that a test can compare the whole menu
 * with a literal list.
 */
#pragma once

#include "viewmodels/menus/MenuModel.h"

#include <QStringList>

namespace quorvane {

// The titles of the entries, separators as "-".
inline QStringList menuTitles(const MenuEntries& menu)
{
    QStringList out;
    for (const MenuEntry& entry : menu) {
        switch (entry.kind) {
        case MenuEntry::Kind::separator: out << QStringLiteral("-"); break;
        // Two segments A and B read "A|B".
        case MenuEntry::Kind::segmented: out << entry.segments.join(QLatin1Char('|')); break;
        case MenuEntry::Kind::colorGrid: out << QStringLiteral("[colors]"); break;
        default: out << entry.title; break;
        }
    }
    return out;
}

} // namespace quorvane
