/*
 * Translates settings values to JSON and back without losing their type. normalize() first reduces
 * a value to the few types the store keeps, encode() turns that into JSON, and decode() reverses
 * it. What JSON cannot express by itself, such as bytes, dates and integral or non-finite doubles,
 * travels in a two-key object naming its type. encode() relies on normalize() having run: a type
 * it does not know, even a plain int, becomes null, which decode() refuses.
 */
#include "platform/settings/DefaultsCoding.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <limits>

namespace quorvane::DefaultsCoding {
namespace {

const QString kType = QStringLiteral("$type");
const QString kValue = QStringLiteral("value");

// Nesting limit: a hostile or corrupted file must not overflow the stack.
constexpr int kMaxDepth = 64;

QJsonObject tagged(const QString& type, const QJsonValue& value)
{
    return QJsonObject{{kType, type}, {kValue, value}};
}

// Requires exactly these two keys, so a dictionary with a third entry is read as an ordinary one.
bool isTagged(const QJsonObject& object)
{
    return object.size() == 2 && object.contains(kType) && object.contains(kValue)
        && object.value(kType).isString();
}

// Returns none for a type the store cannot keep. One such item inside a list or dictionary refuses
// the whole container, so nothing is dropped silently.
std::optional<QVariant> normalizeAt(const QVariant& value, int depth)
{
    // The outermost value is depth 0, so items down to depth 64 pass and one at depth 65 is
    // refused. decodeAt() counts the same way, so what is accepted here is not too deep to read
    // back.
    if (depth > kMaxDepth)
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QVariant(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return QVariant(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong v = value.toULongLong();
        // Values from 2^63 up do not fit qint64 and would turn negative in the cast, so they are
        // refused.
        if (v > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return QVariant(static_cast<qint64>(v));
    }
    case QMetaType::Float:
    case QMetaType::Double:
        return QVariant(value.toDouble());
    case QMetaType::QString:
        return QVariant(value.toString());
    case QMetaType::QByteArray:
        return QVariant(value.toByteArray());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            return std::nullopt;
        return QVariant(dt.toUTC());
    }
    case QMetaType::QStringList: {
        QVariantList list;
        for (const QString& s : value.toStringList())
            list.append(s);
        return QVariant(list);
    }
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& item : value.toList()) {
            auto normalized = normalizeAt(item, depth + 1);
            if (!normalized)
                return std::nullopt;
            list.append(*normalized);
        }
        return QVariant(list);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        // A hash becomes a map first, so both kinds share the loop below and are stored as one
        // type.
        const QVariantMap source = value.typeId() == QMetaType::QVariantHash
            ? [&] {
                  QVariantMap m;
                  const QVariantHash h = value.toHash();
                  for (auto it = h.begin(); it != h.end(); ++it)
                      m.insert(it.key(), it.value());
                  return m;
              }()
            : value.toMap();
        QVariantMap map;
        for (auto it = source.begin(); it != source.end(); ++it) {
            auto normalized = normalizeAt(it.value(), depth + 1);
            if (!normalized)
                return std::nullopt;
            map.insert(it.key(), *normalized);
        }
        return QVariant(map);
    }
    default:
        return std::nullopt;
    }
}

// Returns none for anything encode() would not have produced from a normalised value and that has
// no clear reading, such as null or an unknown tag. A failure at any level fails the whole value.
std::optional<QVariant> decodeAt(const QJsonValue& json, int depth)
{
    if (depth > kMaxDepth)
        return std::nullopt;
    switch (json.type()) {
    case QJsonValue::Bool:
        return QVariant(json.toBool());
    case QJsonValue::String:
        return QVariant(json.toString());
    case QJsonValue::Double: {
        // Integers are read back as integers; plain JSON doubles are never
        // integral (encode() tags those).
        const QVariant v = json.toVariant();
        // Relies on toVariant() giving an integer type for a whole number: 5 becomes qint64 5,
        // while 2.5 stays a double.
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
            return QVariant(v.toLongLong());
        return QVariant(json.toDouble());
    }
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue& item : json.toArray()) {
            auto decoded = decodeAt(item, depth + 1);
            if (!decoded)
                return std::nullopt;
            list.append(*decoded);
        }
        return QVariant(list);
    }
    case QJsonValue::Object: {
        const QJsonObject object = json.toObject();
        if (isTagged(object)) {
            const QString type = object.value(kType).toString();
            const QJsonValue value = object.value(kValue);
            if (type == QLatin1String("double")) {
                if (value.isDouble())
                    return QVariant(value.toDouble());
                // JSON has no literal for these three, so they are stored as text. Any other text
                // under this tag is malformed.
                const QString text = value.toString();
                if (text == QLatin1String("nan"))
                    return QVariant(std::numeric_limits<double>::quiet_NaN());
                if (text == QLatin1String("inf"))
                    return QVariant(std::numeric_limits<double>::infinity());
                if (text == QLatin1String("-inf"))
                    return QVariant(-std::numeric_limits<double>::infinity());
                return std::nullopt;
            }
            if (type == QLatin1String("data")) {
                if (!value.isString())
                    return std::nullopt;
                // The strict option makes a stray character fail the decode; by default such
                // characters are skipped, which would return altered bytes.
                auto result = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                             QByteArray::AbortOnBase64DecodingErrors);
                if (!result)
                    return std::nullopt;
                return QVariant(*result);
            }
            if (type == QLatin1String("date")) {
                const QDateTime dt = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
                if (!dt.isValid())
                    return std::nullopt;
                return QVariant(dt.toUTC());
            }
            if (type == QLatin1String("dictionary")) {
                if (!value.isObject())
                    return std::nullopt;
                QVariantMap map;
                // The entries are decoded directly, without testing the inner object for a tag.
                // Passing it to decodeAt() as a whole would take it for a tagged value again.
                const QJsonObject inner = value.toObject();
                for (auto it = inner.begin(); it != inner.end(); ++it) {
                    auto decoded = decodeAt(it.value(), depth + 1);
                    if (!decoded)
                        return std::nullopt;
                    map.insert(it.key(), *decoded);
                }
                return QVariant(map);
            }
            // A tag with an unknown type name is refused rather than read as a plain dictionary.
            return std::nullopt;
        }
        QVariantMap map;
        for (auto it = object.begin(); it != object.end(); ++it) {
            auto decoded = decodeAt(it.value(), depth + 1);
            if (!decoded)
                return std::nullopt;
            map.insert(it.key(), *decoded);
        }
        return QVariant(map);
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return std::nullopt;
}

} // namespace

std::optional<QVariant> normalize(const QVariant& value) { return normalizeAt(value, 0); }

// Recurses without a depth check, since normalize() has already limited the nesting.
QJsonValue encode(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QJsonValue(value.toBool());
    case QMetaType::LongLong:
        return QJsonValue(value.toLongLong());
    case QMetaType::Double: {
        const double d = value.toDouble();
        if (std::isnan(d))
            return tagged(QStringLiteral("double"), QStringLiteral("nan"));
        if (std::isinf(d))
            return tagged(QStringLiteral("double"), d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf"));
        // An integral double would read back as an integer.
        if (std::floor(d) == d)
            return tagged(QStringLiteral("double"), QJsonValue(d));
        return QJsonValue(d);
    }
    case QMetaType::QString:
        return QJsonValue(value.toString());
    case QMetaType::QByteArray:
        return tagged(QStringLiteral("data"), QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QDateTime:
        return tagged(QStringLiteral("date"), value.toDateTime().toUTC().toString(Qt::ISODateWithMs));
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& item : value.toList())
            array.append(encode(item));
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), encode(it.value()));
        // A dictionary that looks like a tag is wrapped so it reads back as itself.
        if (isTagged(object))
            return tagged(QStringLiteral("dictionary"), object);
        return object;
    }
    default:
        return QJsonValue();
    }
}

std::optional<QVariant> decode(const QJsonValue& json) { return decodeAt(json, 0); }

} // namespace quorvane::DefaultsCoding
