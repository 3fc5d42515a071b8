#pragma once

#include <QList>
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
    // The dialog as chooseFiles runs it, for a caller that shows it itself:
    // application-modal and in front of every window of ours while it is up.
    static QFileDialog* makeDialog(QWidget* parent, const QStringList& nameFilters);
    // The files named quoted in the dialog's name field, in the order typed,
    // relative names in the dialog's folder; none when the field holds no
    // quoted name or one names no file.
    static std::optional<QList<QUrl>> typedNames(const QFileDialog& dialog);
};

// "Add Files": the file types every add-files dialog accepts, and the
// command that turns the chosen files into cards.
class AddFilesCommand {
public:
    // Imports the files in the order chosen (the board's add-from-URLs,
    // which shows the import progress at once and records no undo entry).
    using Importer = std::function<void(const QList<QUrl>&)>;

    AddFilesCommand(FileChooser& chooser, Importer importer);

    // Runs the dialog modally; returns whether files were chosen and handed
    // to the import. Without text types only files the filter names are
    // handed on.
    bool run(QWidget* parent = nullptr, bool includeTextTypes = true);

    // One filter of every extension the import takes (images, videos and,
    // when asked for, text files with every kind of plain text the system
    // knows), first so that it is the one selected; with text types, then
    // all files.
    static QStringList nameFilters(bool includeTextTypes);
    static QString allFilesFilter();
    // The patterns of one name filter ("Name (*.a *.b)").
    static QStringList patternsOf(const QString& filter);

private:
    FileChooser& m_chooser;
    Importer m_importer;
};

} // namespace quorvane
