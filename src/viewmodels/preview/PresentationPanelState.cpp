/*
 * Keeps the position within a fixed list of distinct cards and signals each step that really moves
 * it.
 */
#include "viewmodels/preview/PresentationPanelState.h"

#include <QSet>

namespace quorvane {

PresentationPanelState::PresentationPanelState(const QList<QUuid>& cardIDs, std::optional<QUuid> initialCardID,
                                               QObject* parent)
    : QObject(parent)
{
    QSet<QUuid> seen;
    for (const QUuid& id : cardIDs) {
        if (!seen.contains(id)) {
            seen.insert(id);
            m_cardIDs.append(id);
        }
    }
    // indexOf gives -1 for an id that is not in the list, which max turns into the first position.
    if (initialCardID)
        m_currentIndex = std::max(0, int(m_cardIDs.indexOf(*initialCardID)));
}

std::optional<QUuid> PresentationPanelState::currentCardID() const
{
    // An empty list still has index 0, so this bounds test is what yields no card there.
    if (m_currentIndex < 0 || m_currentIndex >= m_cardIDs.size())
        return std::nullopt;
    return m_cardIDs.at(m_currentIndex);
}

QString PresentationPanelState::counterText() const
{
    // Without this case an empty list would read "1 / 0".
    if (m_cardIDs.isEmpty())
        return QStringLiteral("0 / 0");
    return QStringLiteral("%1 / %2").arg(m_currentIndex + 1).arg(m_cardIDs.size());
}

void PresentationPanelState::moveNext()
{
    if (!canMoveNext())
        return;
    // The index changes before the signal goes out, so a slot that reads the current card or
    // counter sees the new one.
    ++m_currentIndex;
    emit currentIndexChanged(m_currentIndex);
}

void PresentationPanelState::movePrevious()
{
    if (!canMovePrevious())
        return;
    --m_currentIndex;
    emit currentIndexChanged(m_currentIndex);
}

} // namespace quorvane
