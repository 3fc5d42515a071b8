#include "platform/store/StoreValue.h"

#include <QArrayDataPointer>

#include <array>

#include <sqlite3.h>

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string>

namespace quorvane::store {

const char* sqlTypeName(SqlType type)
{
    switch (type) {
    case SqlType::Integer:
        return "INTEGER";
    case SqlType::Real:
        return "REAL";
    case SqlType::Text:
        return "TEXT";
    case SqlType::Blob:
        return "BLOB";
    }
    return "BLOB";
}

double encodeDate(const QDateTime& date)
{
    return date.isValid() ? double(date.toMSecsSinceEpoch()) / 1000.0 : 0.0;
}

QDateTime decodeDate(double secondsSinceEpoch)
{
    if (!std::isfinite(secondsSinceEpoch))
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(secondsSinceEpoch * 1000.0)), Qt::UTC);
}

QString encodeUuid(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

namespace {

// The value of a hexadecimal digit, or -1.
constexpr std::array<qint8, 256> kHexDigits = [] {
    std::array<qint8, 256> digits{};
    for (int c = 0; c < 256; ++c)
        digits[size_t(c)] = c >= '0' && c <= '9'   ? qint8(c - '0')
                            : c >= 'A' && c <= 'F' ? qint8(c - 'A' + 10)
                            : c >= 'a' && c <= 'f' ? qint8(c - 'a' + 10)
                                                   : qint8(-1);
    return digits;
}();

// Reads `count` hexadecimal digits; false when one is not a digit.
template <typename T>
bool readHex(const char* text, int count, T& out)
{
    quint64 value = 0;
    for (int i = 0; i < count; ++i) {
        const qint8 digit = kHexDigits[uchar(text[i])];
        if (digit < 0)
            return false;
        value = value << 4 | quint64(digit);
    }
    out = T(value);
    return true;
}

} // namespace

QUuid decodeUuid(const char* text, qsizetype length)
{
    if (!text)
        return {};
    // Every row holds one: Qt's parser, general over forms and encodings,
    // took a noticeable share of loading a large board.
    if (length == 36 && text[8] == '-' && text[13] == '-' && text[18] == '-' && text[23] == '-') {
        uint data1 = 0;
        ushort data2 = 0;
        ushort data3 = 0;
        ushort clock = 0;
        quint64 node = 0;
        if (readHex(text, 8, data1) && readHex(text + 9, 4, data2) && readHex(text + 14, 4, data3)
            && readHex(text + 19, 4, clock) && readHex(text + 24, 12, node))
            return QUuid(data1, data2, data3, uchar(clock >> 8), uchar(clock), uchar(node >> 40), uchar(node >> 32),
                         uchar(node >> 24), uchar(node >> 16), uchar(node >> 8), uchar(node));
    }
    return QUuid::fromString(QLatin1StringView(text, length));
}

void bindValue(sqlite3_stmt* statement, int parameter, const QUuid& value)
{
    // Upper-case hyphenated form, 36 ASCII characters.
    const QByteArray text = value.toByteArray(QUuid::WithoutBraces).toUpper();
    sqlite3_bind_text(statement, parameter, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

void bindValue(sqlite3_stmt* statement, int parameter, const QString& value)
{
    const QByteArray text = value.toUtf8();
    sqlite3_bind_text(statement, parameter, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

void bindValue(sqlite3_stmt* statement, int parameter, const QByteArray& value)
{
    // A zero-length blob, not NULL, for empty bytes.
    sqlite3_bind_blob(statement, parameter, value.isEmpty() ? "" : value.constData(), int(value.size()),
                      SQLITE_TRANSIENT);
}

void bindValue(sqlite3_stmt* statement, int parameter, const QDateTime& value)
{
    if (!value.isValid()) {
        sqlite3_bind_null(statement, parameter);
        return;
    }
    sqlite3_bind_double(statement, parameter, encodeDate(value));
}

void bindValue(sqlite3_stmt* statement, int parameter, double value)
{
    sqlite3_bind_double(statement, parameter, value);
}

void bindValue(sqlite3_stmt* statement, int parameter, qint64 value)
{
    sqlite3_bind_int64(statement, parameter, value);
}

void bindValue(sqlite3_stmt* statement, int parameter, bool value)
{
    sqlite3_bind_int(statement, parameter, value ? 1 : 0);
}

void bindNull(sqlite3_stmt* statement, int parameter)
{
    sqlite3_bind_null(statement, parameter);
}

bool columnIsNull(sqlite3_stmt* statement, int column)
{
    return sqlite3_column_type(statement, column) == SQLITE_NULL;
}

void readValue(sqlite3_value* value, QUuid& out)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const int length = sqlite3_value_bytes(value);
    out = decodeUuid(text, length);
}

namespace {

// Texts read from rows are laid out side by side in shared blocks instead of
// taking an allocation each: a load of many rows otherwise spends much of its
// time making, and later freeing, one small block per text. Each string holds
// a reference to its block (Qt's own count of shared data), so a block goes
// with its last string, and a string that is changed gets a copy of its own
// as any shared QString does. Only ASCII texts go there, by a widening copy;
// QString::fromUtf8 decodes the others.
// Widens ASCII bytes to UTF-16 characters; false when a byte is not ASCII.
bool widenAscii(const char* in, qsizetype length, char16_t* out)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= length; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        if (_mm_movemask_epi8(bytes) != 0)
            return false;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
    }
#endif
    uchar seen = 0;
    for (; i < length; ++i) {
        const auto byte = uchar(in[i]);
        seen |= byte;
        out[i] = byte;
    }
    return (seen & 0x80) == 0;
}

class TextBlocks {
public:
    QString make(const char* utf8, qsizetype length)
    {
        if (length > kLongestInBlock)
            return QString::fromUtf8(utf8, length);
        // One more for the terminating zero that QString::utf16() promises.
        if (m_end - m_next < length + 1) {
            QArrayDataPointer<char16_t> block(QTypedArrayData<char16_t>::allocate(kBlockLength));
            if (!block.d_ptr())
                return QString::fromUtf8(utf8, length);
            m_next = block.data();
            m_end = m_next + kBlockLength;
            m_block.swap(block);
        }
        char16_t* out = m_next;
        if (!widenAscii(utf8, length, out))
            return QString::fromUtf8(utf8, length);
        out[length] = u'\0';
        m_next += length + 1;
        m_block.d_ptr()->ref();
        return QString(QStringPrivate(m_block.d_ptr(), out, length));
    }

private:
    static constexpr qsizetype kBlockLength = 16 * 1024;
    // Longer texts (notes) take a block of their own, so that one kept text
    // cannot hold much unrelated memory.
    static constexpr qsizetype kLongestInBlock = 512;

    // Our reference to the block being filled; its own size stays 0.
    QArrayDataPointer<char16_t> m_block;
    char16_t* m_next = nullptr;
    char16_t* m_end = nullptr;
};

void readText(const char* text, qsizetype length, QString& out)
{
    // Empty texts share Qt's empty string instead of allocating.
    if (!text || length <= 0) {
        out = QString();
        return;
    }
    // Per thread, as background contexts read on workers.
    thread_local TextBlocks blocks;
    out = blocks.make(text, length);
}

void readBytes(const void* data, qsizetype length, QByteArray& out)
{
    out = (data && length > 0) ? QByteArray(static_cast<const char*>(data), length) : QByteArray();
}

} // namespace

void readValue(sqlite3_value* value, QString& out)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    readText(text, sqlite3_value_bytes(value), out);
}

void readValue(sqlite3_value* value, QByteArray& out)
{
    const void* data = sqlite3_value_blob(value);
    readBytes(data, sqlite3_value_bytes(value), out);
}

void readValue(sqlite3_value* value, QDateTime& out)
{
    out = valueIsNull(value) ? QDateTime() : decodeDate(sqlite3_value_double(value));
}

void readValue(FetchedValue value, QUuid& out)
{
    out = decodeUuid(value.data, value.data ? value.cell->bytes : 0);
}

void readValue(FetchedValue value, QString& out)
{
    readText(value.data, value.data ? value.cell->bytes : 0, out);
}

void readValue(FetchedValue value, QByteArray& out)
{
    readBytes(value.data, value.data ? value.cell->bytes : 0, out);
}

void readValue(FetchedValue value, QDateTime& out)
{
    out = valueIsNull(value) ? QDateTime() : decodeDate(value.cell->real);
}

} // namespace quorvane::store
