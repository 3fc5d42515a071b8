#pragma once

#include "views/capture/CursorMagnifierRenderer.h"

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;
class QToolButton;

namespace quorvane {

class ScreenCaptureService;

// One item of the capture toolbar: a symbol over a caption, on a soft fill
// while active. Never takes the keyboard focus.
class CaptureToolbarItem : public QAbstractButton {
    Q_OBJECT
public:
    CaptureToolbarItem(const QString& caption, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol);
    void setActive(bool active);
    bool isActive() const { return m_active; }
    QString symbol() const { return m_symbol; }
    void setLook(const CursorMagnifierRenderer::SymbolSource* symbols, const bool* dark);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    bool m_active = false;
    const CursorMagnifierRenderer::SymbolSource* m_symbols = nullptr;
    const bool* m_dark = nullptr;
};

// What the capture toolbar needs of its surroundings.
struct CaptureToolbarEnvironment {
    // The user's Desktop, Documents and Pictures folders; empty: none.
    std::function<QString(const QString& kind)> standardFolder;
    // Asks for a folder without blocking; the answer (or nothing) comes later.
    std::function<void(std::function<void(const std::optional<QString>&)>)> chooseFolder;
    CursorMagnifierRenderer::SymbolSource symbols;
    bool darkTheme = true;
};

// The capture toolbar: mode, destination with the save-folder options, edit
// after capture, and the capture and cancel buttons. It keeps no choice of
// its own: every control writes the capture service, and the toolbar shows
// whatever the service holds, whoever changed it.
class CaptureToolbar : public QWidget {
    Q_OBJECT
public:
    using Environment = CaptureToolbarEnvironment;

    CaptureToolbar(ScreenCaptureService& service, std::function<void()> onStartCapture,
                   std::function<void()> onCancel, Environment environment = {}, QWidget* parent = nullptr);

    // Reads the service again (it also does on every change of the service).
    void refresh();
    // A new light or dark appearance, shown at once.
    void setDarkTheme(bool dark);
    bool isDarkTheme() const { return m_env.darkTheme; }

    CaptureToolbarItem* item(const QString& caption) const;
    QMenu* optionsMenu() const { return m_options; }
    // Marked entries of the options menu, by title.
    QStringList markedOptions() const;
    QAbstractButton* captureButton() const { return m_capture; }
    QAbstractButton* cancelButton() const { return m_cancel; }
    // Makes the toolbar's window the one that takes the keys again, after a
    // dialog of its own has had them.
    void takeKeysBack();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTheme();
    QString folder(const QString& kind) const;
    bool isPresetPath(const QString& path) const;

    ScreenCaptureService& m_service;
    Environment m_env;
    QList<CaptureToolbarItem*> m_items;
    QMenu* m_options = nullptr;
    QAbstractButton* m_capture = nullptr;
    QAbstractButton* m_cancel = nullptr;
};

} // namespace quorvane
