#pragma once

#include <QHash>
#include <QtGlobal>

namespace quorvane {

// Tells physical presses from autorepeat. A held grabbed key repeats as
// release/press pairs that carry the same server time, so a press stamped
// like the last release of its key is a repeat.
class KeyRepeatFilter {
public:
    void noteRelease(quint32 keycode, quint32 time) { m_lastRelease.insert(keycode, time); }
    // True for a physical press.
    bool acceptPress(quint32 keycode, quint32 time) const
    {
        const auto it = m_lastRelease.constFind(keycode);
        return it == m_lastRelease.constEnd() || *it != time;
    }
    void clear() { m_lastRelease.clear(); }

private:
    QHash<quint32, quint32> m_lastRelease;
};

} // namespace quorvane
