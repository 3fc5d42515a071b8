#pragma once

#include <QString>

namespace quorvane {

// Why a board file could not be opened or saved, in the user's terms: each
// alert names its cause and the file the user chose, never an inner path.
enum class BoardFileProblem { none, notABoard, damaged, newerVersion, inUse, cannotWrite, noSpace };

namespace BoardFileProblems {

// The cause of a failed read and check of `boardFile`, from its error.
BoardFileProblem ofReading(const QString& error, const QString& boardFile);
// The cause of a failed write, into the data folder or to a board file.
BoardFileProblem ofWriting(const QString& error);

// The alert's text for a board file that could not be opened or saved.
QString openText(BoardFileProblem problem, const QString& fileName);
QString saveText(BoardFileProblem problem, const QString& fileName);

// The details line, or none when it would show a path the user never chose.
QString details(const QString& error, const QString& chosenPath, const QString& dataFolder);

} // namespace BoardFileProblems

} // namespace quorvane
