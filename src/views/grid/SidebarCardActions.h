#pragma once

#include <QSet>
#include <QUuid>

#include <functional>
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
    // Independent copies with their own media, placed beside the originals.
    virtual void duplicate(const CardList& cards) = 0;
    // Writes one card's content to a file the user chooses.
    virtual void saveContent(const CardPtr& card) = 0;
};

// The operations the board view model already has.
class BoardCardActions : public SidebarCardActions {
public:
    using Duplicator = std::function<void(const CardList&)>;

    // `duplicator` makes the copies (the import layer's cloning); none:
    // "Duplicate" does nothing.
    explicit BoardCardActions(QuorvaneViewModel& board, Duplicator duplicator = {})
        : m_board(board), m_duplicator(std::move(duplicator))
    {
    }

    void moveToTrash(const CardList& cards) override;
    void restoreFromTrash(const CardList& cards) override;
    // One clipboard item: the board's references, the files and the content.
    void copy(const CardList& cards) override;
    void togglePinned(const CardList& cards) override;
    void rename(const QUuid& cardID) override;
    void moveToFolder(const QSet<QUuid>& cardIDs) override;
    void duplicate(const CardList& cards) override;
    void saveContent(const CardPtr& card) override;

private:
    QuorvaneViewModel& m_board;
    Duplicator m_duplicator;
};

} // namespace quorvane
