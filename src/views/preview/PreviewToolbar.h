#pragma once

#include "models/CardType.h"

#include <QAbstractButton>
#include <QHash>
#include <QWidget>

#include <optional>
#include <vector>

namespace quorvane {

// The card actions at the bottom of a preview window.
class PreviewToolbar : public QWidget {
    Q_OBJECT
public:
    enum class Item {
        flipHorizontal,
        flipVertical,
        grayscale,
        pixelPerfect,
        annotate,
        backgroundColor,
        extractPalette,
        ghostMode,
        copy,
        saveAs,
        resetView,
        deleteCard,
        save,
        editText,
        divider,
    };

    // The controls for a card, in order. The palette format picker lives in
    // the extraction tray.
    static std::vector<Item> items(CardType type, bool stored, bool hasAnnotations);
    // Locked (disabled and faded) while annotating.
    static bool isLockedWhileAnnotating(Item item);
    // The icon buttons hide the main window's floating toolbar before their
    // action; the palette button leaves it, as do the background colour
    // and Save buttons, which are not icon buttons.
    static bool dismissesToolbarOnClick(Item item);
    static QString tooltip(Item item, bool stored);

    PreviewToolbar(CardType type, bool stored, QWidget* parent = nullptr);

    // Rebuilds for a changed document and mirrors the toggles' states.
    // `editingText`: a text card's text is being edited (its button then
    // saves and ends the editing).
    void sync(bool annotating, bool hasAnnotations, bool grayscale, bool pixelPerfect, bool showingPalette,
              const std::optional<QString>& backgroundHex = std::nullopt, bool editingText = false,
              bool ghostMode = false);
    QAbstractButton* button(Item item) const { return m_buttons.value(int(item)); }

signals:
    void triggered(quorvane::PreviewToolbar::Item item);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild(bool hasAnnotations);

    CardType m_type;
    bool m_stored;
    bool m_hasAnnotations = false;
    bool m_built = false;
    QHash<int, QAbstractButton*> m_buttons;
};

} // namespace quorvane
