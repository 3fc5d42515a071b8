#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace quorvane {

class Defaults;

// The "Data" tab: where the board files live, and the backup switch.
class DataSettingsTab : public QWidget {
    Q_OBJECT
public:
    // Shows a folder chooser starting at the given folder (empty: its own
    // default) and calls back with the chosen folder, or not at all.
    using FolderChooser = std::function<void(QWidget* parent, const QString& startFolder,
                                             std::function<void(const QString&)> chosen)>;

    DataSettingsTab(Defaults& defaults, double controlWidth, FolderChooser chooser = {},
                    QWidget* parent = nullptr);

    void changeDefaultFolder();
    QString shownFolder() const;
    static FolderChooser dialogChooser();

private:
    void refreshFolder();

    Defaults& m_defaults;
    FolderChooser m_chooser;
    QLabel* m_folderText = nullptr;
};

} // namespace quorvane
