#pragma once

#include "views/chrome/SpringTransition.h"

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

class QGraphicsOpacityEffect;

namespace quorvane {

class Clock;
class Scheduler;

// The colours pulled out of an image, floating above the preview's toolbar:
// a swatch with its hex text per colour (a click copies it) and a button that
// saves them all as a palette card. It comes up from the toolbar and goes
// back down on a spring, fading as it travels.
class ExtractedPaletteTray : public QWidget {
    Q_OBJECT
public:
    static constexpr double springResponse = 0.28;
    static constexpr double springDampingFraction = 0.82;
    // Between its resting place and the toolbar's top edge.
    static constexpr int gapAboveToolbar = 12;

    // `scheduler` and `clock`: nullptr takes the shared ones.
    explicit ExtractedPaletteTray(Scheduler* scheduler = nullptr, Clock* clock = nullptr, QWidget* parent = nullptr);

    // An empty list leaves the swatches in place until the tray has gone.
    void setHexes(const QStringList& hexes);
    const QStringList& hexes() const { return m_hexes; }
    QList<QAbstractButton*> colorButtons() const { return m_buttons; }
    QAbstractButton* saveButton() const { return m_save; }

    // Springs in or out; a leaving tray takes no clicks.
    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    // 0 gone, 1 in place; a little past either end while it settles.
    double presence() const { return m_presence.value(); }
    // Shown, or still on its way out.
    bool isPresent() const { return m_shown || m_presence.value() > 0; }
    // Where it rests, top-left in the parent; coming and going it sits lower
    // by the rest of its way, down to the toolbar's edge.
    void placeAt(QPoint restTopLeft);
    QPoint restPosition() const { return m_rest; }

signals:
    void copyRequested(const QString& hex);
    void saveRequested();
    // The presence moved: the host places and shows or hides the tray.
    void presenceChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildButtons(const QStringList& hexes);
    void applyPresence();

    QStringList m_hexes;
    QList<QAbstractButton*> m_buttons;
    QAbstractButton* m_save = nullptr;
    QWidget* m_divider = nullptr;
    bool m_shown = false;
    QPoint m_rest;
    QGraphicsOpacityEffect* m_fade = nullptr;
    SpringTransition m_presence;
};

} // namespace quorvane
