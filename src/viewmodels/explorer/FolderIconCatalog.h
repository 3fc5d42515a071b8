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

// The candidates without repeats, unchecked, worked out once at first use.
// The folder icon menu offers only the names the icon map draws with a
// picture of their own (availableSymbols with the map's check), so that no
// two buttons show the same fallback glyph.
const QStringList& symbols();

} // namespace quorvane::FolderIconCatalog
