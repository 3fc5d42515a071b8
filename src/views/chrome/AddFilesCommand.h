#pragma once

#include <QList>
#include <QMimeType>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QFileDialog;
class QWidget;

namespace quorvane {

// Asks the user for files to add; none when the choice was cancelled.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    virtual std::optional<QList<QUrl>> chooseFiles(QWidget* parent, const QStringList& nameFilters) = 0;
};

// The standard open dialog (through the desktop portal where the platform
// theme provides one), several existing files, no folders.
class DialogFileChooser final : public FileChooser {
public:
    std::optional<QList<QUrl>> chooseFiles(QWidget* parent, const QStringList& nameFilters) override;
    // The dialog as chooseFiles runs it, for a caller that shows it itself.
    static QFileDialog* makeDialog(QWidget* parent, const QStringList& nameFilters);
};

// "Add Files": the file types every add-files dialog accepts, and the
// command that turns the chosen files into cards.
class AddFilesCommand {
public:
    // Imports the files in the order chosen (the board's add-from-URLs,
    // which shows the import progress at once and records no undo entry).
    using Importer = std::function<void(const QList<QUrl>&)>;
    // Whether the MIME database knows a type (avif and ico are optional).
    using TypeProbe = std::function<bool(const QString& mimeName)>;

    AddFilesCommand(FileChooser& chooser, Importer importer);

    // Runs the dialog modally; returns whether files were chosen and handed
    // to the import.
    bool run(QWidget* parent = nullptr, bool includeTextTypes = true);

    // Images and movies in a fixed order, then AVIF when known, plain text
    // when asked for, then ICO when known.
    static QList<QMimeType> contentTypes(bool includeTextTypes, const TypeProbe& knows = {});
    // One filter of every pattern of those types (plain text with every type
    // derived from it), first so that it is the one selected, then all files.
    static QStringList nameFilters(bool includeTextTypes, const TypeProbe& knows = {});
    static QString allFilesFilter();

private:
    FileChooser& m_chooser;
    Importer m_importer;
};

} // namespace quorvane
