#pragma once

#include <QSet>
#include <QUuid>

#include <memory>
#include <vector>

namespace quorvane {

class QorCard;
class QuorvaneViewModel;

// What the sidebar grid asks of the board's editing operations, so that the
// grid is tested against a recording double and the editing layers can take
// over the clipboard when they land.
class SidebarCardActions {
public:
    using CardPtr = std::shared_ptr<QorCard>;
    using CardList = std::vector<CardPtr>;

    virtual ~SidebarCardActions() = default;

    // Moves the cards to the trash (sound "cardDeleted", time now).
    virtual void moveToTrash(const CardList& cards) = 0;
    virtual void restoreFromTrash(const CardList& cards) = 0;
    // Writes the cards' files and references to the clipboard.
    virtual void copy(const CardList& cards) = 0;
    virtual void togglePinned(const CardList& cards) = 0;
    virtual void rename(const QUuid& cardID) = 0;
    virtual void moveToFolder(const QSet<QUuid>& cardIDs) = 0;
};

// The operations the board view model already has.
class BoardCardActions : public SidebarCardActions {
public:
    explicit BoardCardActions(QuorvaneViewModel& board) : m_board(board) {}

    void moveToTrash(const CardList& cards) override;
    void restoreFromTrash(const CardList& cards) override;
    // The cards' files (their own, else a private copy of their bytes) as
    // URLs on the clipboard.
    void copy(const CardList& cards) override;
    void togglePinned(const CardList& cards) override;
    void rename(const QUuid& cardID) override;
    void moveToFolder(const QSet<QUuid>& cardIDs) override;

private:
    QuorvaneViewModel& m_board;
};

} // namespace quorvane
