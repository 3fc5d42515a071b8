/*
 * Builds a dialog from an alert's description, runs it until the user answers, and turns the
 * widgets' final state into an AlertResponse. The dialog lives on the stack of runModal and owns
 * its widgets, so the response has to be read after exec() returns and before the function ends. A
 * button click records its index and accepts the dialog; the check boxes and the text field are
 * read however it was closed.
 */
#include "views/alerts/MessageBoxAlertPresenter.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

namespace quorvane {
namespace {

QStyle::StandardPixmap iconFor(AlertDescription::Style style)
{
    switch (style) {
    case AlertDescription::Style::informational:
        return QStyle::SP_MessageBoxInformation;
    case AlertDescription::Style::critical:
        return QStyle::SP_MessageBoxCritical;
    case AlertDescription::Style::warning:
        // Warning shares the return after the switch, which also gives a value outside the
        // enumeration an icon.
        break;
    }
    return QStyle::SP_MessageBoxWarning;
}

} // namespace

MessageBoxAlertPresenter::MessageBoxAlertPresenter(std::function<QWidget*()> parentProvider)
    : m_parentProvider(std::move(parentProvider))
{
}

AlertResponse MessageBoxAlertPresenter::runModal(const AlertDescription& alert, const AlertPlacement& placement,
                                                 const std::function<void()>& onDisplay)
{
    // With no provider, or one that returns nullptr, the dialog has no parent and centring uses
    // the primary screen.
    QWidget* parent = m_parentProvider ? m_parentProvider() : nullptr;
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("boardAlert"));
    dialog.setWindowTitle(QApplication::applicationName());
    dialog.setModal(true);
    if (placement.keepInFront)
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);

    auto* root = new QHBoxLayout(&dialog);
    // An alert keeps the size of what it says: not resizable, so the window
    // manager adds no grip strip under the buttons.
    root->setSizeConstraint(QLayout::SetFixedSize);
    auto* icon = new QLabel(&dialog);
    const int iconSize = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dialog);
    icon->setPixmap(dialog.style()->standardIcon(iconFor(alert.style), nullptr, &dialog).pixmap(iconSize));
    icon->setAlignment(Qt::AlignTop);
    root->addWidget(icon);

    auto* column = new QVBoxLayout;
    root->addLayout(column, 1);

    auto* message = new QLabel(alert.messageText, &dialog);
    message->setObjectName(QStringLiteral("messageText"));
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    message->setWordWrap(true);
    // Plain text shows markup characters in a card or folder name as typed, where QLabel would
    // otherwise guess at rich text.
    message->setTextFormat(Qt::PlainText);
    column->addWidget(message);

    if (!alert.informativeText.isEmpty()) {
        auto* informative = new QLabel(alert.informativeText, &dialog);
        informative->setObjectName(QStringLiteral("informativeText"));
        informative->setWordWrap(true);
        informative->setTextFormat(Qt::PlainText);
        column->addWidget(informative);
    }

    // Kept in the order of alert.checkBoxes, so that each state in the response matches its box by
    // position.
    std::vector<QCheckBox*> checkBoxes;
    for (const auto& box : alert.checkBoxes) {
        auto* check = new QCheckBox(box.title, &dialog);
        check->setChecked(box.checked);
        column->addWidget(check);
        checkBoxes.push_back(check);
    }

    QLineEdit* field = nullptr;
    if (alert.textField) {
        field = new QLineEdit(*alert.textField, &dialog);
        field->setObjectName(QStringLiteral("textField"));
        // Room for a whole card or folder name, not just the first word.
        field->setMinimumWidth(260);
        column->addWidget(field);
    }

    // The first button is the default and stands rightmost, the others to its left.
    const QStringList titles = alert.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : alert.buttons;
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    // Stays -1 when the dialog is closed without a button, as with Escape, and reaches the caller
    // as that index.
    int answered = -1;
    // Widgets are laid out left to right after the stretch, so the titles are added backwards:
    // with three, the order is 2, 1, 0 and button 0 ends up rightmost. The index stays that of the
    // title, not of the place on screen.
    for (int i = int(titles.size()) - 1; i >= 0; --i) {
        auto* button = new QPushButton(titles.at(i), &dialog);
        button->setObjectName(QStringLiteral("alertButton%1").arg(i));
        // Turning autoDefault off for the others keeps Enter on button 0 even when Tab has moved
        // the focus to another button.
        button->setAutoDefault(i == 0);
        button->setDefault(i == 0);
        // The index is captured by value because it changes with the loop; answered can be
        // captured by reference because exec() finishes within this function.
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &answered, i] {
            answered = i;
            dialog.accept();
        });
        buttonRow->addWidget(button);
    }
    column->addLayout(buttonRow);

    // The layout must settle the size first, or the centre below would be worked out from a stale
    // frame.
    dialog.adjustSize();
    if (placement.centred) {
        QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            QRect frame = dialog.frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            dialog.move(frame.topLeft());
        }
    }

    if (field) {
        // The shortcut is left out here, so Ctrl+C stays with the field and copies its selected
        // text.
        field->setFocus();
    } else {
        // As with the system's message boxes: Ctrl+C copies what the alert says.
        auto* copy = new QShortcut(QKeySequence::Copy, &dialog);
        QObject::connect(copy, &QShortcut::activated, &dialog, [alert] {
            QString text = alert.messageText;
            if (!alert.informativeText.isEmpty())
                text += QStringLiteral("\n\n") + alert.informativeText;
            QGuiApplication::clipboard()->setText(text + QLatin1Char('\n'));
        });
    }
    if (onDisplay)
        QMetaObject::invokeMethod(&dialog, onDisplay, Qt::QueuedConnection);

    dialog.exec();

    AlertResponse response;
    response.buttonIndex = answered;
    for (QCheckBox* check : checkBoxes)
        response.checkBoxStates.push_back(check->isChecked());
    // Without a field the response's text is left as it was constructed.
    if (field)
        response.text = field->text();
    return response;
}

} // namespace quorvane
