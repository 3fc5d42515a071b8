/*
 * Builds the complete HTML document for a rendered Markdown note by joining a fixed head, the
 * fragment and a fixed tail. An optional style rule can be placed before the fragment, so that the
 * page is faded from its first paint. fadeRule writes that rule, and the preview view also uses it
 * to change the fade of a page already loaded.
 */
#include "views/markdown/MarkdownPage.h"

#include <algorithm>
#include <cmath>

namespace quorvane::MarkdownPage {

const QString& head()
{
    // Built on the first call and kept, so the returned reference stays valid. The style policy
    // must go on allowing inline styles, or neither this sheet nor the fade style would apply.
    // Both colour sets are repeated in the preview view's colorSchemeScript, so a changed colour
    // has to be changed there as well.
    static const QString text = QStringLiteral(R"HEAD(<!doctype html>
<html>
<head>
  <meta charset="utf-8">
  <meta name="viewport" content="width=device-width, initial-scale=1">
  <meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src https: http: data:; style-src 'unsafe-inline'; script-src 'none'; connect-src 'none'; frame-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'">
  <style>
    :root {
      color-scheme: light dark;
      --fg: #060606;
      --body-fg: #4b4c52;
      --muted: #6b6e7b;
      --link: #2c65cf;
      --border: #e4e4e8;
      --divider: #d0d0d3;
      --code-bg: #f7f7f9;
      --row-alt: #f7f7f9;
    }
    @media (prefers-color-scheme: dark) {
      :root {
        --fg: #fbfbfc;
        --body-fg: #a6a7af;
        --muted: #9294a0;
        --link: #4c8ef8;
        --border: #42444e;
        --divider: #333438;
        --code-bg: #25262a;
        --row-alt: #25262a;
      }
    }
    html, body { margin: 0; padding: 0; background: transparent; }
    body {
      color: var(--body-fg);
      font: 16px/1.5 -apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif;
      overflow-wrap: break-word;
      -webkit-text-size-adjust: 100%;
    }
    main { box-sizing: border-box; padding: 30px 70px; }
    p { margin: 0 0 16px; }
    h1, h2, h3, h4, h5, h6 { font-weight: 600; line-height: 1.25; }
    h1, h2, h3, h4, h5 { color: var(--fg); }
    h1, h2 { border-bottom: 1px solid var(--divider); padding-bottom: .3em; }
    h1 { font-size: 2em; margin: 24px 0 16px; }
    h2 { font-size: 1.5em; margin: 24px 0 16px; }
    h3 { font-size: 1.25em; margin: 24px 0 16px; }
    h4 { font-size: 1em; margin: 24px 0 16px; }
    h5 { font-size: .875em; margin: 24px 0 16px; }
    h6 { color: var(--muted); font-size: .85em; margin: 24px 0 16px; }
    a { color: var(--link); }
    blockquote {
      border-left: .2em solid var(--border);
      color: var(--muted);
      margin: 0 0 16px;
      padding: 0 1em;
    }
    ul, ol { margin: 0 0 16px; padding-left: 2em; }
    li::marker { color: var(--body-fg); }
    li + li { margin-top: .25em; }
    code, pre { font-family: ui-monospace, SFMono-Regular, Menlo, monospace; }
    code { background: var(--code-bg); border-radius: 4px; font-size: .85em; padding: .2em .4em; }
    pre {
      background: var(--code-bg);
      border-radius: 6px;
      margin: 0 0 16px;
      overflow: auto;
      padding: 16px;
    }
    pre code { background: transparent; padding: 0; }
    table { border-collapse: collapse; display: block; margin: 0 0 16px; max-width: 100%; overflow: auto; }
    th, td { border: 1px solid var(--border); padding: 6px 13px; }
    tr:nth-child(even) { background: var(--row-alt); }
    hr { border: 0; border-top: 4px solid var(--divider); margin: 24px 0; }
    img { max-width: 100%; }
    input[type="checkbox"] { accent-color: var(--body-fg); margin-right: .4em; }
  </style>
</head>
<body><main>)HEAD");
    return text;
}

const QString& tail()
{
    // Closes the main, body and html elements that the head leaves open, so the two must change
    // together.
    static const QString text = QStringLiteral("</main></body>\n</html>");
    return text;
}

QString page(const QString& fragment)
{
    // The fragment goes in as it is and must already be HTML. Plain joining, unlike arg(), leaves
    // a "%1" in the note's text alone.
    return head() + fragment + tail();
}

QString fadeRule(double opacity, const QColor& page, const QColor& backdrop)
{
    // A NaN or infinite opacity counts as fully opaque; 1.7 becomes 1 and -0.2 becomes 0.
    const double clamped = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
    // The HexRgb form drops any alpha, so callers pass opaque colours: (18, 18, 18) becomes
    // #121212.
    const auto css = [](const QColor& color) { return color.toRgb().name(QColor::HexRgb); };
    // The body fades as one, on its own page colour, over the root's
    // backdrop: text and page keep their contrast and the fade shows on both.
    return QStringLiteral("html { background: %1; } body { background: %2; min-height: 100vh; opacity: %3; }")
        .arg(css(backdrop), css(page))
        .arg(clamped, 0, 'f', 3);
}

QString page(const QString& fragment, const QString& rule)
{
    // Without a rule no style element is written, and the view's fade script then creates one when
    // it first runs. With a rule, that script finds the element by its id and replaces its text.
    if (rule.isEmpty())
        return page(fragment);
    // A style in the body is honoured; keeping the fixed head untouched
    // keeps the content security policy first in the document.
    return head() + QStringLiteral("<style id=\"%1\">%2</style>").arg(QLatin1String(fadeStyleID), rule) + fragment +
           tail();
}

} // namespace quorvane::MarkdownPage
