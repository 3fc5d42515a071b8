/*
 * Shows the explorer side panel: four fixed rows and the folder tree with insertion strips between
 * its rows. The view model holds the folders and the selected target, while the panel keeps only
 * the set of folded folders. Model changes and folding queue a refresh, which compares a text
 * signature of everything shown with that of the last build and rebuilds the whole list when they
 * differ. While a row runs a menu or drag, a counter holds rebuilds back and only the highlight is
 * updated.
 */
#include "views/explorer/FolderExplorerPanel.h"

#include "viewmodels/QuorvaneViewModel.h"
#include "views/explorer/FolderGlyph.h"
#include "views/explorer/FolderInsertionStrip.h"
#include "views/explorer/FolderTreeRow.h"
#include "views/panels/SidePanelFrame.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvane {

namespace {

// Unscoped, so the values pass as the plain int that shortcutRow() and the row's constructor take.
enum ShortcutGlyph { trayFullGlyph, trayGlyph, clockGlyph, trashGlyph };

// A fixed row (All, Unfiled, Recent, Trash): glyph and title, filled when shown.
class ExplorerShortcutRow final : public QAbstractButton {
public:
    // The row keeps a reference to the panel's theme, not a copy, so the theme must outlive the
    // row.
    ExplorerShortcutRow(int glyph, const QString& title, bool selected, const SidePanelTheme& theme, QWidget* parent)
        : QAbstractButton(parent), m_glyph(glyph), m_selected(selected), m_theme(theme)
    {
        setText(title);
        setFixedHeight(32);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Optional handler for a context menu; without one the event is ignored and passes on to the
    // parent widget.
    std::function<void(QContextMenuEvent*)> contextMenu;

    void setSelected(bool selected)
    {
        if (selected != m_selected) {
            m_selected = selected;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_theme.dark ? QColor(255, 255, 255, 31) : QColor(0, 0, 0, 15));
            painter.drawRoundedRect(QRectF(rect()), 10, 10);
        }
        const QColor primary = m_theme.primaryText();
        // A box of 16 by 14, centred vertically: in the 32 px row its top is at 9.
        const QRectF glyph(12 + 1, (height() - 14) / 2.0, 16, 14);
        switch (m_glyph) {
        case trayFullGlyph:
            paintTrayGlyph(painter, glyph, primary, true);
            break;
        case trayGlyph:
            paintTrayGlyph(painter, glyph, primary, false);
            break;
        case clockGlyph:
            paintClockGlyph(painter, glyph, primary);
            break;
        default:
            paintTrashGlyph(painter, glyph, primary);
            break;
        }
        QFont font;
        font.setPixelSize(13);
        font.setWeight(QFont::Medium);
        painter.setFont(font);
        painter.setPen(m_theme.dark ? QColor(255, 255, 255, 235) : QColor(0, 0, 0, 230));
        // The title starts at 40 and ends 12 px before the right edge: a row 300 wide gives a text
        // width of 248, from 40 to 288.
        painter.drawText(QRectF(12 + 18 + 10, 0, width() - 52, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        if (contextMenu)
            contextMenu(event);
        else
            event->ignore();
    }

private:
    int m_glyph;
    bool m_selected;
    const SidePanelTheme& m_theme;
};

// The 24 px "+" button of the panel's header.
class NewFolderButton final : public QAbstractButton {
public:
    NewFolderButton(const SidePanelTheme& theme, QWidget* parent) : QAbstractButton(parent), m_theme(theme)
    {
        setFixedSize(24, 24);
        setObjectName(QStringLiteral("newFolderButton"));
        // The button has no text, so this is the name assistive tools can read out.
        setAccessibleName(QStringLiteral("New Folder"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(m_theme.dark ? Qt::NoPen : QPen(m_theme.sheetBorder(), 1));
        painter.setBrush(m_theme.controlFill());
        // Moved in by half a pixel so that the 1 px border covers whole pixels at the edge instead
        // of being cut in half by it.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        QPen pen(m_theme.primaryText(), 1.8);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // The QRectF centre of the 24 px button is exactly (12, 12), where the integer QRect would
        // give (11, 11). The arms of the plus run from 7 to 17.
        const QPointF c = QRectF(rect()).center();
        painter.drawLine(c + QPointF(-5, 0), c + QPointF(5, 0));
        painter.drawLine(c + QPointF(0, -5), c + QPointF(0, 5));
    }

private:
    const SidePanelTheme& m_theme;
};

// Text form of a target for comparing: the kind's number, a colon and the folder ID, or 0 for a
// target that is no folder. Rows carry it as a property and signature() includes it.
QString explorerTargetKey(const ExplorerTarget& target)
{
    return QStringLiteral("%1:%2").arg(int(target.kind())).arg(target.isFolder() ? target.folderID() : 0);
}

} // namespace

FolderExplorerPanel::FolderExplorerPanel(QuorvaneViewModel& viewModel, Scheduler& scheduler, Hooks hooks,
                                         QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_scheduler(scheduler), m_hooks(std::move(hooks)),
      m_theme(SidePanelTheme::fromPalette(palette()))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(panelWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* newFolder = new NewFolderButton(m_theme, nullptr);
    connect(newFolder, &QAbstractButton::clicked, this, &FolderExplorerPanel::createFolder);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("explorerScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_frame = new SidePanelFrame(QStringLiteral("Explorer"), panelWidth, newFolder, m_scroll, m_hooks.reportHover,
                                 this);
    outer->addWidget(m_frame);
    // Only what the panel shows triggers a rebuild, not every board change.
    connect(&m_viewModel, &QuorvaneViewModel::changed, this, &FolderExplorerPanel::scheduleRefresh);
    // Comes last because it puts the list into m_scroll. Called directly, so the panel has its
    // content before the event loop runs.
    rebuild();
}

void FolderExplorerPanel::setDarkTheme(bool dark)
{
    m_theme.dark = dark;
    m_frame->setDarkTheme(dark);
    m_signature.clear();
    // The signature does not contain the theme, so a refresh would find no difference; the list
    // has to be rebuilt directly.
    rebuild();
}

void FolderExplorerPanel::toggleCollapse(qint64 folderID)
{
    // remove() returns false when the folder was not folded, and then it is added. The folded set
    // is part of the signature, so the queued refresh sees the change.
    if (!m_collapsedFolderIDs.remove(folderID))
        m_collapsedFolderIDs.insert(folderID);
    scheduleRefresh();
}

void FolderExplorerPanel::select(ExplorerTarget target)
{
    // The panel stores no selection; it reads the target back from the view model when it builds
    // or updates the rows.
    m_viewModel.setExplorerTarget(target);
}

void FolderExplorerPanel::createFolder()
{
    std::optional<qint64> parent;
    const ExplorerTarget current = m_viewModel.explorerTarget();
    if (current.isFolder()) {
        parent = current.folderID();
        // Unfolds the shown folder, so that the new child will be visible in it.
        m_collapsedFolderIDs.remove(current.folderID());
    }
    const auto folder = m_viewModel.createFolder(parent);
    if (!folder) {
        // The parent may have been unfolded above, so the list still needs a refresh when no
        // folder was created.
        scheduleRefresh();
        return;
    }
    const qint64 number = folder->numericID();
    // Selects the new folder only when the lookup already knows it, and falls back to All
    // otherwise.
    m_viewModel.setExplorerTarget(m_viewModel.folderLookup().contains(number) ? ExplorerTarget::folder(number)
                                                                              : ExplorerTarget::all());
    m_viewModel.presentRenameFolderDialog(number);
}

// Height for the scroll area: a fixed part plus one row or strip height per item, at most 500,
// beyond which the content scrolls. It reads m_items, so rebuild() must fill them first.
int FolderExplorerPanel::scrollHeight() const
{
    if (m_viewModel.folders().empty())
        return 233;
    int height = 199;
    for (const auto& item : m_items)
        height += item.isFolder() ? FolderTreeRow::rowHeight : FolderInsertionStrip::stripHeight;
    return std::min(height, 500);
}

void FolderExplorerPanel::scheduleRefresh()
{
    // Queued: a change made from inside a row's click or drop must not
    // delete that row under its own handler.
    if (m_refreshQueued)
        return;
    // Several changes before the event loop runs again lead to one refresh. With this as the
    // timer's context, the call is dropped if the panel is destroyed first.
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so a change made during it can queue another.
        m_refreshQueued = false;
        refreshNow();
    });
}

void FolderExplorerPanel::refreshNow()
{
    // A row's drag or menu runs a nested loop (a menu, the Delete dialog
    // after it); the row must outlive it, so only the highlight follows now.
    if (m_busyRows > 0) {
        // m_signature stays as it was, so the refresh queued when the row is done still finds the
        // difference and rebuilds.
        showSelectedTarget();
        return;
    }
    if (signature() != m_signature)
        rebuild();
}

void FolderExplorerPanel::showSelectedTarget()
{
    const ExplorerTarget shown = m_viewModel.explorerTarget();
    // The row class has no meta-object of its own: findChildren<ExplorerShortcutRow*>
    // would hand back every button of the panel as one.
    for (auto* button : findChildren<QAbstractButton*>()) {
        // Compares with the key that shortcutRow() stored on the row.
        if (auto* row = dynamic_cast<ExplorerShortcutRow*>(button))
            row->setSelected(row->property("explorerTarget").toString() == explorerTargetKey(shown));
    }
    for (auto* row : findChildren<FolderTreeRow*>())
        row->setSelected(shown.isFolder() && shown.folderID() == row->folderID());
}

// Lists everything whose change must rebuild the panel. A value newly shown in a row has to be
// added here, or its changes will not appear until something else triggers a rebuild.
QStringList FolderExplorerPanel::signature() const
{
    QStringList out;
    out << explorerTargetKey(m_viewModel.explorerTarget())
        << QString::number(int(m_viewModel.hasTrashedCards()));
    QList<qint64> collapsed(m_collapsedFolderIDs.begin(), m_collapsedFolderIDs.end());
    // The order of a QSet is not defined, so without sorting the same folded folders could give
    // different signatures.
    std::sort(collapsed.begin(), collapsed.end());
    QStringList collapsedText;
    for (qint64 number : collapsed)
        collapsedText << QString::number(number);
    out << collapsedText.join(QLatin1Char(','));
    const auto counts = directCardCounts(m_viewModel.allCardsCache());
    for (const auto& folder : m_viewModel.folders()) {
        // One entry per folder, so the order of the folders counts too. Folder 7 inside folder 3
        // at order 2 begins "7|3|2|", and at the top level "7||2|".
        out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                   .arg(folder->numericID())
                   .arg(folder->parentFolderID() ? QString::number(*folder->parentFolderID()) : QString())
                   .arg(folder->orderIndex())
                   .arg(folder->name(), folder->colorHex(), folder->iconName())
                   .arg(counts.value(folder->numericID()));
    }
    return out;
}

QWidget* FolderExplorerPanel::shortcutRow(int glyph, const QString& title, ExplorerTarget target)
{
    // Created without a parent; the layout in rebuild() gives it to the list widget.
    auto* row = new ExplorerShortcutRow(glyph, title, m_viewModel.explorerTarget() == target, m_theme, nullptr);
    row->setObjectName(QStringLiteral("shortcut-") + title);
    row->setProperty("explorerTarget", explorerTargetKey(target));
    connect(row, &QAbstractButton::clicked, this, [this, target] { select(target); });
    return row;
}

void FolderExplorerPanel::rebuild()
{
    // Folders gone from the board leave the folded set.
    QSet<qint64> present;
    for (const auto& folder : m_viewModel.folders())
        present.insert(folder->numericID());
    // Must come before the builder and signature(), which both read the set.
    m_collapsedFolderIDs.intersect(present);

    FolderTreeDisplayBuilder builder(
        [this](std::optional<qint64> parent) { return m_viewModel.childFolders(parent); }, m_collapsedFolderIDs);
    m_items = builder.buildList();
    // Taken in the same pass as the items, so refreshNow() compares with what is on screen.
    m_signature = signature();

    auto* list = new QWidget;
    auto* stack = new QVBoxLayout(list);
    stack->setContentsMargins(0, 4, 0, 4);
    stack->setSpacing(2);
    stack->addWidget(shortcutRow(trayFullGlyph, QStringLiteral("All"), ExplorerTarget::all()));
    stack->addWidget(shortcutRow(trayGlyph, QStringLiteral("Unfiled"), ExplorerTarget::unfiled()));
    stack->addWidget(shortcutRow(clockGlyph, QStringLiteral("Recent"), ExplorerTarget::recent()));
    // The cast holds because shortcutRow() creates nothing but ExplorerShortcutRow.
    auto* trash = static_cast<ExplorerShortcutRow*>(shortcutRow(trashGlyph, QStringLiteral("Trash"),
                                                                ExplorerTarget::trash()));
    // The handlers below run later, so they check this pointer and do nothing once the view model
    // is gone.
    QPointer<QuorvaneViewModel> viewModel(&m_viewModel);
    trash->contextMenu = [this, viewModel](QContextMenuEvent* event) {
        if (!viewModel)
            return;
        // The menu's loop must not rebuild the list under this row.
        ++m_busyRows;
        QMenu menu;
        QAction* empty = menu.addAction(QStringLiteral("Empty Trash..."), [viewModel] {
            if (viewModel)
                viewModel->presentEmptyTrashConfirmation();
        });
        empty->setEnabled(viewModel->hasTrashedCards());
        // Blocks until the menu closes, with the chosen action run inside it; the counter must
        // therefore stay raised across this call.
        menu.exec(event->globalPos());
        --m_busyRows;
        scheduleRefresh();
    };
    stack->addWidget(trash);

    stack->addSpacing(6);
    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    // A plain frame paints nothing by itself; the line is its filled background in the Window
    // colour set below.
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, m_theme.divider());
    divider->setPalette(dividerPalette);
    stack->addWidget(divider);
    stack->addSpacing(6);

    auto* header = new QLabel(QStringLiteral("Folders"));
    QFont headerFont;
    headerFont.setPixelSize(13);
    headerFont.setWeight(QFont::DemiBold);
    header->setFont(headerFont);
    header->setContentsMargins(4, 0, 4, 4);
    QPalette headerPalette = header->palette();
    headerPalette.setColor(QPalette::WindowText, m_theme.dark ? QColor(255, 255, 255, 235) : QColor(0, 0, 0, 230));
    header->setPalette(headerPalette);
    stack->addWidget(header);

    if (m_viewModel.folders().empty()) {
        auto* none = new QLabel(QStringLiteral("No folders"));
        none->setObjectName(QStringLiteral("noFolders"));
        QFont noneFont;
        noneFont.setPixelSize(12);
        none->setFont(noneFont);
        none->setContentsMargins(12, 10, 12, 10);
        QPalette nonePalette = none->palette();
        nonePalette.setColor(QPalette::WindowText, m_theme.dark ? QColor(255, 255, 255, 115) : QColor(0, 0, 0, 102));
        none->setPalette(nonePalette);
        stack->addWidget(none);
    } else {
        auto* folderList = new QVBoxLayout;
        folderList->setSpacing(0);
        // Counted once for the whole list instead of once per row.
        const auto counts = directCardCounts(m_viewModel.allCardsCache());
        const ExplorerTarget shown = m_viewModel.explorerTarget();
        for (const auto& item : m_items) {
            // The items mix folder rows with the strips between them, in display order; a strip
            // receives the drop targets its item carries.
            if (!item.isFolder()) {
                auto* strip = new FolderInsertionStrip(m_viewModel, item.targets());
                strip->setDarkTheme(m_theme.dark);
                strip->setObjectName(item.id());
                folderList->addWidget(strip);
                continue;
            }
            // The callbacks capture the number, not the folder object, so they hold no reference
            // to a folder that may be deleted.
            const qint64 number = item.folder().folder->numericID();
            FolderTreeRow::Actions actions;
            actions.select = [this, number] { select(ExplorerTarget::folder(number)); };
            actions.toggleCollapse = [this, number] { toggleCollapse(number); };
            actions.requestDelete = [viewModel, number] {
                if (viewModel)
                    viewModel->presentDeleteFolderDialog(number);
            };
            actions.present = m_hooks.present;
            actions.busy = [this](bool active) {
                // A counter, not a flag, so overlapping activity adds up. A row must report false
                // once for every true, or rebuilds stay blocked. The refresh on false catches up
                // on changes held back meanwhile.
                m_busyRows += active ? 1 : -1;
                if (!active)
                    scheduleRefresh();
            };
            auto* row = new FolderTreeRow(m_viewModel, m_scheduler, item.folder(),
                                          m_collapsedFolderIDs.contains(number),
                                          shown.isFolder() && shown.folderID() == number, counts.value(number),
                                          std::move(actions));
            row->setTheme(m_theme);
            folderList->addWidget(row);
        }
        stack->addLayout(folderList);
    }
    stack->addStretch(1);

    // setWidget() would delete the current list at once. Taking it out first and using
    // deleteLater() keeps the old rows alive until control is back in the event loop, in case one
    // of them led to this rebuild.
    QWidget* old = m_scroll->takeWidget();
    m_scroll->setWidget(list);
    // QScrollArea::setWidget() turns the background fill on, so it has to be turned off after that
    // call.
    list->setAutoFillBackground(false);
    m_scroll->setFixedHeight(scrollHeight());
    if (old)
        old->deleteLater();
}

} // namespace quorvane
