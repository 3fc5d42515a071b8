/*
 * Draws a row of capture controls that writes the user's choices into ScreenCaptureService and
 * paints back what the service holds. A click runs the item's action on the service; the service's
 * changed signal leads to refresh, which sets the active items and rebuilds the options menu from
 * scratch. Items and buttons hold pointers into the toolbar's own m_env for symbols and theme, so
 * a theme change is one stored bool plus a repaint. The folder chooser answers later, possibly
 * after the toolbar has gone, so its callback reaches the service directly and the toolbar through
 * a guarded pointer.
 */
#include "views/capture/CaptureToolbar.h"

#include "views/capture/ScreenCaptureService.h"
#include "views/chrome/FileDialogCompletion.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStandardPaths>
#include <QToolButton>
#include <QWindow>

namespace quorvane {

namespace {

// These strings are the keys handed to standardFolder and, through tr, the menu titles; their
// order here is the order in the menu.
const QStringList quickLocationKinds = {QStringLiteral("Desktop"), QStringLiteral("Documents"),
                                        QStringLiteral("Pictures")};

QColor activeColour(bool dark)
{
    return dark ? QColor(255, 255, 255, 235) : QColor(28, 28, 30);
}

QColor inactiveColour(bool dark)
{
    return dark ? QColor(255, 255, 255, 158) : QColor(99, 99, 102);
}

// The fallback when the environment brings no standardFolder. A kind other than Desktop or
// Documents ends at Pictures, so a new quick location needs a branch of its own here.
QString defaultStandardFolder(const QString& kind)
{
    const QStandardPaths::StandardLocation location = kind == QLatin1String("Desktop") ? QStandardPaths::DesktopLocation
        : kind == QLatin1String("Documents")                                            ? QStandardPaths::DocumentsLocation
                                                                                         : QStandardPaths::PicturesLocation;
    const QStringList found = QStandardPaths::standardLocations(location);
    return found.isEmpty() ? QString() : found.front();
}

// A symbol image tinted in `colour`, or nothing.
QImage symbolImage(const CursorMagnifierRenderer::SymbolSource* symbols, const QString& name, int side,
                   const QColor& colour)
{
    // Both the pointer and the function behind it may be empty; callers get a null image and then
    // draw without a symbol.
    if (!symbols || !*symbols)
        return {};
    QImage image = (*symbols)(name, side).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    QPainter p(&image);
    // SourceAtop paints only where the symbol already has coverage and keeps its alpha, so the
    // fill colours the shape and leaves the surroundings transparent.
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(image.rect(), colour);
    return image;
}

class CaptureButton : public QAbstractButton {
public:
    CaptureButton(const CursorMagnifierRenderer::SymbolSource* symbols, QWidget* parent)
        : QAbstractButton(parent), m_symbols(symbols)
    {
        setFixedSize(40, 40);
        // A click leaves the keyboard focus where it is, so Escape, Return and the digits keep
        // reaching the panel.
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(tr("Capture"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 122, 255));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        // Asked for in device pixels: at ratio 2 a 40 pixel image goes into the 20 point box
        // below, so it stays sharp.
        const QImage camera = symbolImage(m_symbols, QStringLiteral("camera.fill"), 20 * devicePixelRatio(), Qt::white);
        if (!camera.isNull())
            painter.drawImage(CursorMagnifierRenderer::aspectFitRect(camera.size(), QRectF(10, 10, 20, 20)), camera);
    }

private:
    const CursorMagnifierRenderer::SymbolSource* m_symbols;
};

class CancelButton : public QAbstractButton {
public:
    CancelButton(const CursorMagnifierRenderer::SymbolSource* symbols, const bool* dark, QWidget* parent)
        : QAbstractButton(parent), m_symbols(symbols), m_dark(dark)
    {
        setFixedSize(28, 28);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(tr("Cancel"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QColor colour = inactiveColour(*m_dark);
        const QImage cross = symbolImage(m_symbols, QStringLiteral("xmark"), 14 * devicePixelRatio(), colour);
        if (!cross.isNull()) {
            painter.drawImage(CursorMagnifierRenderer::aspectFitRect(cross.size(), QRectF(7, 7, 14, 14)), cross);
            return;
        }
        // Without a symbol set the cross is drawn by hand.
        painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(9, 9), QPointF(19, 19));
        painter.drawLine(QPointF(19, 9), QPointF(9, 19));
    }

private:
    const CursorMagnifierRenderer::SymbolSource* m_symbols;
    const bool* m_dark;
};

} // namespace

// ---- Items ----------------------------------------------------------------------------

CaptureToolbarItem::CaptureToolbarItem(const QString& caption, QWidget* parent) : QAbstractButton(parent)
{
    setText(caption);
    setFocusPolicy(Qt::NoFocus);
}

void CaptureToolbarItem::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    update();
}

void CaptureToolbarItem::setActive(bool active)
{
    m_active = active;
    update();
}

// Keeps the addresses, not copies: both must outlive the item's painting, and a later change of
// the bool shows at the next paint.
void CaptureToolbarItem::setLook(const CursorMagnifierRenderer::SymbolSource* symbols, const bool* dark)
{
    m_symbols = symbols;
    m_dark = dark;
}

// The layout takes its room from here, and paintEvent relies on the same sums. A caption 40 wide
// gives max(54, 41) + 12 = 66, one 70 wide gives 71 + 12 = 83. In height, 8 above, 24 of symbol, 4
// of gap, the text and 8 below make 24 + 4 + 13 + 16 = 57 for text 13 high.
QSize CaptureToolbarItem::sizeHint() const
{
    QFont caption = font();
    caption.setPointSizeF(10);
    caption.setWeight(QFont::Medium);
    // At least 54 wide, never cut: the caption keeps its full width.
    const int width = std::max(54, QFontMetrics(caption).horizontalAdvance(text()) + 1);
    const int height = 24 + 4 + QFontMetrics(caption).height();
    return {width + 12, height + 16};
}

void CaptureToolbarItem::paintEvent(QPaintEvent*)
{
    const bool dark = m_dark ? *m_dark : true;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (m_active) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(dark ? QColor(255, 255, 255, 31) : QColor(0, 0, 0, 20));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const QColor colour = m_active ? activeColour(dark) : inactiveColour(dark);
    const QRectF symbolBox(0, 8, width(), 24);
    const QImage symbol = symbolImage(m_symbols, m_symbol, int(18 * devicePixelRatioF()), colour);
    if (!symbol.isNull())
        painter.drawImage(CursorMagnifierRenderer::aspectFitRect(symbol.size(), symbolBox.adjusted(0, 3, 0, -3)), symbol);
    QFont caption = font();
    caption.setPointSizeF(10);
    caption.setWeight(QFont::Medium);
    painter.setFont(caption);
    painter.setPen(colour);
    // The symbol box ends at 8 + 24 = 32, so the caption starts at 36, as sizeHint reckons.
    painter.drawText(QRectF(0, symbolBox.bottom() + 4, width(), QFontMetricsF(caption).height()), Qt::AlignCenter,
                     text());
}

// ---- Toolbar ----------------------------------------------------------------------------

CaptureToolbar::CaptureToolbar(ScreenCaptureService& service, std::function<void()> onStartCapture,
                               std::function<void()> onCancel, Environment environment, QWidget* parent)
    : QWidget(parent), m_service(service), m_env(std::move(environment))
{
    if (!m_env.standardFolder)
        m_env.standardFolder = defaultStandardFolder;
    if (!m_env.chooseFolder) {
        m_env.chooseFolder = [this](std::function<void(const std::optional<QString>&)> done) {
            // Not the toolbar's child: a folder chosen after the toolbar
            // closed still arrives. It stands above the toolbar all the same.
            auto* dialog = new QFileDialog(nullptr);
            dialog->setFileMode(QFileDialog::Directory);
            dialog->setOption(QFileDialog::ShowDirsOnly, true);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            // The toolbar stays on top: the chooser must too, or the toolbar covers its buttons.
            dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
            // winId makes the native window now; before that windowHandle is null and the
            // transient parent could not be set.
            dialog->winId();
            if (QWindow* panel = window()->windowHandle())
                dialog->windowHandle()->setTransientParent(panel);
            closeCompletionListWhenFinished(*dialog);
            // The dialog itself is the context, not the toolbar, so this connection lives on when
            // the toolbar is deleted. On a cancel done hears nullopt, which lets the caller give
            // the keys back.
            QObject::connect(dialog, &QFileDialog::finished, dialog,
                             [done, dialog](int result) {
                                 const QStringList chosen = dialog->selectedFiles();
                                 if (result == QDialog::Accepted && !chosen.isEmpty())
                                     done(chosen.first());
                                 else
                                     done(std::nullopt);
                             });
            dialog->open();
        };
    }
    setAttribute(Qt::WA_TranslucentBackground);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(0);
    const auto group = [row](int spacing, int padding) {
        auto* layout = new QHBoxLayout;
        layout->setSpacing(spacing);
        layout->setContentsMargins(padding, 0, padding, 0);
        row->addLayout(layout);
        return layout;
    };
    const auto divider = [this, row] {
        auto* line = new QWidget(this);
        // applyTheme finds these lines by the object name, so the name must be the same in both
        // places.
        line->setObjectName(QStringLiteral("divider"));
        line->setFixedSize(1, 24);
        row->addWidget(line);
    };
    // Builds an item whose click first runs the action and then saves the settings, so the saved
    // state includes the new choice. It also enters m_items, where item looks the caption up;
    // refresh asks with the same tr captions, so a caption changed here must change there.
    const auto addItem = [this](QHBoxLayout* layout, const QString& caption, const QString& symbol,
                                std::function<void()> action) {
        auto* item = new CaptureToolbarItem(caption, this);
        item->setSymbol(symbol);
        item->setLook(&m_env.symbols, &m_env.darkTheme);
        connect(item, &QAbstractButton::clicked, this, [this, action] {
            action();
            m_service.saveSettings();
        });
        layout->addWidget(item);
        m_items << item;
    };

    using Mode = ScreenCaptureService::Mode;
    using Destination = ScreenCaptureService::Destination;
    QHBoxLayout* modes = group(4, 12);
    addItem(modes, tr("Region"), QStringLiteral("rectangle.dashed"), [this] { m_service.setCurrentMode(Mode::region); });
    addItem(modes, tr("Window"), QStringLiteral("macwindow"), [this] { m_service.setCurrentMode(Mode::window); });
    addItem(modes, tr("Full Screen"), QStringLiteral("rectangle.fill"),
            [this] { m_service.setCurrentMode(Mode::fullScreen); });
    divider();
    QHBoxLayout* destinations = group(4, 8);
    addItem(destinations, tr("Sidebar"), QStringLiteral("sidebar.left"),
            [this] { m_service.setCurrentDestination(Destination::sidebar); });
    addItem(destinations, tr("Clipboard"), QStringLiteral("doc.on.clipboard"),
            [this] { m_service.setCurrentDestination(Destination::clipboard); });
    addItem(destinations, tr("Side & Clip"), QStringLiteral("square.and.arrow.down.on.square"),
            [this] { m_service.setCurrentDestination(Destination::sidebarAndClipboard); });
    // The save folder is kept as it is, unchecked: a capture checks it.
    addItem(destinations, tr("Folder"), QStringLiteral("folder"),
            [this] { m_service.setCurrentDestination(Destination::folder); });

    // Made without addItem: its click opens a menu and saves nothing, and item does not find it
    // since it is not in m_items.
    auto* options = new CaptureToolbarItem(tr("Options"), this);
    options->setSymbol(QStringLiteral("ellipsis"));
    options->setLook(&m_env.symbols, &m_env.darkTheme);
    m_options = new QMenu(options);
    connect(options, &QAbstractButton::clicked, this,
            [this, options] { m_options->popup(options->mapToGlobal(QPoint(-4, options->height()))); });
    destinations->addWidget(options);
    divider();
    QHBoxLayout* edit = group(0, 4);
    addItem(edit, tr("Edit"), QStringLiteral("pencil.and.outline"),
            [this] { m_service.setEditAfterCapture(!m_service.editAfterCapture()); });
    divider();
    QHBoxLayout* actions = group(10, 12);
    m_capture = new CaptureButton(&m_env.symbols, this);
    m_cancel = new CancelButton(&m_env.symbols, &m_env.darkTheme, this);
    connect(m_capture, &QAbstractButton::clicked, this, [onStartCapture] {
        if (onStartCapture)
            onStartCapture();
    });
    connect(m_cancel, &QAbstractButton::clicked, this, [onCancel] {
        if (onCancel)
            onCancel();
    });
    actions->addWidget(m_capture);
    actions->addWidget(m_cancel);

    connect(&m_service, &ScreenCaptureService::changed, this, &CaptureToolbar::refresh);
    // The marks are rebuilt before the menu shows as well. Qt flips a checkable action's mark when
    // it is triggered, so after Other Location is picked and the chooser cancelled the old marks
    // would be wrong; folders may also have come or gone since.
    connect(m_options, &QMenu::aboutToShow, this, &CaptureToolbar::refresh);
    // Comes last: refresh uses the items, the menu and the dividers made above.
    refresh();
}

// Gives the path only when it is an existing directory, and an empty string otherwise. refresh
// disables the entry for an empty result, and isPresetPath skips it.
QString CaptureToolbar::folder(const QString& kind) const
{
    const QString found = m_env.standardFolder ? m_env.standardFolder(kind) : QString();
    // The desktop names these folders even where they were never made.
    return !found.isEmpty() && QFileInfo(found).isDir() ? found : QString();
}

// Decides whether Other Location carries the mark in refresh. With a Desktop of /home/u/Desktop,
// that exact text is a preset while /home/u/Desktop/ with a final slash is not.
bool CaptureToolbar::isPresetPath(const QString& path) const
{
    // Plain text comparison: a link or another letter case is another place.
    for (const QString& kind : quickLocationKinds)
        if (const QString found = folder(kind); !found.isEmpty() && found == path)
            return true;
    return false;
}

CaptureToolbarItem* CaptureToolbar::item(const QString& caption) const
{
    for (CaptureToolbarItem* item : m_items)
        if (item->text() == caption)
            return item;
    return nullptr;
}

QStringList CaptureToolbar::markedOptions() const
{
    QStringList marked;
    for (const QAction* action : m_options->actions())
        if (action->isCheckable() && action->isChecked())
            marked << action->text();
    return marked;
}

// Copies the service's state into the items and the menu. It writes nothing back itself; only the
// menu actions connected here do, when triggered. That keeps the changed signal from starting a
// loop.
void CaptureToolbar::refresh()
{
    using Mode = ScreenCaptureService::Mode;
    using Destination = ScreenCaptureService::Destination;
    const Mode mode = m_service.currentMode();
    const Destination destination = m_service.currentDestination();
    item(tr("Region"))->setActive(mode == Mode::region);
    item(tr("Window"))->setActive(mode == Mode::window);
    item(tr("Full Screen"))->setActive(mode == Mode::fullScreen);
    item(tr("Sidebar"))->setActive(destination == Destination::sidebar);
    item(tr("Clipboard"))->setActive(destination == Destination::clipboard);
    item(tr("Side & Clip"))->setActive(destination == Destination::sidebarAndClipboard);
    item(tr("Folder"))->setActive(destination == Destination::folder);
    CaptureToolbarItem* edit = item(tr("Edit"));
    edit->setActive(m_service.editAfterCapture());
    edit->setSymbol(m_service.editAfterCapture() ? QStringLiteral("pencil.and.outline") : QStringLiteral("pencil"));

    // The menu is rebuilt so its marks always follow the service.
    m_options->clear();
    // A folder counts as marked only while captures go to a folder. With the save folder on the
    // Desktop and the destination Clipboard, no location is marked; with the destination Folder,
    // Desktop is.
    const bool toFolder = destination == Destination::folder;
    const QString saveFolder = m_service.saveFolder();
    m_options->addSection(tr("Quick Locations"));
    for (const QString& kind : quickLocationKinds) {
        QAction* action = m_options->addAction(tr(kind.toUtf8().constData()));
        const QString found = folder(kind);
        action->setCheckable(true);
        action->setEnabled(!found.isEmpty());
        action->setChecked(!found.isEmpty() && toFolder && saveFolder == found);
        connect(action, &QAction::triggered, this, [this, found] {
            if (!found.isEmpty())
                m_service.applySaveFolderSelection(found);
        });
    }
    m_options->addSeparator();
    QAction* other = m_options->addAction(tr("Other Location..."));
    other->setCheckable(true);
    // Marked for a folder that no quick location matches, such as /data/shots, so the menu shows a
    // mark whenever the destination is Folder.
    other->setChecked(toFolder && !isPresetPath(saveFolder));
    connect(other, &QAction::triggered, this, [this] {
        // The service outlives the toolbar: a folder chosen after the toolbar
        // closed still reaches it.
        ScreenCaptureService* service = &m_service;
        QPointer<CaptureToolbar> self(this);
        m_env.chooseFolder([service, self](const std::optional<QString>& chosen) {
            if (chosen && !chosen->isEmpty())
                service->applySaveFolderSelection(*chosen);
            // The chooser, and the refusal of a folder, took the keys: the
            // toolbar still on the screen gets them back.
            if (self)
                self->takeKeysBack();
        });
    });
    m_options->addSeparator();
    QAction* hide = m_options->addAction(tr("Hide App During Capture"));
    hide->setCheckable(true);
    hide->setChecked(m_service.hideAppDuringCapture());
    connect(hide, &QAction::triggered, this, [this] {
        m_service.setHideAppDuringCapture(!m_service.hideAppDuringCapture());
        // This action does not go through addItem, so it saves the settings itself.
        m_service.saveSettings();
    });

    applyTheme();
}

void CaptureToolbar::takeKeysBack()
{
    QWidget* panel = window();
    // The chooser's answer may come when the panel is already hidden for a capture; raising or
    // activating it then would disturb what is on the screen.
    if (!panel->isVisible())
        return;
    panel->raise();
    panel->activateWindow();
    // The toolbar handles no keys, so Qt passes them up to the panel that holds it, which acts on
    // Escape, Return and the digits.
    setFocus(Qt::ActiveWindowFocusReason);
}

void CaptureToolbar::setDarkTheme(bool dark)
{
    m_env.darkTheme = dark;
    applyTheme();
}

void CaptureToolbar::applyTheme()
{
    // The items and buttons read the theme through the environment when
    // they paint; the dividers keep it in their palette.
    const QColor border = m_env.darkTheme ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 26);
    for (QWidget* line : findChildren<QWidget*>(QStringLiteral("divider"))) {
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, border);
        line->setPalette(palette);
        // A plain QWidget draws nothing by itself; only with this does the Window colour fill the
        // line.
        line->setAutoFillBackground(true);
    }
    update();
    // The children hold only a pointer to the theme bool and hear nothing of its change, so each
    // is told to repaint.
    for (QWidget* child : findChildren<QWidget*>())
        child->update();
}

void CaptureToolbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // A 1 wide pen is centred on its path. Moving the path in by 0.5 keeps the stroke inside: at
    // width 600 it runs from 0 to 1 and from 599 to 600, unclipped and on whole pixels at ratio 1.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(m_env.darkTheme ? QColor(0, 0, 0, 240) : QColor(246, 246, 246));
    painter.setPen(QPen(m_env.darkTheme ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 26), 1));
    painter.drawRoundedRect(shape, 12, 12);
}

} // namespace quorvane
