#pragma once

#include "viewmodels/explorer/FolderMoveRequest.h"
#include "views/panels/SidePanelTheme.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace quorvane {

class QuorvaneViewModel;

// The "Move to Folder" panel's content: the whole folder tree, depth first;
// one click files the request's cards and closes the panel.
class FolderMoveSheet final : public QWidget {
    Q_OBJECT

public:
    // `dismiss` closes the panel that hosts the sheet.
    FolderMoveSheet(QuorvaneViewModel& viewModel, FolderMoveRequest request, std::function<void()> dismiss,
                    QWidget* parent = nullptr);

    const FolderMoveRequest& request() const { return m_request; }
    void setDarkTheme(bool dark);

    // Files the cards into the folder (none: out of every folder), cards in
    // the trash stay there; then closes.
    void moveSelection(std::optional<qint64> folderID);
    // Closes without moving and ends the request.
    void close();

    // The folder rows as (number, depth), depth first; for the layout and tests.
    std::vector<std::pair<qint64, int>> folderOptions() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuildRows();
    QStringList rowSignature() const;

    QuorvaneViewModel& m_viewModel;
    FolderMoveRequest m_request;
    std::function<void()> m_dismiss;
    SidePanelTheme m_theme;
    QVBoxLayout* m_rows = nullptr;
    QStringList m_rowSignature;
};

} // namespace quorvane
