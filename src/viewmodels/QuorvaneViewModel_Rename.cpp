/*
 * Renames a card, either straight away or after asking for the name in a prompt, then refreshes
 * the lists, schedules a save and announces the change.
 */
#include "viewmodels/QuorvaneViewModel.h"

#include "models/QorCard.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/time/Clock.h"
#include "viewmodels/folders/ModalAlertRunner.h"

#include <QVariant>

namespace quorvane {

void QuorvaneViewModel::presentRenameCardDialog(const QUuid& cardID)
{
    const CardPtr card = currentCard(cardID);
    if (!card)
        return;
    const QString resolved = card->resolvedName();
    const auto entered = alerts().presentRenamePrompt(
        QStringLiteral("Rename Card"), QStringLiteral("Enter a new name for \"%1\".").arg(resolved), resolved);
    if (!entered)
        return;
    // The card may have left the board while the prompt was open.
    if (const CardPtr still = currentCard(cardID); still && still->modelContext() == m_modelContext
        && !still->isDeleted())
        renameCard(still, *entered);
}

void QuorvaneViewModel::renameCard(const CardPtr& card, const QString& name)
{
    if (!card)
        return;
    const QString trimmed = name.trimmed();
    // "  Plan " becomes "Plan", while a name of spaces alone falls back to the card's default
    // name.
    const QString newName = trimmed.isEmpty() ? card->defaultName() : trimmed;
    if (card->name() == newName)
        return;
    card->setName(newName);
    // The stamp is what makes a rename count as an edit: cardChangesPending() ignores a change to
    // the name alone.
    card->setUpdatedAt(m_clock.now());
    rebuildVisibleCardCaches();
    saveChanges();
    m_notifications.postObject(NotificationNames::cardNameDidChange, QVariant::fromValue(card->id()));
}

} // namespace quorvane
