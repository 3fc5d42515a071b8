/*
 * Holds what the code colouring knows about languages: which words are keywords or types, how
 * comments start and end, and whether single quotes delimit strings. Everything is looked up by
 * the key that languageKey derives from a file name. The word lists are tables searched row by
 * row, while the comment and quote rules are lists of keys inside the functions. A new language
 * needs a keyword row first, because the highlighter treats a key without keywords as plain text
 * and never asks for the rest.
 */
#include "media/textpreview/TextPreviewCache.h"

#include <initializer_list>

namespace quorvane {

namespace {

// One row of a word table: the language keys it serves and its words. A key
// takes the first row that lists it.
struct WordTable {
    QStringList keys;
    QStringList words;
};

// Cuts at spaces and drops empty pieces, so no word is empty, which wordPattern relies on. The
// literals in the tables are joined by the compiler without a separator: each piece but the last
// must end in a space, or "for " and "while" would fuse into one word.
QStringList split(const char* words)
{
    return QString::fromLatin1(words).split(u' ', Qt::SkipEmptyParts);
}

// Built on first use and then only read. Static initialisation is thread-safe, which matters
// because the worker threads come here. Matching is case-sensitive, so the SQL row colours SELECT
// but not select. Entries may begin or end with a character that is not part of a word, such as
// "#include"; wordPattern picks the fitting boundary.
const std::vector<WordTable>& keywordTables()
{
    static const std::vector<WordTable> tables = {
        {{"swift"},
         split("import func var let class struct enum protocol extension if else guard switch case default for "
               "while repeat return throw throws try catch do async await public private internal fileprivate "
               "open static final override mutating weak unowned lazy convenience required init deinit self "
               "super where in as is typealias some any associatedtype subscript get set willSet didSet "
               "@MainActor @Published @State @Binding @ObservedObject @StateObject @AppStorage @Environment")},
        {{"py", "python"},
         split("import from def class if elif else for while return yield try except finally raise with as pass "
               "break continue lambda and or not in is global nonlocal async await self None True False")},
        {{"js", "jsx", "ts", "tsx"},
         split("import export from function const let var class if else for while do switch case default break "
               "return throw try catch finally new delete typeof instanceof async await yield this super extends "
               "static get set of in true false null undefined interface type enum implements declare readonly "
               "abstract")},
        {{"rs"},
         split("fn let mut const if else match for while loop return use mod pub crate self super struct enum impl "
               "trait type where as in ref move async await unsafe extern dyn static true false")},
        {{"go"},
         split("func var const if else for switch case default return import package type struct interface map "
               "chan go defer select range break continue fallthrough true false nil")},
        {{"java", "kt", "kts"},
         split("import class interface enum abstract final static public private protected void return if else "
               "for while do switch case break continue try catch throw throws new this super extends implements "
               "package true false null val var fun object companion data sealed when override suspend")},
        {{"c", "h", "cpp", "hpp", "cc", "cxx"},
         split("#include #define #ifdef #ifndef #endif #pragma int char float double void long short unsigned if "
               "else for while do switch case default return break continue struct enum typedef union const "
               "static extern sizeof class public private protected virtual override template namespace using "
               "new delete try catch throw auto nullptr true false")},
        {{"rb"},
         split("def class module if elsif else unless case when while until for do end return yield begin rescue "
               "ensure raise require include extend attr_accessor attr_reader attr_writer self true false nil "
               "puts")},
        {{"sh", "bash", "zsh"},
         split("if then else elif fi for while do done case esac function return exit echo export local readonly "
               "source set unset true false")},
        {{"json"}, split("true false null")},
        {{"yaml", "yml"}, split("true false null yes no")},
        {{"css", "scss", "less"},
         split("@import @media @keyframes @font-face @charset @supports !important inherit initial unset none "
               "auto flex grid block inline relative absolute fixed sticky")},
        {{"html", "xml", "svg"},
         split("<!DOCTYPE <html <head <body <div <span <script <style <link <meta <title <img <input <form "
               "<button <table <section <header <footer <nav <main")},
        {{"sql"},
         split("SELECT FROM WHERE INSERT INTO VALUES UPDATE SET DELETE CREATE DROP ALTER TABLE INDEX VIEW JOIN "
               "LEFT RIGHT INNER OUTER ON AND OR NOT NULL ORDER BY GROUP HAVING LIMIT OFFSET AS IN LIKE BETWEEN "
               "EXISTS DISTINCT COUNT SUM AVG")},
    };
    return tables;
}

// Rows here are optional: a key without one, such as "js", simply has no type colours. The pass
// for these words runs after the keywords, so a word listed in both tables for one key would end
// up as a type, not bold.
const std::vector<WordTable>& typeTables()
{
    static const std::vector<WordTable> tables = {
        {{"swift"},
         split("String Int Double Float Bool Array Dictionary Set Optional Result Error Any AnyObject Void Never "
               "CGFloat CGPoint CGSize CGRect NSImage NSColor URL View Text Image Button HStack VStack ZStack "
               "ObservableObject Identifiable Hashable Codable Sendable UUID Date Data Task")},
        {{"ts", "tsx"},
         split("string number boolean void any unknown never Array Promise Map Set Record Partial Required "
               "Readonly Pick Omit Exclude Extract ReturnType")},
        {{"java", "kt", "kts"},
         split("String Integer Boolean Long Double Float List Map Set Array Object Void Any Unit Nothing")},
        {{"py", "python"},
         split("str int float bool list dict set tuple bytes type object Exception TypeError ValueError Optional "
               "Union List Dict Set Tuple Any")},
        {{"rs"},
         split("i8 i16 i32 i64 i128 u8 u16 u32 u64 u128 f32 f64 bool char str String Vec Box Rc Arc Option Result "
               "Some None Ok Err Self")},
        {{"go"},
         split("int int8 int16 int32 int64 uint uint8 uint16 uint32 uint64 float32 float64 complex64 complex128 "
               "string bool byte rune error any")},
    };
    return tables;
}

// Returns a reference into the static tables, or to one shared empty list when no row has the key,
// so callers may keep it without copying.
const QStringList& lookUp(const std::vector<WordTable>& tables, const QString& key)
{
    static const QStringList none;
    for (const WordTable& table : tables) {
        if (table.keys.contains(key))
            return table.words;
    }
    return none;
}

// An exact, case-sensitive comparison; the key must already be in lower case, as languageKey
// returns it.
bool keyIn(const QString& key, std::initializer_list<const char*> keys)
{
    for (const char* candidate : keys) {
        if (key == QLatin1String(candidate))
            return true;
    }
    return false;
}

// One list for both comment forms: a key added here gets the line comment and the block comment
// together.
bool usesSlashComments(const QString& key)
{
    return keyIn(key, {"swift", "c", "h", "cpp", "hpp", "cc", "cxx", "java", "kt", "kts", "js", "jsx", "ts", "tsx",
                       "rs", "go", "css", "scss", "less"});
}

} // namespace

// The last non-empty piece between dots, in lower case: "Main.SWIFT" gives "swift" and
// "archive.tar.gz" gives "gz". A name without a dot is returned whole, so "Makefile" gives
// "makefile", which no table lists. No name, or one made only of dots, gives an empty key.
QString TextPreviewCache::languageKey(const std::optional<QString>& sourceFileName)
{
    if (!sourceFileName)
        return {};
    const QStringList pieces = sourceFileName->split(u'.', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.last().toLower();
}

const QStringList& TextPreviewCache::keywords(const QString& languageKey)
{
    return lookUp(keywordTables(), languageKey);
}

const QStringList& TextPreviewCache::typeKeywords(const QString& languageKey)
{
    return lookUp(typeTables(), languageKey);
}

// The token is plain text, not a pattern; patternsFor escapes it before compiling. Keys without a
// line comment, such as "json" or "html", give none and skip that pass.
std::optional<QString> TextPreviewCache::singleLineComment(const QString& key)
{
    if (usesSlashComments(key))
        return QStringLiteral("//");
    if (keyIn(key, {"py", "python", "rb", "sh", "bash", "zsh", "yaml", "yml"}))
        return QStringLiteral("#");
    if (key == QLatin1String("sql"))
        return QStringLiteral("--");
    return std::nullopt;
}

// Must name the same keys as multiLineCommentEnd, since patternsFor builds the block pattern only
// when both tokens are present.
std::optional<QString> TextPreviewCache::multiLineCommentStart(const QString& key)
{
    if (usesSlashComments(key))
        return QStringLiteral("/*");
    // Python uses the same three quotes to open and to close, so the lazy match in patternsFor
    // pairs them in order of appearance.
    if (keyIn(key, {"py", "python"}))
        return QStringLiteral("\"\"\"");
    if (keyIn(key, {"html", "xml", "svg"}))
        return QStringLiteral("<!--");
    return std::nullopt;
}

// Counterpart of multiLineCommentStart; the branches follow the same order, so that a key gets the
// closing token that belongs to its opening one.
std::optional<QString> TextPreviewCache::multiLineCommentEnd(const QString& key)
{
    if (usesSlashComments(key))
        return QStringLiteral("*/");
    if (keyIn(key, {"py", "python"}))
        return QStringLiteral("\"\"\"");
    if (keyIn(key, {"html", "xml", "svg"}))
        return QStringLiteral("-->");
    return std::nullopt;
}

// For keys not listed, a single quote starts nothing. In Rust, for example, the lifetimes in
// `<'a>(x: &'a str)` would otherwise pair up and colour the text between them as a string.
bool TextPreviewCache::colorsSingleQuotedStrings(const QString& key)
{
    return keyIn(key, {"py", "js", "ts", "jsx", "tsx", "rb", "yaml", "yml", "sh", "bash", "zsh"});
}

} // namespace quorvane
