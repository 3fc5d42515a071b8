#pragma once

#include "views/panels/FilterPanelLogic.h"
#include "views/panels/SidePanelTheme.h"

#include "views/panels/SidePanelFrame.h"

#include <QAbstractButton>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace quorvane {

class QuorvaneViewModel;

// The "Filter" side panel: seven sections with their summaries and, for
// the open one, an editor column. Typed text stays a draft until Return,
// leaving its group of fields, or switching and closing the section.
class FilterPanel final : public QWidget {
    Q_OBJECT

public:
    FilterPanel(QuorvaneViewModel& viewModel, std::function<void(bool)> reportHover = {}, QWidget* parent = nullptr);
    ~FilterPanel() override;

    void setDarkTheme(bool dark);
    std::optional<FilterPanelSection> selectedSection() const { return m_selectedSection; }
    void selectSection(std::optional<FilterPanelSection> section);
    const FilterDrafts& drafts() const { return m_drafts; }
    QLineEdit* field(FilterDraftField field) const { return m_fields.value(int(field)); }
    void clearAll();
    void resetOpenSection();

private:
    void focusMoved(QWidget* now);
    void refresh();
    void rebuildDetail();
    QWidget* detailContent(FilterPanelSection section);
    // The open section's checkboxes as they would be listed now (none for the other sections).
    std::vector<FilterChecklistItem> checklistItems() const;
    bool detailOutdated() const;
    QLineEdit* draftField(FilterDraftField field, const QString& placeholder);

    QuorvaneViewModel& m_viewModel;
    std::function<void(bool)> m_reportHover;
    SidePanelTheme m_theme;
    FilterDrafts m_drafts;
    std::optional<FilterPanelSection> m_selectedSection;
    std::optional<FilterDraftField> m_focusedField;
    QHBoxLayout* m_columns = nullptr;
    SidePanelFrame* m_main = nullptr;
    QPointer<SidePanelFrame> m_detail;
    QAbstractButton* m_clearAll = nullptr;
    QPointer<QAbstractButton> m_reset;
    QHash<int, QAbstractButton*> m_summaryButtons;
    QHash<int, QPointer<QLineEdit>> m_fields;
    SidebarFilterFacets m_shownFacets;
    std::vector<FilterChecklistItem> m_shownItems;
};

} // namespace quorvane
