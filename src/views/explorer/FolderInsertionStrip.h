#pragma once

#include "views/explorer/FolderTreeDisplay.h"

#include <QPointer>
#include <QWidget>

class QMimeData;

namespace quorvane {

class QuorvaneViewModel;

// Carries out a folder dropped on a strip at `x`: the in-app drag state
// first, else the folder payload of a drag from this process. False when
// nothing was taken (no target, the folder beside itself, no payload).
bool performFolderStripDrop(QuorvaneViewModel& viewModel, const FolderInsertionTargets& sortedTargets, double x,
                            const QMimeData* mime, bool fromThisProcess);

// The 4 px strip between two explorer rows. While a folder is dragged it
// takes the drop and shows which place the pointer's indentation selects.
class FolderInsertionStrip final : public QWidget {
    Q_OBJECT

public:
    static constexpr int stripHeight = 4;

    FolderInsertionStrip(QuorvaneViewModel& viewModel, FolderInsertionTargets targets, QWidget* parent = nullptr);

    const FolderInsertionTargets& sortedTargets() const { return m_sortedTargets; }
    bool isTargeted() const { return m_isTargeted; }
    std::optional<QString> activeTargetID() const { return m_activeTargetID; }
    void setDarkTheme(bool dark);

    QSize sizeHint() const override { return {200, stripHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void followDragState();
    void resetFeedback();
    void target(double x);

    QuorvaneViewModel& m_viewModel;
    FolderInsertionTargets m_sortedTargets;
    bool m_isTargeted = false;
    std::optional<QString> m_activeTargetID;
    bool m_dark = false;
};

} // namespace quorvane
