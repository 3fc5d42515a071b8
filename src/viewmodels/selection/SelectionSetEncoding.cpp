/*
 * Turns a set of texts into one string and back; sorting makes equal sets give equal strings,
 * whatever order the hash iterates in.
 */
#include "viewmodels/selection/SelectionSetEncoding.h"

#include <QStringList>

#include <algorithm>

namespace quorvane::SelectionSetEncoding {

QString encodedSelectionSet(const QSet<QString>& selection)
{
    QStringList texts(selection.cbegin(), selection.cend());
    std::sort(texts.begin(), texts.end());
    return texts.join(QLatin1Char(','));
}

QSet<QString> decodedSelectionSet(const QString& text)
{
    QSet<QString> result;
    const auto pieces = QStringView(text).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QStringView piece : pieces) {
        // SkipEmptyParts lets a piece of only spaces through, hence the second check: "a, ,b"
        // gives a and b.
        const QStringView trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            result.insert(trimmed.toString());
    }
    return result;
}

} // namespace quorvane::SelectionSetEncoding
