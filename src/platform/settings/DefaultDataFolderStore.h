#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorvane {

class Defaults;

// The folder board files and backups go into ("settings.defaultDataFolder").
class DefaultDataFolderStore {
public:
    explicit DefaultDataFolderStore(Defaults& defaults);
    DefaultDataFolderStore(); // over the standard settings store

    std::optional<QString> loadPersistedDefaultFolderURL() const;
    void persistDefaultFolderURL(const QString& folder) const;
    Result<QString> resolveBookmarkURL(const QByteArray& bookmark, bool refreshIfStale) const;

    Defaults& defaults() const { return *m_defaults; }

private:
    Defaults* m_defaults;
};

} // namespace quorvane
