#pragma once

#include <QSet>
#include <QString>

namespace quorvane::SelectionSetEncoding {

// The stored form of a set-valued sidebar filter: the texts sorted in plain
// code-unit order (not numerically, not by locale) joined by "," with no
// spaces; the empty set gives the empty text. No escaping: the texts are
// aspect-ratio keys and file extensions, which never hold a comma.
QString encodedSelectionSet(const QSet<QString>& selection);

// Splits at ",", trims each piece and drops the empty ones; duplicates
// collapse. Never fails: any text decodes to some set.
QSet<QString> decodedSelectionSet(const QString& text);

} // namespace quorvane::SelectionSetEncoding
