#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorvane {

class Defaults;

// Why a capture folder cannot be used, in the order they are checked.
enum class CaptureSaveFolderValidationIssue {
    rootFolder,  // the folder is "/"
    notAFolder,  // nothing exists there, or it is not a folder
    notWritable, // the write probe failed
};

// The folder screen captures are saved into ("CaptureSaveFolder").
class CaptureSaveFolderStore {
public:
    explicit CaptureSaveFolderStore(Defaults& defaults);

    std::optional<QString> loadPersistedSaveFolderURL() const;
    void persistSaveFolderURL(const QString& folder) const;
    Result<QString> resolveBookmarkURL(const QByteArray& bookmark, bool refreshIfStale) const;

    // None when the folder is usable. With the probe, a small file is
    // written into the folder and removed again.
    static std::optional<CaptureSaveFolderValidationIssue> validate(const QString& folder,
                                                                     bool requiresWritableProbe);

    Defaults& defaults() const { return *m_defaults; }

private:
    Defaults* m_defaults;
};

} // namespace quorvane
