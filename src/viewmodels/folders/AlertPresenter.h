#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace quorvane {

// A modal question the board asks: what it says, its buttons in order, and
// optional check boxes and a one-line text field. Plain data, so the Qt
// message box and the scripted test presenter read the same description.
struct AlertDescription {
    enum class Style { informational, warning, critical };

    struct CheckBox {
        QString title;
        bool checked = false;
    };

    Style style = Style::warning;
    QString messageText;
    QString informativeText;
    QStringList buttons; // first is the default; at least one is shown ("OK")
    std::vector<CheckBox> checkBoxes;
    std::optional<QString> textField; // initial text of a one-line field
};

// How the alert is put on screen. Board alerts run through the modal runner:
// centred on the main window's screen, kept in front above floating panels
// while they run, and the application re-activated when another one is
// clicked. A few alerts run directly, without these.
struct AlertPlacement {
    bool centred = false;
    bool keepInFront = false;
};

// What the user answered.
struct AlertResponse {
    int buttonIndex = -1; // index into AlertDescription::buttons; -1 when dismissed
    std::vector<bool> checkBoxStates; // one per check box, in order
    QString text; // the text field's content, untrimmed

    bool isButton(int index) const { return buttonIndex == index; }
};

// Runs modal alerts. The application implements it with a Qt message box;
// tests install a scripted presenter with prepared answers.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;

    // Shows the alert and blocks until it is answered. onDisplay runs once the
    // alert is on screen (used to focus the text field).
    virtual AlertResponse runModal(const AlertDescription& alert, const AlertPlacement& placement,
                                   const std::function<void()>& onDisplay) = 0;
};

} // namespace quorvane
