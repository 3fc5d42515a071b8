#include "models/QorCard.h"

namespace quorvane {

namespace {

// The part of `path` without its extension: the last "." of the last path
// component and what follows. A leading dot (".profile") is no extension.
QString deletingPathExtension(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1)
        return path;
    return path.left(dot);
}

} // namespace

QString QorCard::defaultName(CardType type)
{
    switch (type) {
    case CardType::image:
        return QStringLiteral("Untitled Image");
    case CardType::text:
        return QStringLiteral("Untitled Text");
    case CardType::comment:
        return QStringLiteral("Untitled Comment");
    case CardType::video:
        return QStringLiteral("Untitled Video");
    case CardType::group:
        return QStringLiteral("Untitled Group");
    case CardType::palette:
        return QStringLiteral("Untitled Palette");
    }
    return QStringLiteral("Untitled Text");
}

std::optional<QString> QorCard::derivedName(const std::optional<QString>& fileName)
{
    if (!fileName)
        return std::nullopt;
    const QString trimmed = fileName->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString stem = deletingPathExtension(trimmed).trimmed();
    return stem.isEmpty() ? trimmed : stem;
}

QString QorCard::defaultName() const
{
    if (auto derived = derivedName(sourceFileName()))
        return *derived;
    return defaultName(type());
}

QString QorCard::resolvedName() const
{
    const QString trimmed = name().trimmed();
    return trimmed.isEmpty() ? defaultName() : trimmed;
}

bool QorCard::ensureValidName()
{
    // Most names are valid already: a board load checks every card, and this
    // spares it a trimmed copy of each name to compare.
    const QString& current = name();
    if (!current.isEmpty() && !current.front().isSpace() && !current.back().isSpace())
        return false;
    QString valid = current.trimmed();
    if (valid.isEmpty())
        valid = defaultName();
    if (valid == name())
        return false;
    setName(valid);
    return true;
}

} // namespace quorvane
