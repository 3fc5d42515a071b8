#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace quorvane::FolderIconCatalog {

// Most symbols the folder icon menu offers.
inline constexpr int maximumSymbolCount = 210;

// The symbol names a folder may wear, in menu order, "folder" first.
const QStringList& candidateSymbols();

// Candidates without repeats, those `isAvailable` accepts, at most
// maximumSymbolCount of them.
QStringList availableSymbols(const std::function<bool(const QString&)>& isAvailable);

// The names offered in the folder icon menu, worked out once at first use.
// Every candidate counts as available: the application maps symbol names to
// icons in one place, with a fallback for any name.
const QStringList& symbols();

} // namespace quorvane::FolderIconCatalog
