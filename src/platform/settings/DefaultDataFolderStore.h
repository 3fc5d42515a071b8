#pragma once

#include "platform/Result.h"

#include <QString>

#include <optional>

namespace quorvane {

class Defaults;

// The folder board files and backups go into ("settings.defaultDataFolder").
class DefaultDataFolderStore {
public:
    explicit DefaultDataFolderStore(Defaults& defaults);

    std::optional<QString> loadPersistedDefaultFolderURL() const;
    void persistDefaultFolderURL(const QString& folder) const;

    Defaults& defaults() const { return *m_defaults; }

private:
    Defaults* m_defaults;
};

} // namespace quorvane
