/*
 * Plain values, each with a default, that describe how a text editor looks and behaves and can be
 * compared as a whole.
 */
#pragma once

namespace quorvane {

enum class EditorTheme { adaptive, dark, light };

enum class CodeLanguage { plainText, markdown, swift, python, javascript, html, css, json, bash, c, cpp };

// The settings of the preview's text editor.
struct EditorConfig {
    bool isEditable = false;
    bool showLineNumbers = true;
    bool showInvisibleCharacters = false;
    bool lineWrapping = true;
    double fontSize = 14.0;
    bool isHighlightCurrentLine = false;
    EditorTheme theme = EditorTheme::adaptive;
    CodeLanguage language = CodeLanguage::markdown;
    double textInsetHorizontal = 5.0;
    double textInsetVertical = 5.0;

    // Compares member by member, the doubles exactly; a field added above joins in by itself.
    bool operator==(const EditorConfig&) const = default;
};

} // namespace quorvane
