/*
 * Builds a settings page with a default-folder row and a backup switch. A click on the folder
 * button runs the chooser, whose callback cleans the path, stores it in two places and has the
 * label re-read from the settings. The chooser can be passed in; otherwise a Qt folder dialog is
 * used. The Defaults object is used by reference and by raw pointer, so it must outlive the tab
 * and a chooser that is still open.
 */
#include "views/settings/DataSettingsTab.h"

#include "platform/settings/AppDefaults.h"
#include "platform/settings/DefaultDataFolderStore.h"
#include "platform/settings/Defaults.h"
#include "views/chrome/FileDialogCompletion.h"
#include "views/settings/SettingsControls.h"
#include "views/settings/ThinScrollView.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace quorvane {

DataSettingsTab::DataSettingsTab(Defaults& defaults, double controlWidth, FolderChooser chooser,
                                 QWidget* parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_chooser(chooser ? std::move(chooser) : dialogChooser())
{
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(24, 8, 24, 0);
    stack->setSpacing(24);

    auto* location = new SettingsSection(tr("Location"), content);
    auto* folderRow = new SettingsRow(
        tr("Default Folder"), {},
        new SettingsInfoButton(tr("Change"), false, [this] { changeDefaultFolder(); }, controlWidth),
        controlWidth);
    m_folderText = folderRow->descriptionLabel();
    m_folderText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    location->addRow(folderRow);
    stack->addWidget(location);

    auto* backup = new SettingsSection(tr("Backup"), content);
    // The switch reads and writes through this pointer, so the tab keeps no copy of the flag that
    // could go stale.
    Defaults* store = &defaults;
    backup->addRow(new SettingsRow(
        tr("Auto Backup"), tr("Create a copy of your .qor file in the backup folder upon saving."),
        new SettingsToggle({[store] { return store->boolValue(SettingsKeys::enableBackup); },
                            [store](bool on) { store->set(SettingsKeys::enableBackup, on); }},
                           controlWidth),
        controlWidth));
    stack->addWidget(backup);
    stack->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ThinScrollView(content, this));
    refreshFolder();
}

QString DataSettingsTab::shownFolder() const
{
    return m_folderText->text();
}

void DataSettingsTab::refreshFolder()
{
    // A missing value and an empty one end up the same here, and both show the system default
    // text.
    const QString folder = m_defaults.stringValue(SettingsKeys::defaultDataFolder).value_or(QString());
    m_folderText->setText(folder.isEmpty() ? tr("Not set (System Default)") : folder);
}

void DataSettingsTab::changeDefaultFolder()
{
    // The persisted folder is preferred as starting point; the plain setting is asked when that is
    // absent or empty. If both are empty, the chooser gets an empty start.
    const DefaultDataFolderStore store(m_defaults);
    QString start = store.loadPersistedDefaultFolderURL().value_or(QString());
    if (start.isEmpty())
        start = m_defaults.stringValue(SettingsKeys::defaultDataFolder).value_or(QString());
    Defaults* defaults = &m_defaults;
    // The chooser may answer after the tab is destroyed; this pointer then reads as null and the
    // label update is skipped.
    QPointer<DataSettingsTab> self(this);
    // The choice is stored even when the tab is gone by then.
    m_chooser(this, start, [defaults, self](const QString& chosen) {
        if (chosen.isEmpty())
            return;
        // One spelling is stored per folder: "/home/me/boards/../art/" becomes "/home/me/art".
        const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(chosen));
        DefaultDataFolderStore(*defaults).persistDefaultFolderURL(folder);
        // Must precede refreshFolder(), which reads this key.
        defaults->set(SettingsKeys::defaultDataFolder, folder);
        if (self)
            self->refreshFolder();
    });
}

DataSettingsTab::FolderChooser DataSettingsTab::dialogChooser()
{
    return [](QWidget* parent, const QString& startFolder, std::function<void(const QString&)> chosen) {
        auto* dialog = new QFileDialog(parent ? parent->window() : nullptr, tr("Select Default Folder"), startFolder);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setLabelText(QFileDialog::Accept, tr("Select Default Folder"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        closeCompletionListWhenFinished(*dialog);
        // The connection owns the callback because open() returns before a folder is picked.
        // Cancelling emits no fileSelected, so the callback is then not run.
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                         [chosen = std::move(chosen)](const QString& file) { chosen(file); });
        dialog->open();
    };
}

} // namespace quorvane
