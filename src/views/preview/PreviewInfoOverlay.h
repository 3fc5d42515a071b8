#pragma once

#include "media/async/WorkerDelivery.h"
#include "media/preview/ExifSummary.h"
#include "viewmodels/sidebar/SidebarFacets.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QBoxLayout;
class QVBoxLayout;

namespace quorvane {

class QorCard;
class QuorvaneViewModel;
class NotificationCenter;

// The dark card of facts in a preview's top-right corner: the name and note
// editors, six rows of file metadata, the web address and, for photos, the
// camera data read on a worker. The editors edit drafts that are written into
// the card when editing ends and when the overlay goes.
class PreviewInfoOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int overlayWidth = 320;
    // Rows shown however little room the panel leaves.
    static constexpr int minimumRowsHeight = 48;
    // The note editor's height, and the least it is squeezed to in a short window.
    static constexpr int noteHeight = 72;
    static constexpr int minimumNoteHeight = 30;
    // Below this width a row's value goes under its title rather than beside it.
    static constexpr int sideBySideWidth = 262;

    struct MetadataRow {
        QString title;
        QString value;
        // The symbol drawn before the title.
        QString iconName;
    };

    PreviewInfoOverlay(std::shared_ptr<QorCard> card, QuorvaneViewModel* viewModel, NotificationCenter& notifications,
                       QWidget* parent = nullptr);
    ~PreviewInfoOverlay() override;

    // The six rows in display order.
    static std::vector<MetadataRow> metadataRows(const QorCard& card);
    // The stored extension, else the upper-cased kind name.
    static QString storedTypeString(const QorCard& card);
    // A break opportunity between every two characters, so that a long
    // address wraps inside the card.
    static QString softWrapped(const QString& text);

    // Starts reading the camera data; an earlier read still running is dropped.
    void reloadExif();
    // The most height the panel leaves the overlay; the rows scroll in what
    // is left of it below the editors.
    void setMaximumOverlayHeight(int height);
    int maximumOverlayHeight() const { return m_maximumHeight; }
    // The width the panel leaves: the overlay keeps its own width up to
    // that and narrows, laying its rows out again, in a narrower window.
    void setAvailableWidth(int width);
    QScrollArea* rowsScrollArea() const { return m_rowsScroll; }
    const std::optional<ExifSummary>& exif() const { return m_exif; }

    // Drafts from the live card, and back into it (saving at once).
    void syncDrafts();
    // The name alone: a rename elsewhere keeps a note being written here.
    void syncNameDraft();
    void persistDrafts();
    // The card's name or note was written elsewhere: a draft the person has
    // not changed follows it, one being changed is kept.
    void cardFieldChanged(const QString& field);
    // The metadata rows from the card again (a new picture changes its size).
    void syncFacts();

    QLineEdit* nameEditor() const { return m_name; }
    QPlainTextEdit* noteEditor() const { return m_note; }
    bool hasTextFocus() const;

signals:
    // The name or note editor took or gave up the keyboard.
    void textInputActiveChanged(bool active);
    void exifLoaded();
    // Return in the name field: editing is over, the keyboard goes back.
    void editingReturned();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildRows();
    // Titles beside or above their values, as the width allows.
    void shapeRows();
    void fitHeight();
    void persistName();
    void persistNote();
    // Sorting, search and filters see the edit, and the board is saved now.
    void recordEdit(const std::optional<SidebarFilterFacetSnapshot>& facetsBefore);

    std::shared_ptr<QorCard> m_card;
    QuorvaneViewModel* m_viewModel;
    NotificationCenter& m_notifications;
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_note = nullptr;
    QLabel* m_notePlaceholder = nullptr;
    // What each editor was last loaded with or wrote: a draft equal to it
    // holds nothing of the person's own.
    QString m_nameBase;
    QString m_noteBase;
    QWidget* m_rows = nullptr;
    QScrollArea* m_rowsScroll = nullptr;
    int m_maximumHeight = QWIDGETSIZE_MAX;
    QVBoxLayout* m_rowsLayout = nullptr;
    // The metadata rows' title and value pairs, and the camera values.
    std::vector<std::pair<QBoxLayout*, QWidget*>> m_rowLines;
    QBoxLayout* m_exifValues = nullptr;
    std::optional<ExifSummary> m_exif;
    WorkerDelivery m_delivery{this};
};

} // namespace quorvane
