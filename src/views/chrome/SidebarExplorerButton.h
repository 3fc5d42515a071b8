#pragma once

#include "views/chrome/ChromeTypes.h"

#include <QAbstractButton>
#include <QColor>

namespace quorvane {

// The island's first button, showing where the sidebar looks: a labelled
// pill in a row, the folder's tinted symbol in a square in a column. The
// full title is its tooltip.
class SidebarExplorerButton : public QAbstractButton {
    Q_OBJECT
public:
    // Longer titles are cut to this many characters (grapheme clusters, so
    // an emoji or an accented letter is never split) and "..." added.
    static constexpr int titleLimit = 10;
    static QString shortTitle(const QString& title);

    explicit SidebarExplorerButton(QWidget* parent = nullptr);

    void setOrientation(ToolbarOrientation orientation);
    ToolbarOrientation orientation() const { return m_orientation; }
    // `folderColor`: the folder's own colour, which the pill shows too; invalid for none.
    void setExplorer(const QString& title, const QString& symbol, const QColor& tint,
                     const QColor& folderColor = QColor());
    QString title() const { return m_title; }
    QString symbol() const { return m_symbol; }
    QColor folderColor() const { return m_folderColor; }
    void setPanelOpen(bool open);
    bool isPanelOpen() const { return m_panelOpen; }
    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    static QFont titleFont();

    ToolbarOrientation m_orientation = ToolbarOrientation::horizontal;
    QString m_title;
    QString m_symbol = QStringLiteral("tray.full");
    QColor m_tint;
    QColor m_folderColor;
    bool m_panelOpen = false;
    bool m_hovered = false;
};

} // namespace quorvane
