/*
 * Checks the save dialog chooser on two levels: the static helpers that pick a name filter and an
 * extension, and the live dialog. chooseSaveFile() returns while its dialog is still open, so a
 * test takes the dialog from openDialog(), accepts or rejects it in code, and finds the answer in
 * what the callback recorded. An optional path without a value means the dialog ended with no
 * choice.
 */
#include "views/menus/SaveFileDialogChooser.h"

#include <QFileDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// The order matters to the tests: index 1 must match jpg and jpeg, and index 0 is the filter
// expected when a name's extension matches none.
const QStringList kImageFilters = {QStringLiteral("PNG image (*.png)"), QStringLiteral("JPEG image (*.jpg *.jpeg)"),
                                   QStringLiteral("GIF image (*.gif)")};

// The count sits beside the path because a second answer with the same path would otherwise go
// unnoticed.
struct ChooserAnswer {
    int calls = 0;
    std::optional<QString> path;
};

} // namespace

TEST(SaveFileDialogChooserTest, FiltersAndExtensionsFollowTheProposedName)
{
    EXPECT_EQ(SaveFileDialogChooser::firstExtension(QStringLiteral("JPEG image (*.jpg *.jpeg)")), QStringLiteral("jpg"));
    EXPECT_EQ(SaveFileDialogChooser::firstExtension(QStringLiteral("Anything (*)")), QString());
    // The upper-case name also shows that matching ignores case and looks past the filter's first
    // pattern: JPEG matches *.jpeg, the second one.
    EXPECT_EQ(SaveFileDialogChooser::filterForName(kImageFilters, QStringLiteral("photo.JPEG")), kImageFilters[1]);
    EXPECT_EQ(SaveFileDialogChooser::filterForName(kImageFilters, QStringLiteral("photo.webp")), kImageFilters[0]);
    EXPECT_EQ(SaveFileDialogChooser::filterForName(kImageFilters, QStringLiteral("noext")), kImageFilters[0]);
}

TEST(SaveFileDialogChooserTest, AcceptedNameGetsTheFiltersSuffixAndTheFolderIsRemembered)
{
    QTemporaryDir folder;
    SaveFileDialogChooser chooser;
    ChooserAnswer answer;
    chooser.chooseSaveFile({QStringLiteral("photo.jpg"), kImageFilters}, [&](std::optional<QString> path) {
        ++answer.calls;
        answer.path = path;
    });
    QFileDialog* dialog = chooser.openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->nameFilters(), kImageFilters);
    EXPECT_EQ(dialog->selectedNameFilter(), kImageFilters[1]);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->selectedFiles().value(0).endsWith(QStringLiteral("/photo.jpg")));

    dialog->setDirectory(folder.path());
    dialog->selectFile(folder.filePath(QStringLiteral("renamed")));
    // The cast is needed because QFileDialog redeclares accept() as protected, while QDialog has
    // it public; the virtual call still runs the file dialog's own version.
    static_cast<QDialog*>(dialog)->accept(); // what the Save button does
    EXPECT_EQ(answer.calls, 1);
    // The chosen name has no suffix, so it gets the first extension of the selected JPEG filter:
    // "renamed" becomes "renamed.jpg".
    EXPECT_EQ(answer.path, std::optional<QString>(folder.filePath(QStringLiteral("renamed.jpg"))));
    EXPECT_EQ(chooser.lastFolder(), folder.path());
}

TEST(SaveFileDialogChooserTest, CancelAndASecondRequestAnswerNone)
{
    SaveFileDialogChooser chooser;
    std::vector<std::optional<QString>> answers;
    const auto record = [&](std::optional<QString> path) { answers.push_back(path); };
    chooser.chooseSaveFile({QStringLiteral("a.txt"), {QStringLiteral("Plain text (*.txt)")}}, record);
    chooser.openDialog()->reject();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].has_value());

    chooser.chooseSaveFile({QStringLiteral("b.txt"), {QStringLiteral("Plain text (*.txt)")}}, record);
    QFileDialog* first = chooser.openDialog();
    // Asking again while a dialog is open answers the earlier request with no path, so the second
    // answer is there before the new dialog is touched.
    chooser.chooseSaveFile({QStringLiteral("c.txt"), {QStringLiteral("Plain text (*.txt)")}}, record);
    ASSERT_EQ(answers.size(), 2u) << "the first dialog ends unanswered";
    EXPECT_FALSE(answers[1].has_value());
    // The old pointer is only compared and not followed, since its dialog has already ended.
    EXPECT_NE(chooser.openDialog(), first);
    chooser.openDialog()->reject();
    EXPECT_EQ(answers.size(), 3u);
}
