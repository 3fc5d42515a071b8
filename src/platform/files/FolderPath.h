#pragma once

#include <QString>

#include <optional>

namespace quorvane {

// A folder the application may write and delete in: an absolute, clean path
// that is not the file-system root. Only `from` makes one, so a helper that
// takes a FolderPath can never be handed "" (which Qt reads as the working
// directory) or a relative path that depends on where the process started.
class FolderPath {
public:
    // None for an empty, relative or root path.
    static std::optional<FolderPath> from(const QString& path);

    const QString& path() const { return m_path; }
    // The path of the entry `name` directly inside the folder.
    QString filePath(const QString& name) const { return m_path + QLatin1Char('/') + name; }

    friend bool operator==(const FolderPath&, const FolderPath&) = default;

private:
    explicit FolderPath(QString path) : m_path(std::move(path)) {}
    QString m_path;
};

} // namespace quorvane
