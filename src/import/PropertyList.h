#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>

// A bounded reader of property lists (XML and "bplist00" binary) from other
// programs' clipboard items. Dictionaries become QVariantMap, arrays
// QVariantList, data QByteArray, numbers double or qint64, strings QString,
// booleans bool. Hostile input is refused as a whole: too many objects, too
// deep, too many bytes of data, cycles, offsets outside the file.
namespace quorvane::PropertyList {

struct Limits {
    int maxObjects = 100000;
    int maxDepth = 32;
    qint64 maxDataBytes = qint64(256) << 20;
};

std::optional<QVariant> read(const QByteArray& bytes, const Limits& limits = {});

} // namespace quorvane::PropertyList
