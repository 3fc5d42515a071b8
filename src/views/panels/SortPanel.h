#pragma once

#include "models/SidebarVocabulary.h"
#include "views/panels/SidePanelTheme.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace quorvane {

class QuorvaneViewModel;
class SidePanelFrame;

// The panels' 44 x 24 on/off switch: a capsule track and a white knob.
class PanelSwitch final : public QAbstractButton {
    Q_OBJECT

public:
    explicit PanelSwitch(QWidget* parent = nullptr);
    void setDarkTheme(bool dark);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_dark = false;
};

// The "Sort" side panel: the sidebar's sort field and direction, and what
// the grid shows under each card. Every control writes a board setting.
class SortPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelWidth = 320;
    static constexpr int popoverWidth = 220;

    explicit SortPanel(QuorvaneViewModel& viewModel, std::function<void(bool)> reportHover = {},
                       QWidget* parent = nullptr);
    ~SortPanel() override;

    void setDarkTheme(bool dark);
    // Opens or closes the list of sort fields (not in the Recent view).
    void toggleSortFieldMenu();
    bool isSortFieldMenuPresented() const;
    QWidget* sortFieldPopover() const { return m_popover; }

    static QString cardInfoTitle(SidebarCardInfoField field);
    static QString cardInfoSymbol(SidebarCardInfoField field);

private:
    void refresh();
    void closePopover();

    QuorvaneViewModel& m_viewModel;
    SidePanelTheme m_theme;
    SidePanelFrame* m_frame = nullptr;
    QAbstractButton* m_fieldButton = nullptr;
    QAbstractButton* m_ascending = nullptr;
    QAbstractButton* m_descending = nullptr;
    PanelSwitch* m_showName = nullptr;
    PanelSwitch* m_showInfo = nullptr;
    QToolButton* m_infoMenu = nullptr;
    QPointer<QWidget> m_popover;
};

} // namespace quorvane
