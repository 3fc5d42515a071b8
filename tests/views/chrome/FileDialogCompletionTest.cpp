/*
 * Checks that the completion list of a Qt file dialog goes away with its dialog, either through a
 * call made after the dialog is done or through a hook installed beforehand. The helper types into
 * the name field until the list is visible; a test then finishes the dialog and checks both the
 * list and the application's active popup.
 */
#include "views/chrome/FileDialogCompletion.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// A dialog over a folder of two boards, with its name field's completion
// list up for "f".
struct CompletingDialog {
    // Declared before the dialog, so the directory is removed only after the dialog is gone.
    QTemporaryDir folder;
    QFileDialog dialog;
    QAbstractItemView* list = nullptr;

    CompletingDialog()
    {
        for (const char* name : {"first.qor", "fish.qor"}) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            file.open(QIODevice::WriteOnly);
        }
        // A native dialog has no Qt name field to find, nor a completer on it.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setDirectory(folder.path());
        dialog.show();
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QCompleter* completer = edit ? edit->completer() : nullptr;
        // The list stays null then, and the tests' own assertions report it.
        if (!completer)
            return;
        // The folder's rows come from a worker: typed again until they are there.
        (void)QTest::qWaitFor([&] {
            edit->clear();
            QTest::keyClicks(edit, QStringLiteral("f"));
            return completer->popup()->isVisible();
        }, 10000);
        // Set even when the wait ran out, so the tests check visibility too.
        list = completer->popup();
    }
};

} // namespace

TEST(FileDialogCompletionTest, TheCompletionListClosesWithTheDialogItCameFrom)
{
    CompletingDialog up;
    ASSERT_TRUE(up.list && up.list->isVisible()) << "the completion list came up";
    // QFileDialog makes done() protected; through the base it can be called and still reaches the
    // override.
    static_cast<QDialog&>(up.dialog).done(QDialog::Accepted);
    // Qt leaves it up, holding the keyboard: the fault being mended.
    ASSERT_TRUE(up.list->isVisible());
    closeCompletionList(up.dialog);
    EXPECT_FALSE(up.list->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST(FileDialogCompletionTest, ADialogShownWithOpenClosesItsCompletionListAsItFinishes)
{
    for (const int answer : {int(QDialog::Accepted), int(QDialog::Rejected)}) {
        CompletingDialog up;
        // Has to come before done(), which announces the finish.
        closeCompletionListWhenFinished(up.dialog);
        ASSERT_TRUE(up.list && up.list->isVisible()) << "the completion list came up";
        static_cast<QDialog&>(up.dialog).done(answer);
        EXPECT_FALSE(up.list->isVisible()) << answer;
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << answer;
    }
}
