#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorvane {

class Defaults;

// Remembers a folder the user chose, as a plain path plus a bookmark. This
// system has no security-scoped bookmarks: making one always fails, so only
// the path is stored, and resolving a bookmark found in the settings (one
// written elsewhere) fails with an error, after which the path is used.
class FolderLocationStore {
public:
    struct Keys {
        QString path;        // text
        QString bookmark;    // bytes
        QString failureWhat; // completes "Failed to <what>: <error>"
    };

    FolderLocationStore(Defaults& defaults, Keys keys) : m_defaults(&defaults), m_keys(std::move(keys)) {}

    // The bookmarked folder when its bookmark resolves (the path key then
    // follows it), else the non-empty stored path, else none.
    std::optional<QString> load() const;
    // Stores the path; drops a bookmark left from an earlier choice, since
    // loading would prefer it over the new path.
    void persist(const QString& folder) const;
    // Resolves bookmark bytes to a folder path; a stale bookmark is replaced
    // when refreshIfStale is set.
    Result<QString> resolveBookmark(const QByteArray& bookmark, bool refreshIfStale) const;

    Defaults& defaults() const { return *m_defaults; }

private:
    Defaults* m_defaults;
    Keys m_keys;
};

} // namespace quorvane
