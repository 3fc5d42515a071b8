/*
 * Shows the state of two permissions, screen recording and folder access, each as a short state
 * word with an explaining sentence. The service owns the facts: showing the view asks it to
 * refresh, and its statesChanged signal leads to sync(), which rewrites the labels and decides
 * whether the folder button appears. The view stores no state besides what its widgets display.
 */
#include "views/permissions/PermissionStatusView.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace quorvane {

using State = PermissionsStatusService::State;
using Kind = PermissionsStatusService::Kind;

// The service is kept by reference and must outlive the view. Each permission takes a row for
// title and state and a row for the detail across both columns.
PermissionStatusView::PermissionStatusView(PermissionsStatusService& service, QWidget* parent)
    : QWidget(parent), m_service(service)
{
    setObjectName(QStringLiteral("PermissionStatusView"));
    auto* grid = new QGridLayout(this);
    grid->setColumnStretch(1, 1);
    auto* screenTitle = new QLabel(QStringLiteral("Screen Recording"), this);
    auto* foldersTitle = new QLabel(QStringLiteral("Files and Folders"), this);
    QFont bold = font();
    bold.setBold(true);
    screenTitle->setFont(bold);
    foldersTitle->setFont(bold);
    m_screenState = new QLabel(this);
    m_screenDetail = new QLabel(this);
    m_foldersState = new QLabel(this);
    m_foldersDetail = new QLabel(this);
    for (QLabel* detail : {m_screenDetail, m_foldersDetail}) {
        detail->setWordWrap(true);
        // Using a palette role rather than a fixed colour lets the muted text follow palette
        // changes.
        detail->setForegroundRole(QPalette::PlaceholderText);
    }
    m_openFolder = new QPushButton(QStringLiteral("Open Folder"), this);
    connect(m_openFolder, &QPushButton::clicked, this, [this] { m_service.openFailingFolder(); });
    grid->addWidget(screenTitle, 0, 0);
    grid->addWidget(m_screenState, 0, 1, Qt::AlignRight);
    grid->addWidget(m_screenDetail, 1, 0, 1, 2);
    grid->addWidget(foldersTitle, 2, 0);
    grid->addWidget(m_foldersState, 2, 1, Qt::AlignRight);
    grid->addWidget(m_foldersDetail, 3, 0, 1, 2);
    grid->addWidget(m_openFolder, 4, 1, Qt::AlignRight);
    // An empty last row takes up spare height, so the rows above stay together at the top.
    grid->setRowStretch(5, 1);
    connect(&m_service, &PermissionsStatusService::statesChanged, this, &PermissionStatusView::sync);
    // Fills the labels now, since the signal reports only later changes.
    sync();
}

QString PermissionStatusView::stateText(State state)
{
    switch (state) {
    case State::granted:
        return QStringLiteral("Granted");
    case State::needsPermission:
        return QStringLiteral("No Access");
    case State::notRequired:
        return QStringLiteral("Not Required");
    case State::unavailable:
        return QStringLiteral("Unavailable");
    }
    return {};
}

// State word and detail joined by a line break, read from the labels, so it is exactly what is
// displayed.
QString PermissionStatusView::screenText() const
{
    return m_screenState->text() + QLatin1Char('\n') + m_screenDetail->text();
}

QString PermissionStatusView::foldersText() const
{
    return m_foldersState->text() + QLatin1Char('\n') + m_foldersDetail->text();
}

bool PermissionStatusView::isOpenFolderShown() const
{
    // Tests the button's own hidden flag, which sync() always sets. isVisible() would be false
    // whenever the view itself is not on screen.
    return !m_openFolder->isHidden();
}

void PermissionStatusView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_service.refresh();
}

void PermissionStatusView::sync()
{
    const State screen = m_service.state(Kind::screenRecording);
    m_screenState->setText(stateText(screen));
    // Unavailable, or through the desktop's portal: the service says why or how.
    if (screen == State::unavailable || !m_service.screenRecordingReason().isEmpty())
        m_screenDetail->setText(m_service.screenRecordingReason());
    else if (screen == State::notRequired)
        m_screenDetail->setText(QStringLiteral("On X11 any application may read the screen: there is nothing to grant."));
    else
        m_screenDetail->setText(QStringLiteral("Screen capture and colour picking can read the screen."));

    const State folders = m_service.state(Kind::filesAndFolders);
    m_foldersState->setText(stateText(folders));
    // May be empty; the sentence naming a folder and the button both require a path.
    const QString failing = m_service.failingFolder();
    if (folders == State::needsPermission && !failing.isEmpty())
        m_foldersDetail->setText(QStringLiteral("Quorvane cannot write in %1. Check the folder's owner and permissions.").arg(failing));
    else if (!m_service.hasMonitoredFolders())
        m_foldersDetail->setText(QStringLiteral("Quorvane writes in no folder of its own choosing (backups and captures to a folder are off)."));
    else
        m_foldersDetail->setText(QStringLiteral("Quorvane can write in the backup and capture folders."));
    // Same condition as the first message above, so the button appears exactly when the text names
    // the folder it opens.
    m_openFolder->setVisible(folders == State::needsPermission && !failing.isEmpty());
}

} // namespace quorvane
