/*
 * Hides the visible completion popups of a file dialog, at once or each time the dialog finishes.
 */
#include "views/chrome/FileDialogCompletion.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>

namespace quorvane {

void closeCompletionList(QFileDialog& dialog)
{
    for (QCompleter* completer : dialog.findChildren<QCompleter*>()) {
        if (completer->completionMode() != QCompleter::PopupCompletion)
            continue;
        if (QAbstractItemView* list = completer->popup(); list && list->isVisible())
            list->hide();
    }
}

void closeCompletionListWhenFinished(QFileDialog& dialog)
{
    // The dialog is also the connection's context, so the connection ends with it and the captured
    // reference is not used afterwards.
    QObject::connect(&dialog, &QDialog::finished, &dialog, [&dialog] { closeCompletionList(dialog); });
}

} // namespace quorvane
