#include "viewmodels/menus/MenuModel.h"

namespace quorvane {

void addSection(MenuEntries& menu, MenuEntries section)
{
    if (section.empty())
        return;
    if (!menu.empty())
        menu.push_back(MenuEntry::separator());
    for (MenuEntry& entry : section)
        menu.push_back(std::move(entry));
}

QStringList menuTitles(const MenuEntries& menu)
{
    QStringList out;
    for (const MenuEntry& entry : menu) {
        switch (entry.kind) {
        case MenuEntry::Kind::separator: out << QStringLiteral("-"); break;
        case MenuEntry::Kind::segmented: out << entry.segments.join(QLatin1Char('|')); break;
        case MenuEntry::Kind::colorGrid: out << QStringLiteral("[colors]"); break;
        default: out << entry.title; break;
        }
    }
    return out;
}

} // namespace quorvane
