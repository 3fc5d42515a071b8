#pragma once

#include <QList>
#include <QObject>
#include <QUuid>

#include <optional>

namespace quorvane {

// The cards of one presentation, in order and each once, and the position
// of the card shown. Made by the window layer when a presentation starts and
// shared by the presentation window and panel. Main thread only.
class PresentationPanelState : public QObject {
    Q_OBJECT
public:
    // Duplicates are dropped (the first place counts); the presentation
    // starts at `initialCardID` when it is in the list, else at the first card.
    explicit PresentationPanelState(const QList<QUuid>& cardIDs, std::optional<QUuid> initialCardID = std::nullopt,
                                    QObject* parent = nullptr);

    const QList<QUuid>& cardIDs() const { return m_cardIDs; }
    int currentIndex() const { return m_currentIndex; }
    std::optional<QUuid> currentCardID() const;
    // "3 / 12"; "0 / 0" for an empty presentation.
    QString counterText() const;

    bool canMovePrevious() const { return m_currentIndex > 0; }
    bool canMoveNext() const { return m_currentIndex + 1 < m_cardIDs.size(); }
    // One card on or back; neither wraps around.
    void moveNext();
    void movePrevious();

signals:
    void currentIndexChanged(int index);

private:
    QList<QUuid> m_cardIDs;
    int m_currentIndex = 0;
};

} // namespace quorvane
