#pragma once

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

namespace quorvane {

// The colours pulled out of an image, floating above the preview's toolbar:
// a swatch with its hex text per colour (a click copies it) and a button that
// saves them all as a palette card.
class ExtractedPaletteTray : public QWidget {
    Q_OBJECT
public:
    explicit ExtractedPaletteTray(QWidget* parent = nullptr);

    void setHexes(const QStringList& hexes);
    const QStringList& hexes() const { return m_hexes; }
    QList<QAbstractButton*> colorButtons() const { return m_buttons; }
    QAbstractButton* saveButton() const { return m_save; }

signals:
    void copyRequested(const QString& hex);
    void saveRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList m_hexes;
    QList<QAbstractButton*> m_buttons;
    QAbstractButton* m_save = nullptr;
    QWidget* m_divider = nullptr;
};

} // namespace quorvane
