#pragma once

#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <optional>

// How settings values are kept in the JSON file. JSON alone cannot tell 2.0
// from 2 nor hold bytes, dates or non-finite numbers, so those carry a type tag:
// {"$type": "double" | "data" | "date" | "dictionary", "value": ...}.
namespace quorvane::DefaultsCoding {

// Normalises a value to one of the stored types (bool, qint64, double,
// QString, QByteArray, QDateTime, QVariantList, QVariantMap), or none when
// the type (or something nested in it) cannot be stored.
std::optional<QVariant> normalize(const QVariant& value);

// Encodes a normalised value.
QJsonValue encode(const QVariant& value);
// Decodes a value written by encode(); none for a malformed tag.
std::optional<QVariant> decode(const QJsonValue& json);

} // namespace quorvane::DefaultsCoding
