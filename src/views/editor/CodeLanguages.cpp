/*
 * Picks the editor's language from a file path and gives the name under which the syntax
 * highlighter knows it. The two steps are separate, so several extensions can share one language
 * and the highlighter's naming stays out of the rest of the editor.
 */
#include "views/editor/CodeLanguages.h"

#include <QFileInfo>
#include <QHash>

namespace quorvane::CodeLanguages {

CodeLanguage detect(const QString& filePath)
{
    // Built once, on the first call. Keys must be lower case, because the lookup lower-cases the
    // suffix.
    static const QHash<QString, CodeLanguage> byExtension{
        {"md", CodeLanguage::markdown},     {"markdown", CodeLanguage::markdown}, {"swift", CodeLanguage::swift},
        {"py", CodeLanguage::python},       {"js", CodeLanguage::javascript},    {"ts", CodeLanguage::javascript},
        {"tsx", CodeLanguage::javascript},  {"jsx", CodeLanguage::javascript},   {"html", CodeLanguage::html},
        {"htm", CodeLanguage::html},        {"css", CodeLanguage::css},          {"json", CodeLanguage::json},
        {"sh", CodeLanguage::bash},         {"bash", CodeLanguage::bash},        {"zsh", CodeLanguage::bash},
        {"c", CodeLanguage::c},             {"h", CodeLanguage::c},              {"cpp", CodeLanguage::cpp},
        {"cc", CodeLanguage::cpp},          {"hpp", CodeLanguage::cpp}};
    // suffix() is the part after the last dot, so "app.test.TS" looks up "ts" and gives
    // javascript.
    return byExtension.value(QFileInfo(filePath).suffix().toLower(), CodeLanguage::plainText);
}

QString highlightName(CodeLanguage language)
{
    // Without a default case, compilers can warn when a new language has no name here; the return
    // after the switch covers values outside the enum.
    switch (language) {
    case CodeLanguage::plainText:
        return QStringLiteral("plaintext");
    case CodeLanguage::markdown:
        return QStringLiteral("markdown");
    case CodeLanguage::swift:
        return QStringLiteral("swift");
    case CodeLanguage::python:
        return QStringLiteral("python");
    case CodeLanguage::javascript:
        return QStringLiteral("javascript");
    case CodeLanguage::html:
        return QStringLiteral("xml");
    case CodeLanguage::css:
        return QStringLiteral("css");
    case CodeLanguage::json:
        return QStringLiteral("json");
    case CodeLanguage::bash:
        return QStringLiteral("bash");
    case CodeLanguage::c:
        return QStringLiteral("c");
    case CodeLanguage::cpp:
        return QStringLiteral("cpp");
    }
    return QStringLiteral("plaintext");
}

} // namespace quorvane::CodeLanguages
