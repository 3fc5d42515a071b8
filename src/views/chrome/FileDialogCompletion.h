#pragma once

class QFileDialog;

namespace quorvane {

// A file dialog's name field lists completions in a popup window of its own.
// Completing the accepted name can show that list again as the dialog
// closes: it then outlives the dialog a moment, holding the keyboard, and
// the next key meant for the window the keys went back to is lost.
void closeCompletionList(QFileDialog& dialog);

// The same, each time `dialog` finishes: for dialogs shown with open().
void closeCompletionListWhenFinished(QFileDialog& dialog);

} // namespace quorvane
