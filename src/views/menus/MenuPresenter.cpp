/*
 * Builds popup menus from entry descriptions and dresses them. build makes a menu, applies the
 * look and then fills it; fill hands each entry to addEntry, which appends an action, separator,
 * nested menu or embedded widget and calls fill again for a submenu's children. The look travels
 * as a dynamic property on the menus and must be set before filling, because icons are tinted from
 * the palette of that moment and submenus copy the property. Handlers are copied out of the
 * entries, so the descriptions may go away once the menu is filled.
 */
#include "views/menus/MenuPresenter.h"

#include "platform/system/AppearanceController.h"
#include "views/capture/ColorChipGrid.h"
#include "views/chrome/PanelFrame.h"
#include "views/chrome/SymbolIcons.h"

#include <QActionGroup>
#include <QEvent>
#include <QFileInfo>
#include <QStandardPaths>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPointer>
#include <QStyleOptionMenuItem>
#include <QToolButton>
#include <QWidgetAction>

namespace quorvane {

namespace {

constexpr int menuIconSide = 16;
constexpr qreal canvasLookRadius = 8;
const char* const lookProperty = "quorvaneMenuLook";

// Cuts a popup to its rounded frame at every resize. A mask, not a
// translucent window: the corners show what lies under them with or without
// a compositor, and the style keeps drawing the menu as it always does.
class RoundedCut final : public QObject {
public:
    // The popup is parent as well as target, so the filter lives exactly as long as the widget it
    // watches.
    explicit RoundedCut(QWidget* popup) : QObject(popup), m_popup(popup)
    {
        popup->installEventFilter(this);
        cut();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_popup && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            cut();
        // The base filter returns false, so the popup still handles the event itself.
        return QObject::eventFilter(watched, event);
    }

private:
    void cut()
    {
        const QRegion region = PanelFrame::region(m_popup->rect(), canvasLookRadius);
        // An unchanged region is not set again, and an empty one leaves the present mask as it is.
        if (!region.isEmpty() && m_popup->mask() != region)
            m_popup->setMask(region);
    }
    QWidget* m_popup;
};

// Picks the icon by source: an entry without a symbol falls back to its desktop icon, which is not
// tinted. Symbols take the destructive red or the menu's current text colour, so a later palette
// change does not recolour them.
QIcon entryIcon(const MenuEntry& entry, const QMenu& menu)
{
    if (entry.icon.isEmpty())
        return MenuPresenter::desktopIcon(entry.desktopIcon);
    const QColor color = entry.destructive ? EntryMenu::destructiveColor() : menu.palette().color(QPalette::Text);
    if (entry.checked)
        return SymbolIcons::checkableIcon(entry.icon, color, menuIconSide);
    return SymbolIcons::icon(entry.icon, color, menuIconSide);
}

// Every menu from `menu` up to the one that opened the chain, innermost first.
QList<QPointer<QMenu>> menuChain(QMenu* menu)
{
    // Guarded pointers, because the caller runs a handler between collecting the chain and closing
    // it, and a menu may be deleted in between.
    QList<QPointer<QMenu>> chain;
    for (QObject* object = menu; object; object = object->parent()) {
        if (auto* level = qobject_cast<QMenu*>(object))
            chain << QPointer<QMenu>(level);
    }
    return chain;
}

void addEntry(QMenu& menu, const MenuEntry& entry)
{
    switch (entry.kind) {
    case MenuEntry::Kind::separator:
        menu.addSeparator();
        return;
    case MenuEntry::Kind::submenu: {
        auto* submenu = new EntryMenu(entry.title, &menu);
        // An unset property reads as 0, which is MenuLook::appearance, so only a canvas menu
        // passes its look on. This comes before the icon and the children, which depend on it.
        MenuPresenter::applyLook(*submenu, MenuLook(menu.property(lookProperty).toInt()));
        submenu->setIcon(entryIcon(entry, menu));
        MenuPresenter::fill(*submenu, entry.children);
        QAction* opener = menu.addMenu(submenu);
        opener->setEnabled(entry.enabled);
        return;
    }
    case MenuEntry::Kind::segmented: {
        auto* action = new QWidgetAction(&menu);
        action->setDefaultWidget(new MenuSegmentedControl(entry.segments, entry.selectedSegment,
                                                          entry.width > 0 ? entry.width : 160, entry.onSegment));
        // The widget covers the text, which still gives findAction and titles something to go by:
        // segments "A" and "B" make "A|B".
        action->setText(entry.segments.join(QLatin1Char('|')));
        action->setEnabled(entry.enabled);
        menu.addAction(action);
        return;
    }
    case MenuEntry::Kind::colorGrid: {
        auto* action = new QWidgetAction(&menu);
        QPointer<QMenu> host = &menu;
        const auto onChip = entry.onChip;
        auto* grid = new ColorChipGrid(entry.chips, entry.selectedChip, [host, onChip](const std::optional<QString>& color) {
            // A pick ends the whole menu, not only the palette's submenu.
            const QList<QPointer<QMenu>> chain = host ? menuChain(host.data()) : QList<QPointer<QMenu>>();
            // The chain was collected before this call, since the handler may destroy the menus.
            // Levels that are gone read as null below and are skipped; the rest close from the
            // innermost outwards.
            if (onChip)
                onChip(color);
            for (const QPointer<QMenu>& level : chain) {
                if (level)
                    level->close();
            }
        });
        action->setDefaultWidget(grid);
        action->setText(QStringLiteral("[colors]"));
        menu.addAction(action);
        return;
    }
    case MenuEntry::Kind::action:
        break;
    }
    QAction* action = menu.addAction(entryIcon(entry, menu), entry.title);
    action->setEnabled(entry.enabled);
    // Only a checked entry becomes checkable; an unchecked one stays a plain action.
    if (entry.checked) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    if (!entry.shortcut.isEmpty()) {
        // Shown for the user; the window's own shortcuts answer the keys.
        action->setShortcut(entry.shortcut);
        action->setShortcutContext(Qt::WidgetShortcut);
    }
    if (entry.destructive)
        action->setProperty("destructive", true);
    if (entry.action) {
        // QMenu hides itself before it triggers, so an action may open a dialog.
        QObject::connect(action, &QAction::triggered, &menu, [run = entry.action] { run(); });
    }
}

} // namespace

void EntryMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const
{
    QMenu::initStyleOption(option, action);
    // A disabled destructive entry keeps the ordinary disabled colours, so it does not look
    // available.
    if (action && action->property("destructive").toBool() && action->isEnabled()) {
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            option->palette.setColor(role, destructiveColor());
    }
}

// Each segment's button id is its index in `labels`, which is what the handler receives. A
// `selectedIndex` outside the list leaves no segment checked, and selectedIndex() then returns -1.
MenuSegmentedControl::MenuSegmentedControl(const QStringList& labels, int selectedIndex, int width,
                                           std::function<void(int)> handler, QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this)), m_handler(std::move(handler))
{
    setFixedSize(width, 28);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(0);
    m_group->setExclusive(true);
    for (qsizetype i = 0; i < labels.size(); ++i) {
        auto* segment = new QToolButton(this);
        segment->setText(labels[i]);
        segment->setCheckable(true);
        segment->setChecked(i == selectedIndex);
        segment->setAutoRaise(false);
        segment->setFocusPolicy(Qt::NoFocus);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        segment->setFixedHeight(24);
        m_group->addButton(segment, int(i));
        row->addWidget(segment);
        m_segments << segment;
    }
    // idClicked answers clicks only, so checking the initial segment above does not call the
    // handler. A click on the segment already checked does call it again.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int index) { segmentChanged(index); });
}

int MenuSegmentedControl::selectedIndex() const
{
    return m_group->checkedId();
}

void MenuSegmentedControl::segmentChanged(int index)
{
    if (m_handler)
        m_handler(index);
}

namespace MenuPresenter {

// The caller owns the menu through the returned pointer, besides any `parent` given. The look is
// applied before filling, so icons and submenus pick it up.
std::unique_ptr<QMenu> build(const MenuEntries& entries, QWidget* parent, MenuLook look)
{
    auto menu = std::make_unique<EntryMenu>(parent);
    applyLook(*menu, look);
    fill(*menu, entries);
    return menu;
}

void applyLook(QWidget& popup, MenuLook look)
{
    // Asking for the look a popup already has does nothing, which keeps a second RoundedCut from
    // being installed. Asking for `appearance` never undoes the canvas look.
    if (look == MenuLook::appearance || popup.property(lookProperty).toInt() == int(look))
        return;
    popup.setProperty(lookProperty, int(look));
    popup.setPalette(AppearanceController::palette(ColorScheme::dark));
    new RoundedCut(&popup);
}

void fill(QMenu& menu, const MenuEntries& entries)
{
    for (const MenuEntry& entry : entries)
        addEntry(menu, entry);
}

// Resolves one path level per call. "Arrange/Name" has its slash at 7, so "Arrange" is matched
// here and "Name" is looked up in that entry's submenu. The first matching title with a submenu
// decides: if the rest is not found there, later entries of the same title are not tried.
QAction* findAction(const QMenu& menu, const QString& path)
{
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    const QString head = slash < 0 ? path : path.left(slash);
    for (QAction* action : menu.actions()) {
        if (action->isSeparator() || action->text() != head)
            continue;
        if (slash < 0)
            return action;
        if (action->menu())
            return findAction(*action->menu(), path.mid(slash + 1));
    }
    return nullptr;
}

QStringList titles(const QMenu& menu)
{
    QStringList out;
    for (const QAction* action : menu.actions())
        out << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return out;
}

QIcon desktopIcon(const QString& icon)
{
    if (icon.isEmpty())
        return {};
    // An absolute path is final: when no file is there the icon is null, without a search of the
    // theme.
    if (QFileInfo(icon).isAbsolute())
        return QFileInfo(icon).isFile() ? QIcon(icon) : QIcon();
    QIcon themed = QIcon::fromTheme(icon);
    if (!themed.isNull())
        return themed;
    // Entries also name a file of the shared pixmaps folder, with or without
    // its extension.
    static const QStringList suffixes{QString(), QStringLiteral(".png"), QStringLiteral(".svg"), QStringLiteral(".xpm")};
    // The bare name is tried first, so "tool.png" is found as it stands before "tool.png.png"
    // would be looked for.
    for (const QString& suffix : suffixes) {
        const QString path =
            QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("pixmaps/") + icon + suffix);
        if (!path.isEmpty() && QFileInfo(path).isFile())
            return QIcon(path);
    }
    return {};
}

// Takes over `menu`, which must be on the heap and not owned by a smart pointer. popup returns at
// once, so the caller must not rely on the pointer after the menu has closed.
void popUpOnce(QMenu* menu, const QPoint& globalPosition)
{
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] {
        // After the triggered signal of the chosen item.
        QMetaObject::invokeMethod(menu, &QObject::deleteLater, Qt::QueuedConnection);
    });
    menu->popup(globalPosition);
}

} // namespace MenuPresenter

} // namespace quorvane
