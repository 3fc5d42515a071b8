/*
 * Carries a dragged folder's number through a drag as compact JSON; reading it back checks syntax,
 * object shape, member type and whole value in turn, and the first check that fails gives its own
 * message.
 */
#include "viewmodels/explorer/ExplorerFolderDragPayload.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

namespace quorvane {

namespace {
const QString folderIDKey = QStringLiteral("folderID");
// JSON numbers arrive as doubles; beyond 2^53 they no longer name one integer.
constexpr double largestExactInteger = 9007199254740992.0;
} // namespace

const QString ExplorerFolderDragPayload::contentType = QStringLiteral("app.quorvane.explorer-folder-drag");

QByteArray ExplorerFolderDragPayload::encoded() const
{
    QJsonObject object;
    object.insert(folderIDKey, m_folderID);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

Result<ExplorerFolderDragPayload> ExplorerFolderDragPayload::decode(const QByteArray& data)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return failure(QStringLiteral("the folder drag is not JSON: %1").arg(parseError.errorString()));
    if (!document.isObject())
        return failure(QStringLiteral("the folder drag is not a JSON object"));
    // A missing member yields an undefined value rather than an error, so the type check below
    // turns away an absent number as well as null or the text "7".
    const QJsonValue value = document.object().value(folderIDKey);
    if (!value.isDouble())
        return failure(QStringLiteral("the folder drag has no folder number"));

    const double number = value.toDouble();
    // JSON has one number type, so 7 and 7.0 both pass while 7.5 differs from its truncated value
    // and fails.
    if (!std::isfinite(number) || number != std::trunc(number) || std::abs(number) > largestExactInteger)
        return failure(QStringLiteral("the folder number is not a whole number"));
    return ExplorerFolderDragPayload(value.toInteger(static_cast<qint64>(number)));
}

} // namespace quorvane
