#pragma once

#include "viewmodels/services/EditorConfig.h"

#include <QString>

namespace quorvane {

// The languages the editor colours, by file name.
namespace CodeLanguages {
// By the lower-cased extension of a path; plain text for any other or none.
CodeLanguage detect(const QString& filePath);
// The highlighter's name of a language ("xml" for HTML).
QString highlightName(CodeLanguage language);
} // namespace CodeLanguages

} // namespace quorvane
