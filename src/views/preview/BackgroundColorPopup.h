#pragma once

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace quorvane {

// The chip grid that gives a card its background colour, as a popup under
// the toolbar's button. A click reports the chip's colour, or none for the
// transparent chip, and closes the popup.
class BackgroundColorPopup : public QWidget {
    Q_OBJECT
public:
    // The sixteen colours offered; "__clear__" is the transparent chip.
    static QStringList colors();

    BackgroundColorPopup(const std::optional<QString>& selectedHex, QWidget* parent = nullptr);

    QList<QAbstractButton*> chips() const { return m_chips; }

signals:
    void colorChosen(const std::optional<QString>& hex);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The panel theme when it opened: light or dark like the bar it hangs from.
    bool m_dark;
    QList<QAbstractButton*> m_chips;
};

} // namespace quorvane
