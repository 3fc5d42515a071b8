#pragma once

#include <QColor>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWebEnginePage;

namespace quorvane {

// One coloured run of a text: characters [start, start + length).
struct ColorSpan {
    int start = 0;
    int length = 0;
    QColor color;
    bool bold = false;
    bool italic = false;
};

// Turns a whole text into coloured runs for a language, in a light or dark
// theme. Answers later on the main thread, or with nothing when it cannot.
class CodeColorizer {
public:
    using Done = std::function<void(std::optional<std::vector<ColorSpan>>)>;
    virtual ~CodeColorizer() = default;
    virtual void colorize(const QString& text, const QString& language, bool dark, Done done) = 0;
};

// highlight.js (bundled) in one hidden web page of our own, with the "xcode"
// and "atom-one-dark" themes; the runs carry the theme's computed colours.
class HighlightJsColorizer final : public QObject, public CodeColorizer {
    Q_OBJECT
public:
    explicit HighlightJsColorizer(QObject* parent = nullptr);
    ~HighlightJsColorizer() override;

    // Whether the bundled script is there.
    static bool isAvailable();
    void colorize(const QString& text, const QString& language, bool dark, Done done) override;
    static HighlightJsColorizer& shared();

private:
    void runPending();

    QWebEnginePage* m_page = nullptr;
    bool m_ready = false;
    struct Request {
        QString text;
        QString language;
        bool dark;
        Done done;
    };
    std::vector<Request> m_pending;
};

} // namespace quorvane
