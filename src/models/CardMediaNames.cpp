/*
 * Visits the cards of a store and gathers the bare file names of their two media paths into one
 * set.
 */
#include "models/CardMediaNames.h"

#include "models/BoardSchema.h"
#include "models/QorCard.h"
#include "platform/store/BackgroundContext.h"

#include <QFileInfo>

namespace quorvane::CardMediaNames {

Result<Named> read(const QString& storePath)
{
    Named named;
    const auto nameOf = [](const std::optional<QString>& path) {
        return path && !path->isEmpty() ? QFileInfo(*path).fileName() : QString();
    };
    BackgroundContext context(storePath, BoardSchema::schema());
    const auto read = context.fetchValues<QorCard>([&](const QorCard::Values& values) {
        // Cards without a path are counted too, and a name shared by two cards is stored once, so
        // this count and the set's size can differ.
        ++named.cards;
        for (const QString& name : {nameOf(values.sourceFilePath), nameOf(values.originalLocalFilePath)}) {
            if (!name.isEmpty())
                named.fileNames.insert(name);
        }
        return false;
    });
    if (!read.ok())
        return read.error();
    return named;
}

} // namespace quorvane::CardMediaNames
