#pragma once

#include "views/panels/SidePanelTheme.h"

#include <QString>
#include <QWidget>

class QLineEdit;
class QAbstractButton;

namespace quorvane {

// What the search panel edits: the window owner's draft and applied search
// texts. The owner posts the change notification when the applied text changes.
class SidebarSearchHost {
public:
    virtual ~SidebarSearchHost() = default;
    virtual QString sidebarSearchDraftQuery() const = 0;
    virtual void setSidebarSearchDraftQuery(const QString& text) = 0;
    virtual QString appliedSidebarSearchQuery() const = 0;
    virtual void setAppliedSidebarSearchQuery(const QString& text) = 0;
    // The applied text becomes the draft.
    virtual void applySidebarSearchDraft() = 0;
    // Commits the draft when asked and hides the panel.
    virtual void dismissSidebarSearchPanel(bool commitDraft) = 0;
};

// The floating search panel's content: one large field whose text is
// applied on Return, Esc, closing or leaving the field, and a clear button.
class SidebarSearchPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelWidth = 760;
    static constexpr int cornerRadius = 22;

    explicit SidebarSearchPanel(SidebarSearchHost& host, QWidget* parent = nullptr);

    void setDarkTheme(bool dark);
    // Takes the keyboard focus one turn of the event loop later (a new
    // presentation, or after clearing).
    void focusSearchField();
    void clear();
    void commitAndClose();

    QLineEdit* field() const { return m_field; }
    bool isClearButtonShown() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateClearButton();
    void applyColors();

    SidebarSearchHost& m_host;
    SidePanelTheme m_theme;
    QLineEdit* m_field = nullptr;
    QAbstractButton* m_clear = nullptr;
    QWidget* m_fieldRow = nullptr;
    QWidget* m_escapeCap = nullptr;
};

} // namespace quorvane
