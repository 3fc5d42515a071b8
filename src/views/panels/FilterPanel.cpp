/*
 * Shows the sidebar filters as a list of sections with summaries, plus a detail panel that edits
 * the selected one. Checklists, segments and the unit menu write to the view model at once, while
 * text fields write to m_drafts and are committed on Enter, on a focus move or when the section
 * changes. Each change of the view model comes back through refresh, which updates summaries and
 * buttons and rebuilds the detail only when its facets or checklist are out of date. rebuildDetail
 * replaces the whole editor, so anything that must outlive it is kept in the drafts or the view
 * model.
 */
#include "views/panels/FilterPanel.h"

#include "viewmodels/QuorvaneViewModel.h"
#include "views/panels/PanelPullDown.h"
#include "views/panels/SidePanelFrame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvane {

namespace {

// Marks a line edit with its FilterDraftField number, so focusMoved can tell the panel's draft
// fields from other widgets.
const char* const draftFieldProperty = "filterDraftField";

QFont filterPanelFont(double px, QFont::Weight weight = QFont::Medium)
{
    QFont font;
    // Pixel sizes are whole numbers, so 12.5 becomes 13 and looks the same as a size of 13.
    font.setPixelSize(qRound(px));
    font.setWeight(weight);
    return font;
}

// The faintest text colour, about 45% white on dark and 40% black on light, for disabled buttons
// and the empty checklist.
QColor filterTertiary(const SidePanelTheme& theme)
{
    return theme.dark ? QColor(255, 255, 255, 115) : QColor(0, 0, 0, 102);
}

QColor filterInsetFill(const SidePanelTheme& theme)
{
    return theme.dark ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 11);
}

// "Clear All", "Reset" and the close cross: small pills on the control fill.
class FilterHeaderButton final : public QAbstractButton {
public:
    FilterHeaderButton(const QString& text, const SidePanelTheme& theme, bool cross = false)
        : m_theme(theme), m_cross(cross)
    {
        setText(text);
        setFont(filterPanelFont(11, QFont::DemiBold));
        if (cross)
            setFixedSize(22, 22);
        else
            setFixedSize(QFontMetrics(font()).horizontalAdvance(text) + 16, 22);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(m_theme.dark ? Qt::NoPen : QPen(m_theme.sheetBorder(), 1));
        painter.setBrush(m_theme.controlFill());
        // The half-pixel inset puts the one-pixel outline on pixel centres, which keeps it sharp
        // and inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        const QColor color = isEnabled() ? m_theme.primaryText() : filterTertiary(m_theme);
        if (m_cross) {
            QPen pen(color, 1.7);
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
            const QPointF c = QRectF(rect()).center();
            painter.drawLine(c + QPointF(-3.5, -3.5), c + QPointF(3.5, 3.5));
            painter.drawLine(c + QPointF(3.5, -3.5), c + QPointF(-3.5, 3.5));
            return;
        }
        painter.setPen(color);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    // A reference to the panel's theme, not a copy: a switch between dark and light shows at the
    // next repaint. The theme must therefore outlive the button.
    const SidePanelTheme& m_theme;
    bool m_cross;
};

// A section's value: the summary and a chevron in an inset pill.
class FilterSummaryButton final : public QAbstractButton {
public:
    explicit FilterSummaryButton(const SidePanelTheme& theme) : m_theme(theme)
    {
        setFixedHeight(30);
        setMaximumWidth(150);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setFont(filterPanelFont(12.5));
        // The checked state marks the open section. A click toggles it first, and refresh then
        // sets it from m_selectedSection.
        setCheckable(true);
    }

    QSize sizeHint() const override
    {
        // Text width plus 36 pixels for margins and chevron, at most 150: a 60 pixel text asks for
        // 96, while a 130 pixel one would need 166 and is held at 150, where paintEvent elides it.
        return {std::min(150, QFontMetrics(font()).horizontalAdvance(text()) + 20 + 8 + 8), 30};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_theme.sheetBorder(), 1));
        painter.setBrush(isChecked() ? (m_theme.dark ? QColor(255, 255, 255, 31) : QColor(0, 0, 0, 15))
                                     : filterInsetFill(m_theme));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        painter.setPen(m_theme.primaryText());
        // Keeps 10 pixels free on the left and 22 on the right for the chevron, so a button 150
        // wide leaves 118 for the text.
        const QRectF textBox(10, 0, width() - 10 - 22, height());
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(textBox.width())));
        QPen pen(m_theme.secondaryText(), 1.6);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        const QPointF c(width() - 14, height() / 2.0);
        QPainterPath chevron;
        chevron.moveTo(c + QPointF(-1.5, -3.5));
        chevron.lineTo(c + QPointF(2, 0));
        chevron.lineTo(c + QPointF(-1.5, 3.5));
        painter.drawPath(chevron);
    }

private:
    const SidePanelTheme& m_theme;
};

QLabel* filterLabel(const QString& text, const QColor& color, double px = 12.5)
{
    auto* label = new QLabel(text);
    label->setFont(filterPanelFont(px));
    QPalette palette = label->palette();
    // The colour is fixed in the label's own palette, so it does not follow the theme.
    // setDarkTheme has to recolour the labels of the main list, and the detail is rebuilt.
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Writes the theme's colours into a style sheet as numbers. A field keeps the colours it was made
// with, so a theme change needs new fields, which rebuildDetail makes.
QString filterFieldStyle(const SidePanelTheme& theme)
{
    const QColor fill = filterInsetFill(theme);
    const QColor border = theme.sheetBorder();
    const QColor text = theme.primaryText();
    return QStringLiteral("QLineEdit { background: rgba(%1,%2,%3,%4); border: 1px solid rgba(%5,%6,%7,%8);"
                          " border-radius: 10px; padding: 7px 9px; color: rgba(%9,%10,%11,%12); }")
        .arg(fill.red()).arg(fill.green()).arg(fill.blue()).arg(fill.alpha())
        .arg(border.red()).arg(border.green()).arg(border.blue()).arg(border.alpha())
        .arg(text.red()).arg(text.green()).arg(text.blue()).arg(text.alpha());
}

} // namespace

FilterPanel::FilterPanel(QuorvaneViewModel& viewModel, std::function<void(bool)> reportHover, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_reportHover(std::move(reportHover)),
      m_theme(SidePanelTheme::fromPalette(palette()))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Loads the drafts from the filters already in force, so the first editor opened shows them.
    m_drafts.syncAll(m_viewModel);

    m_columns = new QHBoxLayout(this);
    m_columns->setContentsMargins(0, 0, 0, 0);
    m_columns->setSpacing(6);
    m_columns->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(4, 4, 0, 4);
    rows->setSpacing(8);
    for (FilterPanelSection section : allFilterPanelSections) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(filterLabel(filterSectionTitle(section),
                                   m_theme.dark ? QColor(255, 255, 255, 235) : QColor(0, 0, 0, 230), 13));
        row->addStretch(1);
        auto* button = new FilterSummaryButton(m_theme);
        button->setObjectName(QStringLiteral("summary-%1").arg(int(section)));
        connect(button, &QAbstractButton::clicked, this, [this, section] {
            // Clicking the section that is already open does not close it. The click has just
            // unchecked the button, and refresh checks it again.
            if (m_selectedSection != section)
                selectSection(section);
            else
                refresh();
        });
        m_summaryButtons.insert(int(section), button);
        row->addWidget(button);
        rows->addLayout(row);
    }
    m_clearAll = new FilterHeaderButton(QStringLiteral("Clear All"), m_theme);
    m_clearAll->setObjectName(QStringLiteral("clearAllButton"));
    connect(m_clearAll, &QAbstractButton::clicked, this, &FilterPanel::clearAll);
    m_main = new SidePanelFrame(QStringLiteral("Filter"), 260, m_clearAll, list, m_reportHover);
    m_columns->addWidget(m_main, 0, Qt::AlignTop);

    // focusChanged covers the whole application, so focusMoved also learns when focus leaves for a
    // widget outside this panel.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
    connect(&m_viewModel, &QuorvaneViewModel::changed, this, &FilterPanel::refresh);
    // Comes last, because refresh expects a summary button for each section as well as m_clearAll.
    refresh();
}

FilterPanel::~FilterPanel() = default;

void FilterPanel::setDarkTheme(bool dark)
{
    // The painted buttons hold a reference to m_theme and follow this at once; the labels and
    // fields carry copied colours and are handled one by one below.
    m_theme.dark = dark;
    m_main->setDarkTheme(dark);
    for (auto* label : m_main->findChildren<QLabel*>()) {
        // The title belongs to the frame, whose own setDarkTheme has just run.
        if (label != m_main->titleLabel()) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, dark ? QColor(255, 255, 255, 235) : QColor(0, 0, 0, 230));
            label->setPalette(palette);
        }
    }
    // The detail's labels, boxes and fields take their colours when they are made, so the open
    // editor is built anew. Typed text returns from the drafts.
    rebuildDetail();
    update();
}

void FilterPanel::focusMoved(QWidget* now)
{
    std::optional<FilterDraftField> next;
    // Only a marked field inside this panel counts. Focus on a button, in another window or
    // nowhere gives an empty `next`, which tells the helper that the fields were left.
    if (now && now->property(draftFieldProperty).isValid() && isAncestorOf(now))
        next = FilterDraftField(now->property(draftFieldProperty).toInt());
    const auto previous = m_focusedField;
    // Stored before the commit, so whatever the commit sets off already sees the new field as the
    // focused one.
    m_focusedField = next;
    if (const auto group = groupToCommitOnFocusTransition(previous, next))
        m_drafts.commit(*group, m_viewModel);
}

// Opens a section, or closes the detail when given none. The order matters: the pending draft is
// committed first, since the sync below reloads the section's drafts from the view model and would
// otherwise discard what was typed.
void FilterPanel::selectSection(std::optional<FilterPanelSection> section)
{
    // Switching or closing the section applies what the focused field holds.
    if (const auto group = groupToCommitOnFocusTransition(m_focusedField, std::nullopt))
        m_drafts.commit(*group, m_viewModel);
    // Replacing the editor moves the focus. With the field forgotten here, focusMoved finds no
    // previous field and does not commit the same group again.
    m_focusedField.reset();
    m_selectedSection = section;
    if (section)
        m_drafts.sync(*section, m_viewModel);
    rebuildDetail();
    refresh();
}

void FilterPanel::clearAll()
{
    m_viewModel.resetSidebarFilters();
    // The drafts follow the cleared filters before any widget changes, so a commit caused by a
    // field losing focus during the rebuild writes cleared values and not the old text.
    m_drafts.syncAll(m_viewModel);
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it) {
        if (*it)
            (*it)->setText(m_drafts.text(FilterDraftField(it.key())));
    }
    // The open editor's segments and ticks show the cleared choices, as Reset does.
    rebuildDetail();
    refresh();
}

// Clears only the section on display, then goes the same way as clearAll: view model, drafts,
// editor, summaries. Without an open section there is nothing to do.
void FilterPanel::resetOpenSection()
{
    if (!m_selectedSection)
        return;
    resetFilterSection(*m_selectedSection, m_viewModel);
    m_drafts.sync(*m_selectedSection, m_viewModel);
    rebuildDetail();
    refresh();
}

// Brings the panel in line with the view model. It runs on each change signal and after the
// panel's own actions, so it must be cheap to repeat and must not disturb a field being typed in.
void FilterPanel::refresh()
{
    for (FilterPanelSection section : allFilterPanelSections) {
        auto* button = m_summaryButtons.value(int(section));
        button->setText(filterSectionSummary(section, m_viewModel));
        // Also corrects the toggle a click has made by itself, so just the open section's button
        // stays checked.
        button->setChecked(m_selectedSection == section);
        // The size hint depends on the text, so the layout has to be told that the summary
        // changed.
        button->updateGeometry();
        button->update();
    }
    m_clearAll->setEnabled(m_viewModel.hasActiveSidebarFilters());
    m_clearAll->update();
    if (m_reset) {
        // After the detail closes, its Reset button can still exist until the deferred deletion.
        // The first test keeps the empty section from being dereferenced then.
        m_reset->setEnabled(m_selectedSection && !isFilterSectionReset(*m_selectedSection, m_viewModel));
        m_reset->update();
    }
    // New facets change the checklists and placeholders, an unticked key no
    // card carries leaves its list; other changes leave the open editor (and
    // the field being typed in) alone.
    if (detailOutdated())
        QTimer::singleShot(0, this, [this] {
            // Deferred because the change may come from a widget inside the editor, such as a
            // check box still in its toggled signal. Several refreshes can queue several calls;
            // the first rebuild brings the detail up to date, and the others then do nothing.
            if (detailOutdated())
                rebuildDetail();
        });
}

// The entries the open section's checklist should show now. Sections without a checklist give an
// empty list, so they are never outdated on its account.
std::vector<FilterChecklistItem> FilterPanel::checklistItems() const
{
    if (m_selectedSection == FilterPanelSection::aspectRatio)
        return aspectRatioItems(m_viewModel.sidebarFilterFacets(), m_viewModel.selectedSidebarAspectRatios());
    if (m_selectedSection == FilterPanelSection::fileType)
        return fileTypeItems(m_viewModel.sidebarFilterFacets(), m_viewModel.selectedSidebarFileTypes());
    return {};
}

bool FilterPanel::detailOutdated() const
{
    // Compares against the copies rebuildDetail took when it built the editor. With no detail open
    // nothing is outdated.
    return m_detail && (!(m_viewModel.sidebarFilterFacets() == m_shownFacets) || checklistItems() != m_shownItems);
}

// Makes an editor for one draft and records it in m_fields. The text lives in m_drafts from the
// first keystroke, so replacing the widget does not lose what was typed.
QLineEdit* FilterPanel::draftField(FilterDraftField field, const QString& placeholder)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("draft-%1").arg(int(field)));
    edit->setProperty(draftFieldProperty, int(field));
    edit->setPlaceholderText(placeholder);
    edit->setFont(filterPanelFont(12.5));
    edit->setStyleSheet(filterFieldStyle(m_theme));
    edit->setText(m_drafts.text(field));
    connect(edit, &QLineEdit::textEdited, this, [this, edit, field](const QString& text) {
        m_drafts.setText(field, text);
        // The drafts may store something other than the typed text, and the field then shows what
        // was stored. Since setText does not emit textEdited, this does not run in a circle; the
        // comparison spares the cursor when nothing differs.
        if (edit->text() != m_drafts.text(field))
            edit->setText(m_drafts.text(field));
    });
    // Enter applies the whole draft group of the field, not only the field itself, and leaves the
    // focus where it is.
    connect(edit, &QLineEdit::returnPressed, this,
            [this, field] { m_drafts.commit(filterDraftGroup(field), m_viewModel); });
    m_fields.insert(int(field), edit);
    return edit;
}

// Builds the editor's body for one section from the present state of the view model. The widgets
// have no parent yet; `content` holds them through its layout until the caller puts it into a
// frame.
QWidget* FilterPanel::detailContent(FilterPanelSection section)
{
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 4, 0, 4);
    stack->setSpacing(8);
    const QColor primary = m_theme.primaryText();
    const auto& facets = m_viewModel.sidebarFilterFacets();
    const FilterSizeUnit unit = m_viewModel.sidebarFilterSizeUnit();

    switch (section) {
    case FilterPanelSection::aspectRatio:
    case FilterPanelSection::fileType: {
        const bool aspect = section == FilterPanelSection::aspectRatio;
        const auto items = checklistItems();
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setFixedHeight(checklistPanelHeight(int(items.size())));
        scroll->viewport()->setAutoFillBackground(false);
        auto* grid = new QWidget;
        auto* layout = new QGridLayout(grid);
        layout->setContentsMargins(0, 4, 0, 4);
        layout->setVerticalSpacing(8);
        if (items.empty())
            layout->addWidget(filterLabel(QStringLiteral("No values"), filterTertiary(m_theme)), 0, 0);
        for (size_t i = 0; i < items.size(); ++i) {
            const QString value = items[i].value;
            auto* box = new QCheckBox(items[i].title);
            box->setObjectName(QStringLiteral("check-") + value);
            box->setFont(filterPanelFont(12.5));
            QPalette palette = box->palette();
            palette.setColor(QPalette::WindowText, primary);
            box->setPalette(palette);
            const QSet<QString> selected =
                aspect ? m_viewModel.selectedSidebarAspectRatios() : m_viewModel.selectedSidebarFileTypes();
            // Set before the signal is connected, so showing a stored choice does not write it
            // back.
            box->setChecked(selected.contains(value));
            connect(box, &QCheckBox::toggled, this, [this, aspect, value](bool on) {
                // The selection is read again at each toggle. A set captured when the box was made
                // would undo choices ticked in the other boxes since.
                QSet<QString> set =
                    aspect ? m_viewModel.selectedSidebarAspectRatios() : m_viewModel.selectedSidebarFileTypes();
                if (on)
                    set.insert(value);
                else
                    set.remove(value);
                if (aspect)
                    m_viewModel.setSelectedSidebarAspectRatios(set);
                else
                    m_viewModel.setSelectedSidebarFileTypes(set);
            });
            // Fills two columns row by row: items 0 and 1 share row 0, item 2 starts row 1, and
            // item 5 lands in row 2, column 1.
            layout->addWidget(box, int(i / 2), int(i % 2));
        }
        // The empty row after the last one takes the spare height, so a short list stays at the
        // top. Three items use rows 0 and 1, and row 2 stretches.
        layout->setRowStretch(layout->rowCount(), 1);
        scroll->setWidget(grid);
        grid->setAutoFillBackground(false);
        stack->addWidget(scroll);
        break;
    }
    case FilterPanelSection::name:
        stack->addWidget(filterLabel(QStringLiteral("Contains"), primary));
        stack->addWidget(draftField(FilterDraftField::name, QStringLiteral("Search name")));
        break;
    case FilterPanelSection::resolution: {
        stack->setSpacing(10);
        const std::pair<const char*, std::pair<FilterDraftField, FilterDraftField>> rows[] = {
            {"Width", {FilterDraftField::resolutionWidthMin, FilterDraftField::resolutionWidthMax}},
            {"Height", {FilterDraftField::resolutionHeightMin, FilterDraftField::resolutionHeightMax}}};
        for (const auto& [title, fields] : rows) {
            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            auto* label = filterLabel(QString::fromLatin1(title), primary);
            label->setFixedWidth(42);
            row->addWidget(label);
            // The placeholder is made from the current facets, which is one reason why changed
            // facets call for a rebuild.
            row->addWidget(draftField(fields.first, filterPlaceholder(fields.first, facets, unit)));
            row->addWidget(draftField(fields.second, filterPlaceholder(fields.second, facets, unit)));
            stack->addLayout(row);
        }
        break;
    }
    case FilterPanelSection::fileSize: {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(draftField(FilterDraftField::fileSizeMin,
                                  filterPlaceholder(FilterDraftField::fileSizeMin, facets, unit)));
        row->addWidget(draftField(FilterDraftField::fileSizeMax,
                                  filterPlaceholder(FilterDraftField::fileSizeMax, facets, unit)));
        // The panels' pull-down, with a check on the chosen unit.
        auto* units = new PanelPullDownButton(m_theme);
        units->setObjectName(QStringLiteral("sizeUnit"));
        units->setText(unit == FilterSizeUnit::kb ? QStringLiteral("KB") : QStringLiteral("MB"));
        units->setFixedWidth(88);
        auto* choices = new PanelChoiceMenu(units);
        for (const auto& [title, choice] : {std::pair{QStringLiteral("KB"), FilterSizeUnit::kb},
                                            std::pair{QStringLiteral("MB"), FilterSizeUnit::mb}}) {
            QAction* action = choices->addAction(title, this, [this, choice = choice] {
                // detailOutdated does not look at the unit, so the rebuild has to be asked for
                // here. It is queued because the menu whose action is running belongs to the
                // editor being replaced.
                m_viewModel.setSidebarFilterSizeUnit(choice);
                // Placeholders switch to the new unit; the typed digits stay.
                QTimer::singleShot(0, this, &FilterPanel::rebuildDetail);
            });
            action->setCheckable(true);
            action->setChecked(choice == unit);
        }
        choices->reserveCheckRoom();
        units->setMenu(choices);
        row->addWidget(units);
        stack->addLayout(row);
        break;
    }
    case FilterPanelSection::note:
    case FilterPanelSection::url: {
        const bool note = section == FilterPanelSection::note;
        const FilterPresenceSelection current =
            note ? m_viewModel.sidebarFilterNotePresence() : m_viewModel.sidebarFilterURLPresence();
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        // A button group is exclusive by default, so checking one segment unchecks the others. Its
        // parent is `content`, so it goes away with the editor.
        auto* group = new QButtonGroup(content);
        for (auto value : {FilterPresenceSelection::any, FilterPresenceSelection::yes, FilterPresenceSelection::no}) {
            auto* segment = new QPushButton(presenceLabel(value));
            segment->setObjectName(QStringLiteral("segment-") + presenceLabel(value));
            segment->setCheckable(true);
            segment->setChecked(value == current);
            segment->setFont(filterPanelFont(12.5));
            group->addButton(segment);
            // Uses clicked and not toggled: the segment that loses its check stays silent, and the
            // choice is written once.
            connect(segment, &QPushButton::clicked, this, [this, note, value] {
                if (note)
                    m_viewModel.setSidebarFilterNotePresence(value);
                else
                    m_viewModel.setSidebarFilterURLPresence(value);
            });
            row->addWidget(segment);
        }
        stack->addLayout(row);
        break;
    }
    }
    return content;
}

// Replaces the detail panel with a new one for the selected section, or only removes it when none
// is selected. It may be called from signals of the old panel's own buttons.
void FilterPanel::rebuildDetail()
{
    // Fields of the old editor must not report a focus move while going.
    m_fields.clear();
    if (m_detail) {
        // Hidden at once so the old and new panels do not stand side by side, but deleted later,
        // since one of its buttons may still be delivering the click that led here.
        m_detail->hide();
        m_detail->deleteLater();
        m_detail = nullptr;
    }
    if (!m_selectedSection)
        return;
    const FilterPanelSection section = *m_selectedSection;
    // Remembers what this editor is built from. Without these copies detailOutdated would go on
    // reporting a difference, and each refresh would rebuild the editor.
    m_shownFacets = m_viewModel.sidebarFilterFacets();
    m_shownItems = checklistItems();
    auto* header = new QWidget;
    auto* buttons = new QHBoxLayout(header);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(6);
    auto* reset = new FilterHeaderButton(QStringLiteral("Reset"), m_theme);
    reset->setObjectName(QStringLiteral("resetButton"));
    connect(reset, &QAbstractButton::clicked, this, &FilterPanel::resetOpenSection);
    auto* close = new FilterHeaderButton(QString(), m_theme, true);
    close->setObjectName(QStringLiteral("closeDetailButton"));
    // Closing goes through selectSection, so text still in the focused field is applied and not
    // dropped.
    connect(close, &QAbstractButton::clicked, this, [this] { selectSection(std::nullopt); });
    buttons->addWidget(reset);
    buttons->addWidget(close);
    m_reset = reset;
    m_detail = new SidePanelFrame(filterSectionTitle(section), 280, header, detailContent(section), m_reportHover);
    m_detail->setDarkTheme(m_theme.dark);
    m_columns->addWidget(m_detail, 0, Qt::AlignTop);
    // Set here as well as in refresh, because a rebuild queued by a timer is not followed by a
    // refresh.
    m_reset->setEnabled(!isFilterSectionReset(section, m_viewModel));
}

} // namespace quorvane
