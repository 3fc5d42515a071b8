/*
 * A dark plate for one card, with an editable name and note above a list of its facts and, for an
 * image, its camera data. The constructor builds the editors, fills them from the card, lists the
 * facts at once and reads the camera data on a worker, which rebuilds the list when it arrives.
 * Edits travel from the editors into the card through persistName() and persistNote(), and
 * recordEdit() then updates the view model and saves. m_nameBase and m_noteBase hold the text last
 * taken from or given to the card, which tells typing in progress from a draft that may be
 * replaced. Whatever changes the rows, the width or the height limit ends in fitHeight(), which
 * shares the height between note and rows.
 */
#include "views/preview/PreviewInfoOverlay.h"

#include "models/CardType.h"
#include "models/QorCard.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/NotificationNames.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "views/chrome/SymbolIcons.h"

#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvane {

namespace {

// A missing or invalid date reads "-", so its row stays in the list. Others are converted to local
// time first, whatever zone they are stored in.
QString metadataDate(const std::optional<QDateTime>& date)
{
    if (!date || !date->isValid())
        return QStringLiteral("-");
    return date->toLocalTime().toString(QStringLiteral("yyyy.MM.dd HH:mm"));
}

// The switch has no default, so a compiler can warn when a new card type lacks a name here; a
// value outside the enum gives an empty string.
QString cardKindName(CardType type)
{
    switch (type) {
    case CardType::image: return QStringLiteral("IMAGE");
    case CardType::text: return QStringLiteral("TEXT");
    case CardType::comment: return QStringLiteral("COMMENT");
    case CardType::video: return QStringLiteral("VIDEO");
    case CardType::group: return QStringLiteral("GROUP");
    case CardType::palette: return QStringLiteral("PALETTE");
    }
    return {};
}

// The style goes inside a QLabel rule that already sets the background, so callers pass bare
// declarations, each closed with a semicolon, and no selector.
QLabel* infoLabel(const QString& text, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("QLabel { background: transparent; %1 }").arg(style));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// A row's symbol in its 12-wide frame, in the titles' grey.
QLabel* rowSymbol(const QString& name, QWidget* parent)
{
    auto* symbol = new QLabel(parent);
    symbol->setObjectName(QStringLiteral("rowSymbol"));
    symbol->setProperty("symbol", name);
    symbol->setStyleSheet(QStringLiteral("QLabel { background: transparent; }"));
    symbol->setFixedSize(12, 14);
    symbol->setAlignment(Qt::AlignCenter);
    const qreal ratio = parent ? parent->devicePixelRatioF() : 1.0;
    QPixmap pixmap = SymbolIcons::pixmap(name, 12, QColor(255, 255, 255, 191), ratio);
    symbol->setPixmap(pixmap);
    return symbol;
}

} // namespace

PreviewInfoOverlay::PreviewInfoOverlay(std::shared_ptr<QorCard> card, QuorvaneViewModel* viewModel,
                                       NotificationCenter& notifications, QWidget* parent)
    : QWidget(parent), m_card(std::move(card)), m_viewModel(viewModel), m_notifications(notifications)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(overlayWidth);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(8);

    const QString editorStyle = QStringLiteral(
        "background: rgba(255, 255, 255, 20); border: none; border-radius: 10px; color: white;"
        " selection-background-color: rgba(0, 122, 255, 160);");
    m_name = new QLineEdit(this);
    m_name->setStyleSheet(QStringLiteral("QLineEdit { %1 padding: 6px 8px; font-weight: 600; }").arg(editorStyle));
    connect(m_name, &QLineEdit::editingFinished, this, &PreviewInfoOverlay::persistName);
    // Return ends editing: the name is stored and the keys go back to the
    // preview, so that the next I hides the information instead of typing.
    connect(m_name, &QLineEdit::returnPressed, this, [this] {
        // Return makes the line edit emit editingFinished as well, so persistName() can run again
        // for the same edit. The repeat finds the name already on the card and stops before saving
        // or notifying.
        persistName();
        emit editingReturned();
    });
    stack->addWidget(m_name);

    m_note = new QPlainTextEdit(this);
    m_note->setStyleSheet(QStringLiteral("QPlainTextEdit { %1 padding: 4px 6px; }").arg(editorStyle));
    m_note->setFixedHeight(noteHeight);
    // Tab leaves the note instead of typing a tab character, and leaving it is what stores the
    // note.
    m_note->setTabChangesFocus(true);
    m_notePlaceholder = infoLabel(QStringLiteral("Note"), QStringLiteral("color: rgba(255, 255, 255, 102);"), m_note);
    // The label lies on top of the editor; without this a click on the word "Note" would hit the
    // label and not place the cursor.
    m_notePlaceholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_notePlaceholder->move(12, 9);
    connect(m_note, &QPlainTextEdit::textChanged, this,
            [this] { m_notePlaceholder->setVisible(m_note->toPlainText().isEmpty()); });
    stack->addWidget(m_note);
    // Both editors report focus through eventFilter(), which announces when typing starts and
    // ends.
    for (QWidget* editor : {static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_note)})
        editor->installEventFilter(this);

    // The rows scroll only when the panel gives the overlay less height than
    // it needs (a small window with the annotation toolbar below it).
    m_rowsScroll = new QScrollArea(this);
    m_rowsScroll->setFrameShape(QFrame::NoFrame);
    m_rowsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows take the width of the viewport, so their labels wrap to it; with the horizontal bar
    // off, anything wider could not be scrolled to.
    m_rowsScroll->setWidgetResizable(true);
    m_rowsScroll->viewport()->setAutoFillBackground(false);
    // A thin light handle on the dark plate, no track.
    m_rowsScroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
        " QScrollBar::handle:vertical { background: rgba(255, 255, 255, 77); border-radius: 3px; min-height: 20px; }"
        " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    // Made without a parent because setWidget() below hands it to the scroll area, which then owns
    // and deletes it.
    m_rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(6);
    m_rowsScroll->setWidget(m_rows);
    m_rows->setAutoFillBackground(false);
    m_rows->installEventFilter(this);
    stack->addWidget(m_rowsScroll);

    // Runs after textChanged is connected, so the placeholder also follows the note loaded here.
    // The facts are then listed without waiting for the camera data.
    syncDrafts();
    rebuildRows();
    reloadExif();
}

PreviewInfoOverlay::~PreviewInfoOverlay()
{
    // Text still being typed is stored before the editors go away, so the view model and
    // notification center must still be usable at this point. An editor that holds the focus has
    // reported active input, and the signal below takes that back.
    persistDrafts();
    if (hasTextFocus())
        emit textInputActiveChanged(false);
}

// The same six rows come back for every card, in display order; a card without some date keeps the
// row.
std::vector<PreviewInfoOverlay::MetadataRow> PreviewInfoOverlay::metadataRows(const QorCard& card)
{
    return {
        {QStringLiteral("Dimensions"), card.sourceDimensionsText(), QStringLiteral("arrow.up.left.and.arrow.down.right")},
        {QStringLiteral("Size"), card.sourceFileSizeText(), QStringLiteral("externaldrive")},
        {QStringLiteral("Type"), storedTypeString(card), QStringLiteral("doc.text")},
        {QStringLiteral("Imported Date"), metadataDate(card.createdAt()), QStringLiteral("square.and.arrow.down")},
        {QStringLiteral("Created Date"), metadataDate(card.sourceCreatedAt()), QStringLiteral("calendar")},
        {QStringLiteral("Modified Date"), metadataDate(card.sourceModifiedAt()), QStringLiteral("clock.arrow.circlepath")},
    };
}

// The source file's extension wins, and the card's kind stands in without one: a text card with no
// extension reads "TEXT".
QString PreviewInfoOverlay::storedTypeString(const QorCard& card)
{
    return card.sourceFileExtension().isEmpty() ? cardKindName(card.type()) : card.sourceFileExtension();
}

// Puts a zero-width space between characters so that a long address without spaces can wrap
// anywhere: "abc" becomes a, space, b, space, c. Stepping by grapheme keeps surrogate pairs and
// combining marks whole. The result is for display only, since the added characters would break
// the address if it were used as one.
QString PreviewInfoOverlay::softWrapped(const QString& text)
{
    QString out;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (graphemes.toNextBoundary() != -1) {
        const qsizetype end = graphemes.position();
        if (!out.isEmpty())
            out += QChar(0x200B);
        out += text.mid(start, end - start);
        start = end;
    }
    return out;
}

bool PreviewInfoOverlay::hasTextFocus() const
{
    return m_name->hasFocus() || m_note->hasFocus();
}

bool PreviewInfoOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_rows) {
        // The rows sit in the scroll area: their changes no longer reach
        // this widget's own layout.
        if (event->type() == QEvent::LayoutRequest)
            fitHeight();
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::FocusIn) {
        emit textInputActiveChanged(true);
    } else if (event->type() == QEvent::FocusOut) {
        // Only the note is stored here, as the name has editingFinished for that. Moving from one
        // editor to the other reports false and then true.
        if (watched == m_note)
            persistNote();
        emit textInputActiveChanged(false);
    }
    return QWidget::eventFilter(watched, event);
}

// Replaces whatever is in both editors with the card's values, so typing not yet stored is lost;
// cardFieldChanged() is the careful way in.
void PreviewInfoOverlay::syncDrafts()
{
    syncNameDraft();
    m_noteBase = m_card->note();
    m_note->setPlainText(m_noteBase);
}

void PreviewInfoOverlay::syncNameDraft()
{
    m_nameBase = m_card->resolvedName();
    m_name->setText(m_nameBase);
}

void PreviewInfoOverlay::cardFieldChanged(const QString& field)
{
    // A stale draft would be written back when this preview closes and
    // undo the change made elsewhere.
    if (field == u"name") {
        // The name is replaced unless the user is in the middle of changing it. With "Cat" as the
        // base, a focused field reading "Cats" is kept, while one still reading "Cat" takes the
        // new name.
        if (!m_name->hasFocus() || m_name->text() == m_nameBase)
            syncNameDraft();
    } else if (field == u"note") {
        // When the editor already shows the new note, as after its own edit, only the base moves:
        // setPlainText() would reset the cursor and the undo history.
        if (m_note->toPlainText() == m_card->note())
            m_noteBase = m_card->note();
        else if (!m_note->hasFocus() || m_note->toPlainText() == m_noteBase) {
            m_noteBase = m_card->note();
            m_note->setPlainText(m_noteBase);
        }
    }
}

// Lists the facts again from the card and the camera data already read; the editors and their
// drafts are left alone.
void PreviewInfoOverlay::syncFacts()
{
    rebuildRows();
}

void PreviewInfoOverlay::persistDrafts()
{
    persistName();
    persistNote();
}

// Spaces around the name are dropped and a blank one becomes the card's default name, and the
// field is corrected to match: "  Sky " turns into "Sky". setText() does not emit editingFinished,
// so the correction does not call back into this method.
void PreviewInfoOverlay::persistName()
{
    QString name = m_name->text().trimmed();
    if (name.isEmpty())
        name = m_card->defaultName();
    if (m_name->text() != name)
        m_name->setText(name);
    if (m_card->name() == name)
        return;
    m_card->setName(name);
    m_nameBase = m_card->resolvedName();
    // No facets are passed for a name, so the sidebar filters stay as they are. The notification
    // follows once the edit is recorded.
    recordEdit(std::nullopt);
    m_notifications.postObject(NotificationNames::cardNameDidChange, QVariant::fromValue(m_card->id()));
}

// The note is stored as typed, spaces and blank lines included, and an unchanged one causes no
// save.
void PreviewInfoOverlay::persistNote()
{
    const QString note = m_note->toPlainText();
    if (m_card->note() == note)
        return;
    m_noteBase = note;
    // Whether the card has a note is a filter of the grid.
    const auto before = QuorvaneViewModel::sidebarFilterFacetSnapshot(*m_card);
    // The facet snapshot has to be taken before this line, because afterwards the card no longer
    // knows whether it had a note; recordEdit() needs the old state to replace it.
    m_card->setNote(note);
    recordEdit(before);
}

// Call this after the card has its new value. Without a view model the edit stays on the card,
// with no new update time and no save.
void PreviewInfoOverlay::recordEdit(const std::optional<SidebarFilterFacetSnapshot>& facetsBefore)
{
    if (!m_viewModel)
        return;
    m_card->setUpdatedAt(m_viewModel->clock().now());
    // A capture being edited is not on the board yet: nothing to sort or filter.
    if (m_card->modelContext()) {
        if (facetsBefore)
            m_viewModel->replaceSidebarFilterFacets(*m_card, *facetsBefore);
        m_viewModel->setHasUnsavedChanges(true);
        m_viewModel->rebuildVisibleCardCaches();
    }
    // Outside the check for a model context, so a save is asked for even when the card is not on
    // the board.
    m_viewModel->saveNow();
}

void PreviewInfoOverlay::rebuildRows()
{
    // These hold plain pointers into the rows deleted below, and shapeRows() follows them, so they
    // are emptied first.
    m_rowLines.clear();
    m_exifValues = nullptr;
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        // takeAt() hands over only the layout item, so the widget is deleted separately. A spacing
        // item has no widget, and deleting null does nothing.
        delete item->widget();
        delete item;
    }
    const QString titleStyle = QStringLiteral("color: rgba(255, 255, 255, 191); font-size: 11px;");
    const QString valueStyle = QStringLiteral("color: white; font-size: 11px;");
    for (const MetadataRow& row : metadataRows(*m_card)) {
        auto* line = new QWidget(m_rows);
        auto* grid = new QHBoxLayout(line);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(12);
        auto* label = new QWidget(line);
        auto* labelRow = new QHBoxLayout(label);
        labelRow->setContentsMargins(0, 0, 0, 0);
        labelRow->setSpacing(6);
        labelRow->addWidget(rowSymbol(row.iconName, label), 0, Qt::AlignTop);
        labelRow->addWidget(infoLabel(row.title, titleStyle, label), 1, Qt::AlignTop);
        grid->addWidget(label, 0, Qt::AlignTop);
        grid->addWidget(infoLabel(row.value, valueStyle, line), 1);
        m_rowsLayout->addWidget(line);
        // Kept so that shapeRows() can turn the row and resize its title when the width changes,
        // without a rebuild.
        m_rowLines.emplace_back(grid, label);
    }
    // The address has a symbol but no title, and it is not added to m_rowLines, so it keeps its
    // symbol beside it at any width.
    if (const auto address = m_card->infoPanelSourceURLString()) {
        auto* line = new QWidget(m_rows);
        auto* addressRow = new QHBoxLayout(line);
        addressRow->setContentsMargins(0, 2, 0, 0);
        addressRow->setSpacing(8);
        addressRow->addWidget(rowSymbol(QStringLiteral("link"), line), 0, Qt::AlignTop);
        addressRow->addWidget(infoLabel(softWrapped(*address), valueStyle, line), 1);
        m_rowsLayout->addWidget(line);
    }

    // Empty until the worker delivers, and empty again for a card without camera data; then
    // neither the separator nor anything below it is made.
    if (m_exif) {
        auto* separator = new QWidget(m_rows);
        separator->setFixedHeight(1);
        separator->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 77);"));
        m_rowsLayout->addSpacing(4);
        m_rowsLayout->addWidget(separator);
        m_rowsLayout->addSpacing(4);
        if (const auto camera = m_exif->cameraLine())
            m_rowsLayout->addWidget(
                infoLabel(*camera, QStringLiteral("color: white; font-size: 13px; font-weight: 600;"), m_rows));
        if (m_exif->lensModel) {
            QLabel* lens = infoLabel(*m_exif->lensModel, QStringLiteral("color: rgba(255, 255, 255, 204); font-size: 11px;"), m_rows);
            lens->setWordWrap(false);
            m_rowsLayout->addWidget(lens);
        }
        auto* values = new QWidget(m_rows);
        auto* row = new QHBoxLayout(values);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        const std::pair<QString, std::optional<QString>> items[] = {
            {QStringLiteral("Aperture"), m_exif->apertureText()},
            {QStringLiteral("Shutter"), m_exif->shutterSpeedText()},
            {QStringLiteral("ISO"), m_exif->isoText()},
            {QStringLiteral("Focal"), m_exif->focalLengthText()},
        };
        for (const auto& [title, value] : items) {
            // A value the camera did not record gets no column, so a picture with only an ISO
            // shows that one alone, held to the left by the stretch at the end.
            if (!value)
                continue;
            auto* item = new QWidget(values);
            auto* column = new QVBoxLayout(item);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(2);
            column->addWidget(infoLabel(title, QStringLiteral("color: rgb(142, 142, 147); font-size: 10px;"), item));
            column->addWidget(infoLabel(*value, QStringLiteral("color: white; font-size: 11px; font-weight: bold;"), item));
            row->addWidget(item);
        }
        row->addStretch();
        m_rowsLayout->addWidget(values);
        m_exifValues = row;
    }
    // New rows start side by side, so they are shaped for the present width before they are shown
    // and measured.
    shapeRows();
    // Shown now, so that they count at once: a new child of a shown widget
    // is shown only a turn later, and one made before the overlay was shown
    // only with it; measured before that, the rows were squeezed away until
    // the next rebuild (the camera data, which can take seconds).
    for (QWidget* child : m_rows->findChildren<QWidget*>())
        if (!child->testAttribute(Qt::WA_WState_ExplicitShowHide))
            child->show();
    fitHeight();
}

// The limit covers the whole plate, margins and editors included, not only the rows.
void PreviewInfoOverlay::setMaximumOverlayHeight(int height)
{
    if (height == m_maximumHeight)
        return;
    m_maximumHeight = height;
    fitHeight();
}

void PreviewInfoOverlay::setAvailableWidth(int width)
{
    const int target = std::clamp(width, 0, overlayWidth);
    // Width, minimum and maximum are all compared, because a widget may happen to have the right
    // width without being fixed to it.
    if (target == this->width() && minimumWidth() == target && maximumWidth() == target)
        return;
    setFixedWidth(target);
    // Shaping comes before fitting: the width decides the margins and whether titles stand above
    // their values, and both change the height that fitHeight() measures.
    shapeRows();
    fitHeight();
}

void PreviewInfoOverlay::shapeRows()
{
    const bool sideBySide = width() >= sideBySideWidth;
    // A narrow plate keeps less of its width for the frame.
    const int margin = width() >= 200 ? 16 : 10;
    layout()->setContentsMargins(margin, margin, margin, margin);
    for (const auto& [line, title] : m_rowLines) {
        line->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        line->setSpacing(sideBySide ? 12 : 2);
        if (sideBySide) {
            // One fixed title width lines the values up in a column, which starts at 118 plus the
            // spacing of 12, at 130.
            title->setFixedWidth(118);
        } else {
            // Undoes setFixedWidth(), which sets both limits; with either one left, a stacked
            // title would stay 118 wide.
            title->setMinimumWidth(0);
            title->setMaximumWidth(QWIDGETSIZE_MAX);
        }
    }
    if (m_exifValues)
        m_exifValues->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void PreviewInfoOverlay::fitHeight()
{
    const QMargins margins = layout()->contentsMargins();
    const int rowsWidth = width() - margins.left() - margins.right();
    const int whole = m_rows->hasHeightForWidth() ? m_rows->heightForWidth(rowsWidth) : m_rows->sizeHint().height();
    // Measured with the rows' present height, never by setting them to their
    // whole height first: that would throw away where they were scrolled to.
    const int shown = m_rowsScroll->minimumHeight();
    // setFixedHeight() sets the minimum too, so the minimum reads back the height given last.
    // Taking both present heights off the total leaves what the name, spacing and margins need.
    const int noteShown = m_note->minimumHeight();
    const int withShown = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : sizeHint().height();
    const int others = withShown - shown - noteShown;
    // Too little room: the rows scroll first, then the note editor gives up
    // lines, then the rows give up the rest, so that the plate never reaches
    // past the panel.
    int rows = whole;
    // Both start from their full height on every call, so they grow back once there is room again.
    int note = noteHeight;
    // Say the others need 100, the full note 60, the rows 200, and the minimums are 40 for rows
    // and 20 for the note. With a limit of 180 the rows drop to 40 and the note to 40, which fits.
    // With 150 the note stops at 20, still 10 too much, so the rows go below their minimum to 30.
    if (others + note + rows > m_maximumHeight) {
        rows = std::max(minimumRowsHeight, m_maximumHeight - others - note);
        if (others + note + rows > m_maximumHeight)
            note = std::max(minimumNoteHeight, m_maximumHeight - others - rows);
        if (others + note + rows > m_maximumHeight)
            rows = std::max(0, m_maximumHeight - others - note);
    }
    if (note != noteShown) {
        m_note->setFixedHeight(note);
        // A squeezed editor still scrolls by keys and wheel; a bar's arrows would fill it.
        m_note->setVerticalScrollBarPolicy(note < noteHeight ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    }
    // Set only on a change: a new fixed height posts another layout request, which leads back
    // here, and the comparison ends that circle.
    if (rows != shown)
        m_rowsScroll->setFixedHeight(rows);
    adjustSize();
}

void PreviewInfoOverlay::reloadExif()
{
    // A read still running from an earlier call must not deliver its result over this one.
    m_delivery.advanceGeneration();
    m_exif.reset();
    // Other cards have no camera data to read, so their rows are rebuilt at once and exifLoaded is
    // not emitted.
    if (m_card->type() != CardType::image) {
        rebuildRows();
        return;
    }
    // A card with a path is read from its file, never from its stored bytes.
    const QString path = m_card->sourceFilePath().value_or(QString());
    const QByteArray bytes = path.isEmpty() ? m_card->content() : QByteArray();
    // The worker gets its own copies of the path and bytes and never touches the card. Until it
    // delivers, the rows on display stay; an empty result also rebuilds them and emits exifLoaded.
    m_delivery.run(
        *QThreadPool::globalInstance(), [path, bytes] { return ExifSummaryReader::read(path, bytes); },
        [this](std::optional<ExifSummary> summary) {
            m_exif = std::move(summary);
            rebuildRows();
            emit exifLoaded();
        });
}

// Catches layout requests for the overlay itself; those of the rows inside the scroll area come
// through eventFilter().
bool PreviewInfoOverlay::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // Rows added to a shown overlay, or to one whose panel is not shown yet,
    // count for the layout only once they are shown, later: a size taken
    // before that squeezed them into a pixel each.
    if (event->type() == QEvent::LayoutRequest)
        fitHeight();
    return handled;
}

void PreviewInfoOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // About three quarters opaque (191 of 255), so the preview shows through; the translucent
    // background leaves the area outside the rounded corners clear.
    painter.setBrush(QColor(0, 0, 0, 191));
    painter.drawRoundedRect(rect(), 12, 12);
}

} // namespace quorvane
