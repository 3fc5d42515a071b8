#pragma once

#include "platform/system/PermissionsStatusService.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

namespace quorvane {

class PermissionRow;

// The "Permissions" tab: the state of screen capture and of the folders the
// application writes to, refreshed when shown, when the application becomes
// active and on request. A folder that cannot be written leads to the Data
// tab, where another one is chosen.
class PermissionsSettingsTab : public QWidget {
    Q_OBJECT
public:
    PermissionsSettingsTab(PermissionsStatusService& service, double controlWidth,
                           std::function<void()> openDataTab, QWidget* parent = nullptr);

    using Kind = PermissionsStatusService::Kind;
    using State = PermissionsStatusService::State;
    static QString title(Kind kind);
    static QString subtitle(Kind kind);
    // Whether the row's main action does anything in the service's current state.
    bool isActionable(Kind kind) const;
    void runPrimaryAction(Kind kind);
    PermissionRow* row(Kind kind) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshRows();

    PermissionsStatusService& m_service;
    std::function<void()> m_openDataTab;
    PermissionRow* m_screenRow = nullptr;
    PermissionRow* m_filesRow = nullptr;
};

// One permission: symbol disc, title and subtitle, refresh and state badge.
class PermissionRow : public QWidget {
    Q_OBJECT
public:
    PermissionRow(PermissionsStatusService::Kind kind, double controlWidth, QWidget* parent = nullptr);
    void setState(PermissionsStatusService::State state, bool actionable, const QString& note);
    PermissionsStatusService::State state() const { return m_state; }
    QAbstractButton* refreshButton() const { return m_refresh; }

signals:
    void activated();
    void refreshRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    PermissionsStatusService::Kind m_kind;
    PermissionsStatusService::State m_state = PermissionsStatusService::State::notRequired;
    bool m_actionable = false;
    double m_controlWidth;
    QAbstractButton* m_refresh = nullptr;
    QLabel* m_subtitle = nullptr;
};

} // namespace quorvane
