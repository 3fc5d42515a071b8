/*
 * Joins separately built sections into one menu, moving their entries and separating only
 * non-empty sections.
 */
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

} // namespace quorvane
