/*
 * Builds a settings page with the version, update and reset rows and a group of support links.
 * Button clicks go through the handlers in m_actions; links and the update message fall back to
 * the desktop opener and a message box when no handler is set. Link buttons share open(), which
 * checks the address before handing it on. The automatic update switch bypasses the handlers and
 * works on the settings store, which must therefore outlive the tab.
 */
#include "views/settings/InfoSettingsTab.h"

#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "views/settings/SettingsControls.h"
#include "views/settings/ThinScrollView.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

namespace quorvane {

const QString InfoSettingsTab::documentationUrl = QStringLiteral("https://quorvane.app/docs");
const QString InfoSettingsTab::communityUrl = QStringLiteral("https://www.reddit.com/r/quorvane");
// Kept without a scheme because the contact row shows it as text; the button adds "mailto:"
// itself.
const QString InfoSettingsTab::supportEmail = QStringLiteral("support@quorvane.app");

InfoSettingsTab::InfoSettingsTab(Defaults& defaults, double controlWidth, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(24, 8, 24, 0);
    stack->setSpacing(24);

    auto* appInfo = new SettingsSection(tr("App Info"), content);
    auto* version = new QLabel(versionText(), content);
    version->setObjectName(QStringLiteral("versionText"));
    version->setFont(settingsFont(12, QFont::DemiBold));
    version->setForegroundRole(QPalette::PlaceholderText);
    version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Takes the same width as the buttons below it, cut to whole pixels, so that the right-aligned
    // text ends on their edge.
    version->setFixedWidth(int(controlWidth));
    appInfo->addRow(new SettingsRow(tr("Version"), tr("Current version of Quorvane"), version, controlWidth));
    appInfo->addRow(new SettingsRow(
        tr("Updates"), tr("Check for the latest version"),
        new SettingsInfoButton(tr("Check for Updates"), false, [this] {
            // Handlers are tested at the click, not while the page is built, so an empty one is a
            // valid choice. The text is the same on both paths.
            if (m_actions.showMessage)
                m_actions.showMessage(updatesMessage());
            else
                QMessageBox::information(window(), tr("Updates"), updatesMessage());
        }, controlWidth),
        controlWidth));
    Defaults* store = &defaults;
    appInfo->addRow(new SettingsRow(
        tr("Auto Updates"), tr("Check automatically on launch"),
        new SettingsToggle({[store] { return store->boolValue(SettingsKeys::checkUpdatesAutomatically); },
                            [store](bool on) { store->set(SettingsKeys::checkUpdatesAutomatically, on); }},
                           controlWidth),
        controlWidth));
    appInfo->addRow(new SettingsRow(tr("Reset"), tr("Restore all settings back to defaults"),
                                    new SettingsInfoButton(tr("Reset All"), true, [this] {
                                        // Nothing is reset here: the click just passes the request
                                        // on, and without a handler it does nothing.
                                        if (m_actions.requestReset)
                                            m_actions.requestReset();
                                    }, controlWidth),
                                    controlWidth));
    stack->addWidget(appInfo);

    auto* support = new SettingsSection(tr("Support"), content);
    support->addRow(new SettingsRow(tr("Documentation"), tr("View the online user guide"),
                                    new SettingsInfoButton(tr("View Docs"), false,
                                                           [this] { open(documentationUrl); }, controlWidth),
                                    controlWidth));
    support->addRow(new SettingsRow(tr("Community"), tr("Visit our Reddit community"),
                                    new SettingsInfoButton(tr("Visit Reddit"), false,
                                                           [this] { open(communityUrl); }, controlWidth),
                                    controlWidth));
    support->addRow(new SettingsRow(tr("Contact"), tr("Email us at ") + supportEmail,
                                    new SettingsInfoButton(tr("Email Us"), false, [this] {
                                        open(QStringLiteral("mailto:") + supportEmail);
                                    }, controlWidth),
                                    controlWidth));
    stack->addWidget(support);
    stack->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ThinScrollView(content, this));
}

QString InfoSettingsTab::versionText()
{
    // A version of "2.3" gives "v2.3"; an empty one gives "v1", so the row never shows a lone "v".
    const QString version = QCoreApplication::applicationVersion();
    return QStringLiteral("v") + (version.isEmpty() ? QStringLiteral("1") : version);
}

QString InfoSettingsTab::updatesMessage()
{
    return tr("Quorvane is updated through your system's packages. Use your package manager to get the latest version.");
}

void InfoSettingsTab::open(const QString& address)
{
    // Strict mode rejects a malformed address instead of repairing it. The scheme is tested
    // separately because text such as "docs/index" is a valid relative URL, yet gives the desktop
    // nothing to choose a program by. "mailto:" addresses pass, since "mailto" is a scheme.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    if (m_actions.openUrl)
        m_actions.openUrl(url);
    else
        QDesktopServices::openUrl(url);
}

} // namespace quorvane
