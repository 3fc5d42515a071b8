#pragma once

#include <QtGlobal>

namespace quorvane {

// What the sidebar shows: the cards filed directly in one folder (by its
// numericID), all cards, unfiled cards, recently opened cards or the trash.
// Equality only; never stored (each launch starts at all()).
class ExplorerTarget {
public:
    enum class Kind { folder, all, unfiled, recent, trash };

    static ExplorerTarget folder(qint64 numericID) { return ExplorerTarget(Kind::folder, numericID); }
    static ExplorerTarget all() { return ExplorerTarget(Kind::all, 0); }
    static ExplorerTarget unfiled() { return ExplorerTarget(Kind::unfiled, 0); }
    static ExplorerTarget recent() { return ExplorerTarget(Kind::recent, 0); }
    static ExplorerTarget trash() { return ExplorerTarget(Kind::trash, 0); }

    ExplorerTarget() = default; // all
    Kind kind() const { return m_kind; }
    bool isFolder() const { return m_kind == Kind::folder; }
    // The folder's number; meaningful only for a folder target.
    qint64 folderID() const { return m_folderID; }

    bool operator==(const ExplorerTarget& other) const
    {
        return m_kind == other.m_kind && (m_kind != Kind::folder || m_folderID == other.m_folderID);
    }

private:
    ExplorerTarget(Kind kind, qint64 folderID) : m_kind(kind), m_folderID(folderID) {}

    Kind m_kind = Kind::all;
    qint64 m_folderID = 0;
};

} // namespace quorvane
