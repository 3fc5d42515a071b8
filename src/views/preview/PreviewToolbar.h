#pragma once

#include "media/color/PaletteColorValueFormatter.h"
#include "models/CardType.h"

#include <QAbstractButton>
#include <QHash>
#include <QWidget>

#include <optional>

class QComboBox;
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
        paletteFormat,
        divider,
    };

    // The controls for a card, in order.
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
    // A palette card's choice of how its badges write colours; null for
    // other cards.
    QComboBox* paletteFormatPicker() const { return m_formatPicker; }
    // Shows the window's format without reporting it back.
    void setPaletteFormat(PaletteColorValueFormat format);

    // Narrower buttons and gaps, for a window too narrow for the full bar.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    // The bar's width in the full and in the compact layout.
    int wideWidth() const { return widthFor(false); }
    int compactWidth() const { return widthFor(true); }

    // Save's place is kept empty after Save went away under the pointer,
    // until the pointer leaves the bar.
    bool holdsSavePlace() const { return m_holdSavePlace; }

signals:
    void triggered(quorvane::PreviewToolbar::Item item);
    void paletteFormatChosen(quorvane::PaletteColorValueFormat format);
    // The bar changed its width by itself (a held place let go): the
    // window centres it again.
    void reflowed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild(bool hasAnnotations);
    int widthFor(bool compact) const;
    void applyMetrics();
    void releaseSavePlace();

    CardType m_type;
    bool m_stored;
    bool m_hasAnnotations = false;
    bool m_holdSavePlace = false;
    QWidget* m_savePlace = nullptr;
    bool m_built = false;
    bool m_compact = false;
    QHash<int, QAbstractButton*> m_buttons;
    QComboBox* m_formatPicker = nullptr;
    PaletteColorValueFormat m_paletteFormat = PaletteColorValueFormat::hex;
};

} // namespace quorvane
