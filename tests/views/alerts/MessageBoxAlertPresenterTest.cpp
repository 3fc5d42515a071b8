/*
 * Drives the modal alert as a user would and checks the response it returns. Since runModal blocks
 * until the alert is answered, each test first queues its action with whenShown, which finds the
 * visible dialog from inside the modal loop and clicks or types there. Buttons are reached through
 * object names numbered like the button list, and the same number comes back as buttonIndex. The
 * last test measures the window instead of the answer.
 */
#include "views/alerts/MessageBoxAlertPresenter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// Acts on the alert once it is on screen, from inside its modal loop.
void whenShown(const std::function<void(QDialog*)>& act)
{
    // A zero timer fires once an event loop runs, here the one inside runModal. It must therefore
    // be queued before runModal; placed after it, the action would wait for an alert that nobody
    // answers.
    QTimer::singleShot(0, [act] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // Other top-level widgets may exist in the application, so the dialog is picked by
            // object name and must be visible.
            if (auto* dialog = qobject_cast<QDialog*>(widget);
                dialog && dialog->objectName() == QLatin1String("boardAlert") && dialog->isVisible()) {
                act(dialog);
                // The action usually ends the alert, so the search stops here and does not reach
                // the failure below.
                return;
            }
        }
        ADD_FAILURE() << "no alert on screen";
    });
}

AlertDescription deleteFolderAlert()
{
    AlertDescription alert;
    alert.messageText = QStringLiteral("Delete \"Moodboards\"?");
    alert.informativeText = QStringLiteral("It holds 3 cards.");
    // The order sets the answers: Delete is button 0 and Cancel is button 1.
    alert.buttons = {QStringLiteral("Delete"), QStringLiteral("Cancel")};
    alert.checkBoxes = {{QStringLiteral("Also delete the cards"), false}};
    return alert;
}

} // namespace

TEST(MessageBoxAlertPresenter, ReportsTheClickedButtonAndCheckBoxes)
{
    MessageBoxAlertPresenter presenter;
    whenShown([](QDialog* dialog) {
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("messageText"))->text(),
                  QStringLiteral("Delete \"Moodboards\"?"));
        // The box starts unchecked in the description, so a true state in the response proves that
        // it was read from the dialog. It is reported although the button clicked next is Cancel.
        dialog->findChild<QCheckBox*>()->setChecked(true);
        dialog->findChild<QPushButton*>(QStringLiteral("alertButton1"))->click();
    });
    const AlertResponse response = presenter.runModal(deleteFolderAlert(), {}, {});
    EXPECT_EQ(response.buttonIndex, 1);
    ASSERT_EQ(response.checkBoxStates.size(), 1u);
    EXPECT_TRUE(response.checkBoxStates[0]);
}

TEST(MessageBoxAlertPresenter, ReturnAnswersTheFirstButtonAndEscapeDismisses)
{
    MessageBoxAlertPresenter presenter;
    // The key goes to the dialog itself and not to a button, so this tests the default button of
    // the whole alert.
    whenShown([](QDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Return); });
    EXPECT_EQ(presenter.runModal(deleteFolderAlert(), {}, {}).buttonIndex, 0);

    whenShown([](QDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    // Escape gives -1 and not the index of Cancel, which would be 1. Callers can tell a dismissal
    // from a click.
    EXPECT_EQ(presenter.runModal(deleteFolderAlert(), {}, {}).buttonIndex, -1);
}

TEST(MessageBoxAlertPresenter, GivesTheTextFieldUntrimmedAndRunsOnDisplay)
{
    AlertDescription alert;
    alert.messageText = QStringLiteral("Rename Folder");
    alert.buttons = {QStringLiteral("Rename"), QStringLiteral("Cancel")};
    alert.textField = QStringLiteral("Old");

    bool displayed = false;
    MessageBoxAlertPresenter presenter;
    whenShown([](QDialog* dialog) {
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("textField"));
        EXPECT_EQ(field->text(), QStringLiteral("Old"));
        EXPECT_GE(field->width(), 260);
        // The spaces around the name must come back unchanged, which leaves any trimming to the
        // caller.
        field->setText(QStringLiteral("  New name "));
        dialog->findChild<QPushButton*>(QStringLiteral("alertButton0"))->click();
    });
    const AlertResponse response = presenter.runModal(alert, {true, true}, [&] { displayed = true; });
    EXPECT_TRUE(displayed);
    EXPECT_EQ(response.buttonIndex, 0);
    EXPECT_EQ(response.text, QStringLiteral("  New name "));
}

TEST(MessageBoxAlertPresenter, AnAlertIsNotResizableAndEndsAtItsButtons)
{
    AlertDescription rename;
    rename.style = AlertDescription::Style::informational;
    rename.messageText = QStringLiteral("Rename Folder");
    rename.informativeText = QStringLiteral("Enter a new name for \"Moodboards\".");
    rename.buttons = {QStringLiteral("Save"), QStringLiteral("Cancel")};
    rename.textField = QStringLiteral("Moodboards");
    const AlertDescription asked = deleteFolderAlert();

    // One alert has a text field and the other a check box, so the height is checked with both
    // kinds of extra content.
    for (const AlertDescription& alert : {rename, asked}) {
        MessageBoxAlertPresenter presenter;
        whenShown([&alert](QDialog* dialog) {
            // Lets pending layout and resize events finish, because the geometry read next would
            // otherwise be out of date.
            QApplication::processEvents();
            auto* button = dialog->findChild<QPushButton*>(QStringLiteral("alertButton0"));
            // QRect::bottom() is the last row inside the rectangle, hence the extra 1. In a dialog
            // 200 high, a button at 150 with height 30 has its bottom at 179, which leaves 200 -
            // 179 - 1 = 20. The sum needs the button's geometry to be in dialog coordinates.
            const int below = dialog->height() - button->geometry().bottom() - 1;
            const int margin = dialog->layout()->contentsMargins().bottom();
            EXPECT_LE(below, margin + 2) << alert.messageText.toStdString() << ": " << below << " px under the buttons";
            // A window the window manager may resize gets its grip strip under the buttons.
            EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << alert.messageText.toStdString();
            EXPECT_EQ(dialog->size(), dialog->minimumSize());
            // Ends the modal loop; without it runModal would not return and the second alert would
            // never be shown.
            button->click();
        });
        presenter.runModal(alert, {true, true}, {});
    }
}
