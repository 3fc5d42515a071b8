#pragma once

#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "views/chrome/ChromeTypes.h"

#include <QDir>
#include <QEnterEvent>
#include <QCoreApplication>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace quorvane::test {

// Records what the chrome asks of the window manager, in order.
class RecordingToolbarHost final : public ToolbarHost {
public:
    void dismissToolbarImmediately() override
    {
        calls << QStringLiteral("dismiss");
        hovered = false;
    }
    bool toolbarIsHovered() const override { return hovered; }
    void setToolbarIsHovered(bool value) override { hovered = value; }
    void handleToolbarVisibilityChange(bool value) override
    {
        calls << (value ? QStringLiteral("visibility:true") : QStringLiteral("visibility:false"));
    }

    bool hovered = false;
    QStringList calls;
};

// A private settings store as the standard one, so "Appearance" and
// "DockRevealMode" can be set per test.
class ChromeSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_defaults = std::make_unique<Defaults>(QDir(m_dir.path()).filePath(QStringLiteral("settings.json")));
        Defaults::setStandard(m_defaults.get());
    }
    void TearDown() override { Defaults::setStandard(nullptr); }

    Defaults& defaults() { return *m_defaults; }
    void setAppearance(const QString& mode) { m_defaults->set(SettingsKeys::appearance, mode); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Defaults> m_defaults;
};

inline void sendEnter(QWidget* widget)
{
    QEnterEvent event(QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)), widget->mapToGlobal(QPointF(1, 1)));
    QCoreApplication::sendEvent(widget, &event);
}

inline void sendLeave(QWidget* widget)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
}

// Looking at a widget: with QUORVANE_SHOT_DIR set, its picture is written
// there under the given name.
inline void keepShot(QWidget* widget, const QString& name)
{
    const QByteArray dir = qgetenv("QUORVANE_SHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    widget->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
}

// The colour at a point of the widget's picture.
inline QColor pixelAt(QWidget* widget, QPoint point)
{
    return widget->grab().toImage().pixelColor(point);
}

} // namespace quorvane::test
