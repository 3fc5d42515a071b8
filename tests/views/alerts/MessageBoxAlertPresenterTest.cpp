#include "views/alerts/MessageBoxAlertPresenter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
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
    QTimer::singleShot(0, [act] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QDialog*>(widget);
                dialog && dialog->objectName() == QLatin1String("boardAlert") && dialog->isVisible()) {
                act(dialog);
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
    whenShown([](QDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Return); });
    EXPECT_EQ(presenter.runModal(deleteFolderAlert(), {}, {}).buttonIndex, 0);

    whenShown([](QDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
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
        field->setText(QStringLiteral("  New name "));
        dialog->findChild<QPushButton*>(QStringLiteral("alertButton0"))->click();
    });
    const AlertResponse response = presenter.runModal(alert, {true, true}, [&] { displayed = true; });
    EXPECT_TRUE(displayed);
    EXPECT_EQ(response.buttonIndex, 0);
    EXPECT_EQ(response.text, QStringLiteral("  New name "));
}
