#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QButtonGroup;
class QLabel;
class QSlider;
class QVBoxLayout;

namespace quorvane {

// A value a control shows and writes, usually one setting.
template <typename T>
struct SettingsBinding {
    std::function<T()> get;
    std::function<void(T)> set;
};

// The read-out of steppers and sliders: the value truncated toward zero,
// then the unit. Values no whole number can hold (NaN, infinities, beyond
// 64 bits) read "-" followed by the unit.
QString settingsValueText(double value, const QString& unit);

QFont settingsFont(int pixelSize, QFont::Weight weight = QFont::Normal);

// Controls re-read their bindings on refresh(); a tab calls it after any
// write that may change what another control shows.
class SettingsControl : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void refresh() = 0;
};

// A titled card of rows.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSection(const QString& title, QWidget* parent = nullptr);
    void addRow(QWidget* row);
    // Re-reads every control in the card.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_card = nullptr;
    QVBoxLayout* m_rows = nullptr;
};

// Title and description on the left, the control in a fixed column on the right.
class SettingsRow : public QWidget {
    Q_OBJECT
public:
    SettingsRow(const QString& title, const QString& description, QWidget* control,
                double controlWidth, QWidget* parent = nullptr);
    QLabel* descriptionLabel() const { return m_description; }

private:
    QLabel* m_description = nullptr;
};

// A pop-up button drawn in the control colours, with an opaque menu.
class SettingsPopUp : public QComboBox {
    Q_OBJECT
public:
    explicit SettingsPopUp(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

// A switch, drawn at 0.8 of its size.
class SettingsSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class SettingsToggle : public SettingsControl {
    Q_OBJECT
public:
    SettingsToggle(SettingsBinding<bool> isOn, double width, QWidget* parent = nullptr);
    void refresh() override;
    SettingsSwitch* switchButton() const { return m_switch; }

private:
    SettingsBinding<bool> m_isOn;
    SettingsSwitch* m_switch = nullptr;
};

class SettingsPicker : public SettingsControl {
    Q_OBJECT
public:
    SettingsPicker(SettingsBinding<QString> selection, QStringList options, double width,
                   bool isSegmented, QWidget* parent = nullptr);
    void refresh() override;
    bool isSegmented() const { return m_segments != nullptr; }
    // Picks the option as a click would.
    void choose(const QString& option);
    QString shownSelection() const;

private:
    SettingsBinding<QString> m_selection;
    QStringList m_options;
    QButtonGroup* m_segments = nullptr;
    QComboBox* m_combo = nullptr;
};

// A round-cornered button drawn in the control colours.
class SettingsFaceButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { minus, plus, text };
    SettingsFaceButton(Kind kind, const QString& text, QWidget* parent = nullptr);
    void setDestructive(bool destructive);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
    bool m_destructive = false;
};

class SettingsStepper : public SettingsControl {
    Q_OBJECT
public:
    SettingsStepper(SettingsBinding<double> value, double lower, double upper, QString unit,
                    double width, QWidget* parent = nullptr);
    void refresh() override;
    void stepDown();
    void stepUp();
    SettingsFaceButton* minusButton() const { return m_minus; }
    SettingsFaceButton* plusButton() const { return m_plus; }
    QString shownText() const;

private:
    SettingsBinding<double> m_value;
    double m_lower;
    double m_upper;
    QString m_unit;
    SettingsFaceButton* m_minus = nullptr;
    SettingsFaceButton* m_plus = nullptr;
    QLabel* m_text = nullptr;
};

class SettingsSlider : public SettingsControl {
    Q_OBJECT
public:
    SettingsSlider(SettingsBinding<double> value, double lower, double upper, QString label,
                   double width, QWidget* parent = nullptr);
    void refresh() override;
    QSlider* slider() const { return m_slider; }
    QString shownText() const;

private:
    SettingsBinding<double> m_value;
    double m_lower;
    double m_upper;
    QString m_label;
    QSlider* m_slider = nullptr;
    QLabel* m_text = nullptr;
};

class SettingsInfoButton : public SettingsControl {
    Q_OBJECT
public:
    SettingsInfoButton(const QString& title, bool isDestructive, std::function<void()> action,
                       double width, QWidget* parent = nullptr);
    void refresh() override {}
    SettingsFaceButton* button() const { return m_button; }

private:
    SettingsFaceButton* m_button = nullptr;
};

} // namespace quorvane
