#include "platform/store/StoreValue.h"

#include <QArrayDataPointer>

#include <array>

#include <sqlite3.h>

#include <cmath>
#include <cstring>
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

sqlite3_value* columnValue(sqlite3_stmt* statement, int column)
{
    return sqlite3_column_value(statement, column);
}

bool valueIsNull(sqlite3_value* value)
{
    return sqlite3_value_type(value) == SQLITE_NULL;
}

void readValue(sqlite3_value* value, QUuid& out)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const int length = sqlite3_value_bytes(value);
    out = text ? QUuid::fromString(QLatin1StringView(text, length)) : QUuid();
}

namespace {

// Texts read from rows are laid out side by side in shared blocks instead of
// taking an allocation each: a load of many rows otherwise spends much of its
// time making, and later freeing, one small block per text. Each string holds
// a reference to its block (Qt's own count of shared data), so a block goes
// with its last string, and a string that is changed gets a copy of its own
// as any shared QString does. Only ASCII texts go there, by a widening copy;
// QString::fromUtf8 decodes the others.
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
        uchar seen = 0;
        for (qsizetype i = 0; i < length; ++i) {
            const auto byte = uchar(utf8[i]);
            seen |= byte;
            out[i] = byte;
        }
        if (seen & 0x80)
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

} // namespace

void readValue(sqlite3_value* value, QString& out)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const int length = sqlite3_value_bytes(value);
    // Empty texts share Qt's empty string instead of allocating.
    if (!text || length <= 0) {
        out = QString();
        return;
    }
    // Per thread, as background contexts read on workers.
    thread_local TextBlocks blocks;
    out = blocks.make(text, length);
}

void readValue(sqlite3_value* value, QByteArray& out)
{
    const void* data = sqlite3_value_blob(value);
    const int length = sqlite3_value_bytes(value);
    out = (data && length > 0) ? QByteArray(static_cast<const char*>(data), length) : QByteArray();
}

void readValue(sqlite3_value* value, QDateTime& out)
{
    out = valueIsNull(value) ? QDateTime() : decodeDate(sqlite3_value_double(value));
}

void readValue(sqlite3_value* value, double& out)
{
    out = sqlite3_value_double(value);
}

void readValue(sqlite3_value* value, qint64& out)
{
    out = sqlite3_value_int64(value);
}

void readValue(sqlite3_value* value, bool& out)
{
    out = sqlite3_value_int64(value) != 0;
}

} // namespace quorvane::store
