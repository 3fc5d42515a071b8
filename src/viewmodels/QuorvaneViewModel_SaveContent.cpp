/*
 * Writes one card's content to a file the user picks, working from a snapshot so that the card may
 * change or go away meanwhile.
 */
#include "viewmodels/QuorvaneViewModel.h"

#include "models/QorCard.h"
#include "platform/Log.h"
#include "viewmodels/export/CardExport.h"
#include "viewmodels/export/SaveFileChooser.h"
#include "viewmodels/folders/ModalAlertRunner.h"

#include <QPointer>

namespace quorvane {

void QuorvaneViewModel::saveCardContent(const CardPtr& card)
{
    if (!card || !m_saveFileChooser)
        return;
    // Taken now as well, so that a card removed while the dialog is open is
    // still saved as it was.
    CardExport::Snapshot asAsked = CardExport::snapshot(*card);
    SaveFileRequest request;
    request.proposedName = CardExport::fileName(asAsked);
    request.nameFilters = CardExport::saveNameFilters(asAsked.type);

    QPointer<QuorvaneViewModel> self(this);
    m_saveFileChooser->chooseSaveFile(
        request, [self, card, asAsked = std::move(asAsked)](std::optional<QString> chosen) {
            // The answer may come after the view model is gone, and a cancelled dialog gives no
            // path; either way nothing is written.
            if (!self || !chosen || chosen->isEmpty())
                return;
            // A card still in a store is read again, so edits made while the dialog was open are
            // saved; otherwise the earlier snapshot is used.
            const CardExport::Snapshot now =
                card->modelContext() && !card->isDeleted() ? CardExport::snapshot(*card) : asAsked;
            const auto written = CardExport::saveContent(now, *chosen);
            if (written.ok())
                return;
            logFailure(QStringLiteral("save card content"), written.errorString());
            AlertDescription alert;
            alert.style = AlertDescription::Style::critical;
            alert.messageText = QStringLiteral("Could Not Save Card");
            alert.informativeText = written.errorString();
            alert.buttons = {QStringLiteral("OK")};
            self->alerts().presentModalAlert(alert);
        });
}

} // namespace quorvane
