/*
 * Turns an appearance mode into a palette and tells listeners about it. A fixed mode is settled
 * inside apply(), while a following mode waits for the source's signals, whose handlers go through
 * the same setScheme() and postDidChange() pair. The palette reaches the sink before the
 * notification goes out, so listeners find the new colours in place. m_followsSystem, written only
 * by apply(), decides whether the handlers act on what the source reports.
 */
#include "platform/system/AppearanceController.h"

#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/NotificationNames.h"

#include <QGuiApplication>

namespace quorvane {

AppearanceController::AppearanceController(ColorSchemeSource* source, NotificationCenter* center,
                                           PaletteSink sink, QObject* parent)
    : QObject(parent), m_source(source), m_center(center), m_sink(std::move(sink))
{
    // setScheme() calls the sink unchecked, so it must be callable even when there is no source.
    if (!m_sink)
        m_sink = [](const QPalette& p) { QGuiApplication::setPalette(p); };
    if (!m_source)
        return;
    connect(m_source, &ColorSchemeSource::schemeRead, this, [this](ColorScheme s) {
        // A reading that arrives after a switch to "Dark" or "Light" must not override that
        // choice.
        if (!m_followsSystem)
            return;
        setScheme(s);
        postDidChange();
    });
    connect(m_source, &ColorSchemeSource::schemeChanged, this, [this](ColorScheme s) {
        // Stricter than above: an unlisted mode such as "Auto" accepts a reading but ignores later
        // changes, because watching is off.
        if (!m_followsSystem || !m_source->isWatching())
            return;
        setScheme(s);
        postDidChange();
    });
}

bool AppearanceController::apply(const QString& mode)
{
    // The match is case-sensitive, so "dark" or an empty text follows the desktop. This is set
    // before requestScheme(), so even a reading emitted during that call is accepted.
    m_followsSystem = mode != QLatin1String("Dark") && mode != QLatin1String("Light");
    if (!m_followsSystem)
        setScheme(mode == QLatin1String("Dark") ? ColorScheme::dark : ColorScheme::light);
    const bool watch = mode == QLatin1String("System");
    // The pointer also turns null once the source is destroyed; following modes then fall back to
    // light.
    if (m_source) {
        m_source->setWatching(watch);
        if (m_followsSystem)
            m_source->requestScheme();
    } else if (m_followsSystem) {
        setScheme(ColorScheme::light);
    }
    // Posted even if the scheme stayed the same or a reading is still due, which then posts again.
    postDidChange();
    return m_source && m_source->isWatching();
}

void AppearanceController::setScheme(ColorScheme scheme)
{
    m_scheme = scheme;
    m_sink(palette(scheme));
}

void AppearanceController::postDidChange()
{
    (m_center ? *m_center : NotificationCenter::shared()).post(NotificationNames::appearanceDidChange);
}

QPalette AppearanceController::palette(ColorScheme scheme)
{
    if (scheme == ColorScheme::light) {
        // Argument order: window text, button, light, dark, mid, text, bright text, base, window.
        QPalette p(Qt::black, QColor(239, 239, 239), Qt::white, QColor(202, 202, 202), QColor(159, 159, 159),
                   Qt::black, Qt::white, Qt::white, QColor(239, 239, 239));
        p.setColor(QPalette::Highlight, QColor(48, 140, 198));
        p.setColor(QPalette::HighlightedText, Qt::white);
        p.setColor(QPalette::Link, QColor(0, 0, 255));
        p.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
        p.setColor(QPalette::ToolTipText, Qt::black);
        p.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
        p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(190, 190, 190));
        p.setColor(QPalette::Disabled, QPalette::Text, QColor(190, 190, 190));
        p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(190, 190, 190));
        return p;
    }
    const QColor window(53, 53, 53);
    const QColor disabled(127, 127, 127);
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, QColor(42, 42, 42));
    p.setColor(QPalette::AlternateBase, QColor(66, 66, 66));
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 128));
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Light, QColor(80, 80, 80));
    p.setColor(QPalette::Midlight, QColor(66, 66, 66));
    p.setColor(QPalette::Mid, QColor(40, 40, 40));
    p.setColor(QPalette::Dark, QColor(35, 35, 35));
    p.setColor(QPalette::Shadow, QColor(20, 20, 20));
    p.setColor(QPalette::Link, QColor(42, 130, 218));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::white);
    // Calls without a group set every group, so the disabled colours must come last.
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    p.setColor(QPalette::Disabled, QPalette::Text, disabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, disabled);
    return p;
}

} // namespace quorvane
