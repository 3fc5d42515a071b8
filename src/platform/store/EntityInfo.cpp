/*
 * Looks up fields by linear search and derives the external table's name from the first external
 * field.
 */
#include "platform/store/EntityInfo.h"

namespace quorvane::store {

int EntityInfo::fieldIndex(const QString& fieldName) const
{
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name == fieldName)
            return int(i);
    return -1;
}

int EntityInfo::externalFieldIndex() const
{
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].external)
            return int(i);
    return -1;
}

QString EntityInfo::externalTableName() const
{
    const int index = externalFieldIndex();
    // An entity Card with external field content gives Card_content; without an external field the
    // name is empty.
    return index < 0 ? QString() : name + QLatin1Char('_') + fields[size_t(index)].name;
}

} // namespace quorvane::store
