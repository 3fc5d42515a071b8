#pragma once

#include "platform/system/PermissionsStatusService.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace quorvane {

// What the application may do on this desktop, in plain words: screen
// capture (granted on X11; through the desktop's portal under XWayland, or
// unavailable with the reason) and the folders it writes on its own (a
// failing folder can be opened to fix it). Refreshes when shown.
class PermissionStatusView final : public QWidget {
    Q_OBJECT

public:
    explicit PermissionStatusView(PermissionsStatusService& service, QWidget* parent = nullptr);

    // The words shown for a state.
    static QString stateText(PermissionsStatusService::State state);
    QString screenText() const;
    QString foldersText() const;
    bool isOpenFolderShown() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void sync();

    PermissionsStatusService& m_service;
    QLabel* m_screenState = nullptr;
    QLabel* m_screenDetail = nullptr;
    QLabel* m_foldersState = nullptr;
    QLabel* m_foldersDetail = nullptr;
    QPushButton* m_openFolder = nullptr;
};

} // namespace quorvane
