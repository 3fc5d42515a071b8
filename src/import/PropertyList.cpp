/*
 * Turns a property list, in XML or binary form, into nested QVariant maps, lists and plain values.
 * read() chooses the form by the leading bytes, and each form has a reader that descends
 * recursively from the root value. Both readers carry running counts of objects and data bytes
 * through the whole descent and compare them, like the depth, with the caller's limits. A failure
 * at any level travels up as none, so the caller gets a whole tree or nothing.
 */
#include "import/PropertyList.h"

#include <QSet>
#include <QXmlStreamReader>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace quorvane::PropertyList {

namespace {

// ---- XML ------------------------------------------------------------------

struct XmlReader {
    QXmlStreamReader xml;
    Limits limits;
    int objects = 0;
    qint64 dataBytes = 0;

    // Expects the reader to stand on the start tag of the value and, on success, leaves it on the
    // matching end tag. The container loops depend on this: their next readNextStartElement() then
    // finds a sibling, or returns false at the end of the container.
    std::optional<QVariant> value(int depth)
    {
        if (depth > limits.maxDepth || ++objects > limits.maxObjects)
            return std::nullopt;
        const QString name = xml.name().toString();
        if (name == QLatin1String("dict")) {
            QVariantMap map;
            while (xml.readNextStartElement()) {
                if (xml.name() != QLatin1String("key"))
                    return std::nullopt;
                const QString key = xml.readElementText();
                if (!xml.readNextStartElement())
                    return std::nullopt;
                auto item = value(depth + 1);
                if (!item)
                    return std::nullopt;
                // A key that occurs twice keeps its last value.
                map.insert(key, *item);
            }
            // The loop also ends on a parse error, so this map may be incomplete; readXml checks
            // the error state before it hands the tree out.
            return map;
        }
        if (name == QLatin1String("array")) {
            QVariantList list;
            while (xml.readNextStartElement()) {
                auto item = value(depth + 1);
                if (!item)
                    return std::nullopt;
                list << *item;
            }
            return list;
        }
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            xml.skipCurrentElement();
            return QVariant(name == QLatin1String("true"));
        }
        // readElementText() raises an error when it meets a child element, so the scalar types
        // below hold text only.
        const QString text = xml.readElementText();
        if (xml.hasError())
            return std::nullopt;
        if (name == QLatin1String("string"))
            return text;
        if (name == QLatin1String("integer")) {
            bool ok = false;
            const qint64 number = text.trimmed().toLongLong(&ok);
            // Text that is no decimal number, or one outside the signed 64-bit range, fails the
            // whole read.
            return ok ? std::optional<QVariant>(number) : std::nullopt;
        }
        if (name == QLatin1String("real")) {
            bool ok = false;
            const double number = text.trimmed().toDouble(&ok);
            return ok ? std::optional<QVariant>(number) : std::nullopt;
        }
        if (name == QLatin1String("data")) {
            auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            // The strict decoding stops at white space, which data wrapped over several lines
            // contains. This second attempt removes it and decodes leniently.
            QByteArray bytes = decoded ? *decoded : QByteArray::fromBase64(text.simplified().remove(QLatin1Char(' ')).toLatin1());
            dataBytes += bytes.size();
            if (dataBytes > limits.maxDataBytes)
                return std::nullopt;
            return bytes;
        }
        return std::nullopt;
    }
};

std::optional<QVariant> readXml(const QByteArray& bytes, const Limits& limits)
{
    XmlReader reader;
    reader.limits = limits;
    reader.xml.addData(bytes);
    // No entities: the document type declaration is never needed here.
    if (!reader.xml.readNextStartElement() || reader.xml.name() != QLatin1String("plist"))
        return std::nullopt;
    if (!reader.xml.readNextStartElement())
        return std::nullopt;
    auto root = reader.value(0);
    // Truncated or malformed XML can still yield a root value, because the container loops take an
    // error for their end. The error state is what tells the two apart.
    if (!root || reader.xml.hasError())
        return std::nullopt;
    return root;
}

// ---- Binary ------------------------------------------------------------------

// True when n bytes from `at` lie within the first `size` bytes. Offsets and
// counts come from the input and may be anything up to 2^64 - 1, so nothing is
// added or multiplied before it is known not to wrap.
bool spans(quint64 at, quint64 n, quint64 size)
{
    return at <= size && n <= size - at;
}

// The same for `count` items of `itemSize` bytes each.
bool spansItems(quint64 at, quint64 count, quint64 itemSize, quint64 size)
{
    return at <= size && itemSize > 0 && count <= (size - at) / itemSize;
}

// Works on three regions: objects from the start of the file, the offset table at tableOffset, and
// the trailer. readBinary must set the sizes, objectCount and tableOffset before object() is
// called. The bytes are held by reference and must outlive the reader.
struct BinaryReader {
    BinaryReader(const QByteArray& data, const Limits& bounds) : bytes(data), limits(bounds) {}

    const QByteArray& bytes;
    Limits limits;
    int offsetSize = 0;
    int refSize = 0;
    quint64 objectCount = 0;
    quint64 tableOffset = 0;
    int objects = 0;
    qint64 dataBytes = 0;
    QSet<quint64> path; // objects on the way down: a repeat is a cycle

    // Reads a big-endian unsigned integer of 1 to 8 bytes: the bytes 01 02 give 258. The bound is
    // the whole input, not the table, since the trailer fields are read through here too.
    std::optional<quint64> uintAt(quint64 at, int size) const
    {
        if (size < 1 || size > 8 || !spans(at, quint64(size), quint64(bytes.size())))
            return std::nullopt;
        quint64 value = 0;
        for (int i = 0; i < size; ++i)
            value = (value << 8) | static_cast<unsigned char>(bytes.at(qsizetype(at) + i));
        return value;
    }

    std::optional<quint64> objectOffset(quint64 ref) const
    {
        // The table was checked to end before the trailer, so this cannot wrap.
        if (ref >= objectCount)
            return std::nullopt;
        // With the table at 100 and two-byte entries, object 3 has its offset stored at 106. An
        // object must start before the table, which lets object() read the marker byte without
        // another check.
        const auto offset = uintAt(tableOffset + ref * quint64(offsetSize), offsetSize);
        if (!offset || *offset >= tableOffset)
            return std::nullopt;
        return offset;
    }

    // The count of a container or string: low nibble, or a following integer.
    std::optional<std::pair<quint64, quint64>> countAt(quint64 at, int nibble) const
    {
        if (nibble != 0xF)
            return std::make_pair(quint64(nibble), at + 1);
        if (!spans(at, 2, tableOffset))
            return std::nullopt;
        const int marker = static_cast<unsigned char>(bytes.at(qsizetype(at) + 1));
        if ((marker & 0xF0) != 0x10)
            return std::nullopt;
        // The low nibble is a power of two: 5F 10 14 at position 50 reads one byte, giving count
        // 20 and contents from position 53.
        const int size = 1 << (marker & 0x0F);
        if (size > 8 || !spans(at + 2, quint64(size), tableOffset))
            return std::nullopt;
        const auto count = uintAt(at + 2, size);
        if (!count)
            return std::nullopt;
        return std::make_pair(*count, at + 2 + quint64(size));
    }

    // Strings count too: one string referenced from every slot of a large
    // array would otherwise be copied once per slot.
    bool takeDataBytes(qint64 n)
    {
        dataBytes += n;
        return dataBytes <= limits.maxDataBytes;
    }

    std::optional<QVariant> object(quint64 ref, int depth)
    {
        // The object count rises per visit, not per distinct object. Containers that share
        // children can multiply into a huge tree from few bytes, and this count bounds that
        // expansion.
        if (depth > limits.maxDepth || ++objects > limits.maxObjects || path.contains(ref))
            return std::nullopt;
        const auto offset = objectOffset(ref);
        if (!offset)
            return std::nullopt;
        const int marker = static_cast<unsigned char>(bytes.at(qsizetype(*offset)));
        const int type = marker >> 4;
        const int nibble = marker & 0x0F;
        switch (type) {
        case 0x0:
            if (marker == 0x08 || marker == 0x09)
                return QVariant(marker == 0x09);
            return std::nullopt;
        case 0x1: {
            if (nibble > 3)
                return std::nullopt;
            const auto value = uintAt(*offset + 1, 1 << nibble);
            if (!value)
                return std::nullopt;
            // Eight bytes of FF become -1 here, while a single FF stays 255, because shorter
            // integers are widened without a sign.
            return QVariant(qint64(*value));
        }
        case 0x2: {
            if (nibble != 2 && nibble != 3)
                return std::nullopt;
            const int size = 1 << nibble;
            const auto raw = uintAt(*offset + 1, size);
            if (!raw)
                return std::nullopt;
            if (size == 4) {
                // uintAt has already put the bytes into host order, so copying the bit pattern is
                // enough: 3FC00000 becomes 1.5.
                const quint32 bits = quint32(*raw);
                float f;
                std::memcpy(&f, &bits, 4);
                return QVariant(double(f));
            }
            const quint64 bits = *raw;
            double d;
            std::memcpy(&d, &bits, 8);
            return QVariant(d);
        }
        case 0x4:
        case 0x5:
        case 0x6: {
            const auto count = countAt(*offset, nibble);
            if (!count)
                return std::nullopt;
            // Type 6 counts UTF-16 units, not bytes, so a count of 5 covers 10 bytes.
            const quint64 unit = type == 0x6 ? 2 : 1;
            // This must precede the multiplication and the narrowing below: a count that fits the
            // region can neither wrap nor turn negative.
            if (!spansItems(count->second, count->first, unit, tableOffset))
                return std::nullopt;
            const qsizetype length = qsizetype(count->first * unit);
            if (!takeDataBytes(length))
                return std::nullopt;
            const char* start = bytes.constData() + count->second;
            if (type == 0x4)
                return QByteArray(start, length);
            if (type == 0x5)
                return QString::fromLatin1(start, length);
            QString text(qsizetype(count->first), Qt::Uninitialized);
            for (qsizetype i = 0; i < text.size(); ++i)
                text[i] = QChar(qFromBigEndian<quint16>(start + i * 2));
            return text;
        }
        case 0xA:
        case 0xD: {
            const auto count = countAt(*offset, nibble);
            // Capping the count first keeps the doubling for dictionaries from wrapping.
            if (!count || count->first > quint64(limits.maxObjects))
                return std::nullopt;
            // A dictionary stores all its key references first, then all its values. For two
            // entries the order is k0, k1, v0, v1, so the value of key i is found at i + count.
            const quint64 refs = type == 0xD ? count->first * 2 : count->first;
            if (!spansItems(count->second, refs, quint64(refSize), tableOffset))
                return std::nullopt;
            path.insert(ref);
            QVariantList values;
            for (quint64 i = 0; i < refs; ++i) {
                const auto child = uintAt(count->second + i * quint64(refSize), refSize);
                if (!child)
                    return std::nullopt;
                auto value = object(*child, depth + 1);
                if (!value)
                    return std::nullopt;
                values << *value;
            }
            // Leaving the path allows the same container to appear again under a sibling; only a
            // container inside itself is refused. The early returns skip this step, which does no
            // harm because they abandon the whole read.
            path.remove(ref);
            if (type == 0xA)
                return values;
            QVariantMap map;
            for (quint64 i = 0; i < count->first; ++i) {
                if (values[qsizetype(i)].typeId() != QMetaType::QString)
                    return std::nullopt;
                map.insert(values[qsizetype(i)].toString(), values[qsizetype(i + count->first)]);
            }
            return map;
        }
        // Other types, dates among them, fail the whole read rather than being skipped.
        default:
            return std::nullopt;
        }
    }
};

std::optional<QVariant> readBinary(const QByteArray& bytes, const Limits& limits)
{
    // Eight bytes of header and a 32-byte trailer are the least a file can have; this also keeps
    // the trailer position from going negative.
    if (bytes.size() < 8 + 32)
        return std::nullopt;
    BinaryReader reader(bytes, limits);
    const qsizetype trailer = bytes.size() - 32;
    reader.offsetSize = static_cast<unsigned char>(bytes.at(trailer + 6));
    reader.refSize = static_cast<unsigned char>(bytes.at(trailer + 7));
    const auto count = reader.uintAt(quint64(trailer + 8), 8);
    const auto top = reader.uintAt(quint64(trailer + 16), 8);
    const auto table = reader.uintAt(quint64(trailer + 24), 8);
    // These checks set up what BinaryReader relies on: the table lies after the header and ends
    // before the trailer. In a 100-byte file the trailer starts at 68, so a table at 60 with
    // one-byte entries can hold at most 8 objects. The top reference is checked later, by
    // objectOffset.
    if (!count || !top || !table || reader.offsetSize < 1 || reader.offsetSize > 8 || reader.refSize < 1
        || reader.refSize > 8 || *count > quint64(limits.maxObjects) || *table < 8
        || !spansItems(*table, *count, quint64(reader.offsetSize), quint64(trailer)))
        return std::nullopt;
    reader.objectCount = *count;
    reader.tableOffset = *table;
    return reader.object(*top, 0);
}

} // namespace

std::optional<QVariant> read(const QByteArray& bytes, const Limits& limits)
{
    // Anything without this header is tried as XML, where input that is not a property list fails
    // at the root element.
    if (bytes.startsWith("bplist00"))
        return readBinary(bytes, limits);
    return readXml(bytes, limits);
}

} // namespace quorvane::PropertyList
