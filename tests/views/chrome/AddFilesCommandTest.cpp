/*
 * Checks the path from picking files to importing them: the name filters offered, the command that
 * asks a chooser and passes the result on, and the real Qt dialog behind that chooser. The command
 * tests use a scripted chooser and a callback in place of an import, so no window opens. The
 * dialog tests show Qt's own widget dialog on temporary folders and read its list and its name
 * field.
 */
#include "views/chrome/AddFilesCommand.h"

#include "import/FileImportLoading.h"

#include "ChromeTestSupport.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace quorvane;

namespace {

// Gives a prepared answer in place of a dialog and keeps the filters it was asked to show.
class ScriptedFileChooser final : public FileChooser {
public:
    std::optional<QList<QUrl>> chooseFiles(QWidget*, const QStringList& filters) override
    {
        shownFilters = filters;
        return answer;
    }
    // Left empty, it stands for a cancelled dialog, which is not the same as a list without files.
    std::optional<QList<QUrl>> answer;
    QStringList shownFilters;
};

// Takes the patterns between the brackets of one filter. The text has to end with the closing
// bracket, as the length leaves out both brackets: for "All files (*)" the opening one is at 10
// and the size is 13, so one character, "*", is taken.
QStringList patternsOf(const QString& filter)
{
    const qsizetype open = filter.indexOf(QLatin1Char('('));
    return filter.mid(open + 1, filter.size() - open - 2).split(QLatin1Char(' '));
}

} // namespace

TEST(AddFilesTypes, TheFilterListsEveryExtensionTheImportTakes)
{
    // The combined filter comes first in both modes, so it is the one to compare with the import's
    // own lists.
    const QStringList withText = patternsOf(AddFilesCommand::nameFilters(true).first());
    const QStringList mediaOnly = patternsOf(AddFilesCommand::nameFilters(false).first());
    const auto glob = [](const QString& extension) { return QStringLiteral("*.") + extension; };
    for (const QString& extension :
         FileImportLoading::supportedImageFileExtensions() + FileImportLoading::supportedVideoFileExtensions()) {
        EXPECT_TRUE(mediaOnly.contains(glob(extension))) << extension.toStdString();
        EXPECT_TRUE(withText.contains(glob(extension))) << extension.toStdString();
    }
    // Text extensions have to be missing from the media filter, not just present in the other one;
    // otherwise the canvas dialog would offer files it drops.
    for (const QString& extension : FileImportLoading::supportedTextFileExtensions()) {
        EXPECT_TRUE(withText.contains(glob(extension))) << extension.toStdString();
        EXPECT_FALSE(mediaOnly.contains(glob(extension))) << extension.toStdString();
    }
    // Some of these have no glob in the system's MIME database.
    for (const char* extension : {"webm", "swift", "jsx", "tsx", "kts", "bash", "zsh", "less"})
        EXPECT_TRUE(withText.contains(glob(QString::fromLatin1(extension)))) << extension;
}

TEST(AddFilesTypes, OneCombinedFilterFirstThenAllFilesWhereTextIsTaken)
{
    const QStringList withText = AddFilesCommand::nameFilters(true);
    ASSERT_EQ(withText.size(), 2);
    EXPECT_EQ(withText.last(), QStringLiteral("All files (*)"));
    // A fixed sample of common types guards against an extension vanishing from the import's lists
    // and the filter together, which the comparison with those lists cannot notice.
    const QStringList patterns = patternsOf(withText.first());
    for (const char* pattern : {"*.png", "*.jpg", "*.jpeg", "*.mov", "*.mp4", "*.avi", "*.avif", "*.ico", "*.txt",
                                "*.md", "*.py", "*.csv"})
        EXPECT_TRUE(patterns.contains(QString::fromLatin1(pattern))) << pattern;
    // The extension lists are joined into one filter, so a pattern must not turn up twice.
    EXPECT_EQ(patterns.count(QStringLiteral("*.png")), 1);

    // Pictures and videos alone: no other filter lists any other file.
    ASSERT_EQ(AddFilesCommand::nameFilters(false).size(), 1);
    const QStringList mediaOnly = patternsOf(AddFilesCommand::nameFilters(false).first());
    EXPECT_TRUE(mediaOnly.contains(QStringLiteral("*.webp")));
    EXPECT_FALSE(mediaOnly.contains(QStringLiteral("*.txt")));
    EXPECT_FALSE(mediaOnly.contains(QStringLiteral("*.md")));
}

TEST(AddFilesCommand, CancelStartsNoImport)
{
    ScriptedFileChooser chooser;
    int imports = 0;
    // The chooser has no answer set, so it acts as if cancelled. Calling run() without arguments
    // also shows that text types are included by default.
    AddFilesCommand command(chooser, [&](const QList<QUrl>&) { ++imports; });
    EXPECT_FALSE(command.run());
    EXPECT_EQ(imports, 0);
    EXPECT_EQ(chooser.shownFilters, AddFilesCommand::nameFilters(true));
}

TEST(AddFilesCommand, ChosenFilesGoToTheImportInTheirOrder)
{
    // The names are deliberately out of alphabetical order, so any sorting on the way would show.
    // "D.JPG" checks that the filter ignores letter case when it is applied to the chosen files.
    const QList<QUrl> files{QUrl::fromLocalFile("/tmp/c.png"), QUrl::fromLocalFile("/tmp/a.mov"),
                            QUrl::fromLocalFile("/tmp/b.txt"), QUrl::fromLocalFile("/tmp/D.JPG"),
                            QUrl::fromLocalFile("/tmp/notes.md")};
    // Without text types a typed name the filter leaves out is dropped;
    // nothing left: no import at all.
    const struct {
        const char* name;
        bool includeTextTypes;
        QList<QUrl> chosen;
        // Empty when the import must not be called at all.
        std::optional<QList<QUrl>> imported;
    } cases[] = {
        {"with text types", true, files, files},
        {"pictures and videos only", false, files, QList<QUrl>{files[0], files[1], files[3]}},
        {"only text chosen where it is not offered", false, QList<QUrl>{files[2], files[4]}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFileChooser chooser;
        chooser.answer = c.chosen;
        // An optional tells a callback that never ran from one that was given an empty list; a
        // plain list would look the same in both cases.
        std::optional<QList<QUrl>> imported;
        AddFilesCommand command(chooser, [&](const QList<QUrl>& urls) { imported = urls; });
        // The return value has to say whether an import was started, not whether the dialog was
        // accepted: with only text files chosen and none allowed it is false.
        EXPECT_EQ(command.run(nullptr, c.includeTextTypes), c.imported.has_value());
        EXPECT_EQ(imported, c.imported);
        EXPECT_EQ(chooser.shownFilters, AddFilesCommand::nameFilters(c.includeTextTypes));
    }
}

TEST(AddFilesCommand, TheDialogListsSupportedFilesInAnyLetterCaseUnderTheFirstFilter)
{
    QTemporaryDir folder;
    // JPEG's ".jfif" is missing from some systems' MIME databases.
    for (const char* name : {"B.JPG", "C.JFIF", "d.jfif", "big.tif", "e.jpe", "notes.txt", "clip.mov", "clip.webm",
                             "build.gradle.kts", "archive.xyz"}) {
        // Opening for writing creates an empty file. That is enough, since the dialog filters by
        // name and not by content.
        QFile file(QDir(folder.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Pictures and videos alone (the canvas's dialog): no text file listed.
    const QStringList withText{"B.JPG",    "C.JFIF", "big.tif", "build.gradle.kts", "clip.mov",
                               "clip.webm", "d.jfif", "e.jpe",   "notes.txt"};
    // The lists are in the order of a plain string sort, which puts upper-case letters before
    // lower-case ones: "C.JFIF" comes before "big.tif". "archive.xyz" is in neither list because
    // no supported type matches it.
    const QStringList mediaOnly{"B.JPG", "C.JFIF", "big.tif", "clip.mov", "clip.webm", "d.jfif", "e.jpe"};
    for (const bool includeTextTypes : {true, false}) {
        SCOPED_TRACE(includeTextTypes ? "with text types" : "pictures and videos only");
        const QStringList filters = AddFilesCommand::nameFilters(includeTextTypes);
        // The dialog has no parent that would delete it, so the test has to own it.
        std::unique_ptr<QFileDialog> dialog(DialogFileChooser::makeDialog(nullptr, filters));
        // A native dialog is drawn by the platform and has no child widgets to look up, so Qt's
        // own one is forced before it is shown.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(dialog->selectedNameFilter(), filters.first());
        dialog->setDirectory(folder.path());
        dialog->show();
        // This is the object name Qt gives the list inside its widget dialog. The null check stops
        // the test at once if it cannot be found.
        auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_NE(list, nullptr);
        // Reads the names through the view's own model and root, so it sees what is left after the
        // name filter. Sorting makes the result independent of the view's order.
        auto listed = [&] {
            QStringList names;
            const QModelIndex root = list->rootIndex();
            for (int row = 0; row < list->model()->rowCount(root); ++row)
                names << list->model()->index(row, 0, root).data().toString();
            names.sort();
            return names;
        };
        // The wait below looks only at the number of names; the exact names are compared after it,
        // so a wrong list of the right length still fails.
        const QStringList expected = includeTextTypes ? withText : mediaOnly;
        // The folder is read on a worker thread.
        EXPECT_TRUE(QTest::qWaitFor([&] { return listed().size() == expected.size(); }, 5000))
            << listed().join(", ").toStdString();
        EXPECT_EQ(listed(), expected);
    }
}

// Names typed quoted are chosen as typed, in their order, whatever the list
// selected while they were typed; a name that is no file leaves the
// dialog's own answer.
TEST(AddFilesCommand, QuotedNamesTypedInTheDialogAreAllChosenInTheirOrder)
{
    QTemporaryDir here;
    QTemporaryDir elsewhere;
    // Creates an empty file and returns its full path. It uses EXPECT and not ASSERT because a
    // failing ASSERT returns without a value, which a function returning a string cannot do.
    const auto touch = [](const QTemporaryDir& folder, const char* name) {
        QFile file(QDir(folder.path()).filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return file.fileName();
    };
    // Two files lie outside the folder the dialog shows, so these can only be reached by their
    // full paths.
    const QString note = touch(elsewhere, "note.txt");
    const QString a = touch(elsewhere, "a.png");
    const QString b = touch(here, "b.png");
    const QString c = touch(here, "c.txt");
    std::unique_ptr<QFileDialog> dialog(DialogFileChooser::makeDialog(nullptr, AddFilesCommand::nameFilters(true)));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setDirectory(here.path());
    dialog->show();
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    // Typing happens in the field: with the focus elsewhere the dialog
    // rewrites the field from its list's selection.
    QApplication::setActiveWindow(dialog.get());
    // A widget has the keyboard focus only while its window is active, which is why the window is
    // activated first and the focus is then waited for.
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 5000));

    struct Case {
        QString typed;
        // Empty when the typed text is not taken over and the dialog's own answer is to be used.
        std::optional<QList<QUrl>> chosen;
    };
    // The first two rows check full paths and bare names, both in an order that sorting would
    // change. An existing name without quotes is left to the dialog, and one missing file makes
    // the whole line fall back instead of giving a shorter list.
    const Case cases[] = {
        {QStringLiteral("\"%1\" \"%2\" \"%3\"").arg(note, a, b),
         QList<QUrl>{QUrl::fromLocalFile(note), QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}},
        {QStringLiteral("\"c.txt\" \"b.png\""), QList<QUrl>{QUrl::fromLocalFile(c), QUrl::fromLocalFile(b)}},
        {QStringLiteral("b.png"), std::nullopt},
        {QStringLiteral("\"b.png\" \"missing.png\""), std::nullopt},
    };
    for (const Case& one : cases) {
        // Relative names are in the folder the dialog shows.
        dialog->setDirectory(here.path());
        // The names are read straight from the open dialog, which is never accepted, so the same
        // one can serve each case.
        edit->setText(one.typed);
        EXPECT_EQ(DialogFileChooser::typedNames(*dialog), one.chosen) << one.typed.toStdString();
    }
}
