/*
 * Builds a settings page with two scrolling sections: global shortcuts that can be switched and
 * recorded, and a read-only reference of in-app shortcuts. Building the global section fills three
 * maps keyed by action (field, check box, status label), and the later load and refresh steps look
 * their widgets up there. A click or a finished recording is written to the defaults store first,
 * then the hot keys are dropped and registered again. The hot key manager answers with a signal,
 * and the status texts are re-read from it. Without a manager, settings are still stored and no
 * status shows.
 */
#include "views/settings/ControlsSettingsTab.h"

#include "platform/settings/Defaults.h"
#include "platform/x11/GlobalHotkeyManager.h"
#include "views/settings/SettingsControls.h"
#include "views/settings/SettingsTheme.h"
#include "views/settings/ShortcutRecorder.h"
#include "views/settings/ThinScrollView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quorvane {

namespace {

// Colour comes from a palette role instead of a fixed value, so the label follows the palette it
// inherits when the theme changes. Callers that need another colour override the role's entry in
// the label's own palette.
QLabel* controlsLabel(const QString& text, int size, QFont::Weight weight, bool secondary, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(settingsFont(size, weight));
    label->setForegroundRole(secondary ? QPalette::PlaceholderText : QPalette::WindowText);
    return label;
}

QWidget* controlsHeader(const QString& title, const QString& description, QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(controlsLabel(title, 16, QFont::DemiBold, false, header));
    layout->addWidget(controlsLabel(description, 12, QFont::Normal, true, header));
    return header;
}

// A rounded card in the card colours.
class ControlsCard : public QWidget {
public:
    ControlsCard(double radius, QWidget* parent)
        : QWidget(parent)
        , m_radius(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A one-pixel pen is centred on its path, so the path is pulled in by half a pixel. For a
        // card 100 wide it runs from 0.5 to 99.5 and the stroke covers 0 to 100; without the inset
        // the outer half would be clipped.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(palette().color(QPalette::Base));
        painter.setPen(QPen(palette().color(QPalette::Dark), 1.0));
        painter.drawRoundedRect(r, m_radius, m_radius);
    }

private:
    double m_radius;
};

// The key or gesture of a local shortcut, on a chip.
class KeyChip : public QLabel {
public:
    KeyChip(const QString& text, QWidget* parent)
        : QLabel(text, parent)
    {
        setFont(settingsFont(12));
        setForegroundRole(QPalette::PlaceholderText);
        // Margins count towards the label's size hint, which leaves the painted background 8
        // pixels wider than the text on each side and 4 pixels taller above and below.
        setContentsMargins(8, 4, 8, 4);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The inner block ends this painter before QLabel::paintEvent opens its own, as a
            // widget can have only one active painter at a time. The background also has to be
            // drawn first, or it would cover the text.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            const bool dark = SettingsTheme::fromPalette(palette()).dark;
            // On a dark theme the chip is white at an alpha of 26 out of 255, about 10 percent, so
            // it lightens whatever card colour lies beneath it.
            painter.setBrush(dark ? QColor(255, 255, 255, 26) : palette().color(QPalette::Button));
            painter.drawRoundedRect(rect(), 6, 6);
        }
        QLabel::paintEvent(event);
    }
};

// A hairline under an item, inset on the leading side.
class ItemDivider : public QWidget {
public:
    explicit ItemDivider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor c = palette().color(QPalette::WindowText);
        // The product comes to 0.12, so the line is the text colour at 12 percent opacity and
        // stays faint on light and dark palettes alike.
        c.setAlphaF(0.12f * 0.5f * 2);
        // Only the left edge moves: in a card 300 wide the line fills x from 16 to 299. The 16
        // matches the left margin of the rows in buildLocalSection(), so the two should change
        // together.
        painter.fillRect(rect().adjusted(16, 0, 0, 0), c);
    }
};

// The values fill LocalShortcutItem by position. All three are plain strings, so a swapped pair
// would still compile and simply appear in the wrong place.
LocalShortcutItem lsi(const char* action, const char* description, const char* key)
{
    return {QString::fromUtf8(action), QString::fromUtf8(description), QString::fromUtf8(key)};
}

} // namespace

ControlsSettingsTab::ControlsSettingsTab(Defaults& defaults, GlobalHotkeyManager* hotkeys,
                                         double controlWidth, double shortcutFieldWidth,
                                         const QString& sessionNote, QWidget* parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_hotkeys(hotkeys)
{
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(24, 8, 24, 40);
    stack->setSpacing(32);
    // Has to run before loadGlobalShortcutState() and refreshStatuses(), because both dereference
    // map entries that are filled here.
    QWidget* global = buildGlobalSection(controlWidth, shortcutFieldWidth);
    if (!sessionNote.isEmpty()) {
        auto* note = controlsLabel(sessionNote, 11, QFont::Normal, true, global);
        note->setObjectName(QStringLiteral("sessionNote"));
        note->setWordWrap(true);
        // The section's layout holds its header at index 0 and the card at index 1, so inserting
        // at 1 puts the note between them. The cast relies on buildGlobalSection() installing a
        // QVBoxLayout.
        static_cast<QVBoxLayout*>(global->layout())->insertWidget(1, note);
    }
    stack->addWidget(global);
    stack->addWidget(buildLocalSection());
    stack->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ThinScrollView(content, this));
    loadGlobalShortcutState();
    if (m_hotkeys)
        connect(m_hotkeys, &GlobalHotkeyManager::registrationChanged, this, &ControlsSettingsTab::refreshStatuses);
    // Called once directly, since registrations made before the connection above would otherwise
    // not show until the next signal.
    refreshStatuses();
}

// An empty result means there is nothing to report, and refreshStatuses() hides the label on it.
// The switch has no default, which lets the compiler warn when a new status is added without a
// text.
QString ControlsSettingsTab::statusText(HotkeyGrabStatus status)
{
    switch (status) {
    case HotkeyGrabStatus::grabbed: return {};
    case HotkeyGrabStatus::refused: return tr("Not active: another application uses this shortcut");
    case HotkeyGrabStatus::noModifier: return tr("Not active: add Ctrl, Alt or Super");
    case HotkeyGrabStatus::unmappedKey: return tr("Not active: this keyboard has no such key");
    case HotkeyGrabStatus::noDisplay: return tr("Not active: global shortcuts need an X11 display");
    case HotkeyGrabStatus::sharedAction: return tr("Not active: another action uses this shortcut");
    }
    return {};
}

// Every action must already have a label in m_statuses, because a missing key yields a null
// pointer that is used unchecked.
void ControlsSettingsTab::refreshStatuses()
{
    for (GlobalShortcutAction action : allGlobalShortcutActions) {
        QLabel* label = m_statuses.value(action);
        // A switched-off, paused or unregistered action has no status.
        const auto status = m_hotkeys ? m_hotkeys->registrationStatus(action) : std::nullopt;
        QString text = status ? statusText(*status) : QString();
        // An empty optional never equals a status, so a null manager cannot reach the call inside.
        // If sharedWith() names no holder, the general text from statusText() stays.
        if (status == HotkeyGrabStatus::sharedAction) {
            if (const auto holder = m_hotkeys->sharedWith(action))
                text = tr("Not active: %1 uses this shortcut").arg(title(*holder));
        }
        label->setText(text);
        // A hidden label takes no room in its layout, so a row without a problem closes up instead
        // of keeping a blank line.
        label->setVisible(!text.isEmpty());
    }
}

// Besides heading each row, this names the action that holds a shared combination in
// refreshStatuses().
QString ControlsSettingsTab::title(GlobalShortcutAction action)
{
    switch (action) {
    case GlobalShortcutAction::toggleCanvas: return tr("Toggle Canvas Mode");
    case GlobalShortcutAction::toggleGhost: return tr("Toggle Ghost Mode");
    case GlobalShortcutAction::addFiles: return tr("Add Files");
    case GlobalShortcutAction::screenCapture: return tr("Screen Capture");
    case GlobalShortcutAction::pickColor: return tr("Pick Color");
    }
    return {};
}

QString ControlsSettingsTab::description(GlobalShortcutAction action)
{
    switch (action) {
    case GlobalShortcutAction::toggleCanvas: return tr("Enter or exit Canvas mode");
    case GlobalShortcutAction::toggleGhost: return tr("Toggle Ghost Mode");
    case GlobalShortcutAction::addFiles: return tr("Open file picker to add items");
    case GlobalShortcutAction::screenCapture: return tr("Open screen capture toolbar");
    case GlobalShortcutAction::pickColor: return tr("Pick a color from anywhere on screen");
    }
    return {};
}

// Returns a widget without a parent; the layout it is added to in the constructor gives it one.
// Each pass of the loop builds one row and records its widgets under the action.
QWidget* ControlsSettingsTab::buildGlobalSection(double controlWidth, double shortcutFieldWidth)
{
    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    layout->addWidget(controlsHeader(tr("Global Shortcuts"),
                                     tr("These trigger even if the app isn't focused."), section));
    auto* card = new ControlsCard(16, section);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(14);
    for (GlobalShortcutAction action : allGlobalShortcutActions) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* check = new QCheckBox(card);
        // Clicking the box leaves keyboard focus where it was, and the Tab key skips it.
        check->setFocusPolicy(Qt::NoFocus);
        check->setContentsMargins(0, 2, 0, 0);
        // QCheckBox emits clicked for user actions but not for setChecked(). Loading stored values
        // therefore neither writes them back nor registers the hot keys again, which toggled would
        // cause.
        connect(check, &QCheckBox::clicked, this,
                [this, action](bool on) { updateGlobalShortcutEnabled(action, on); });
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->addWidget(controlsLabel(title(action), 13, QFont::DemiBold, false, card));
        // The class name is needed because the new local variable hides the static method of the
        // same name from its own initialiser on.
        auto* description = controlsLabel(ControlsSettingsTab::description(action), 11, QFont::Normal, true, card);
        description->setWordWrap(true);
        texts->addWidget(description);
        // A combination that could not be taken is never shown as if it works.
        auto* status = controlsLabel(QString(), 11, QFont::DemiBold, false, card);
        // Works on a copy of the label's palette and changes one role, the one controlsLabel()
        // chose for non-secondary text. The other labels keep their colours.
        QPalette warning = status->palette();
        warning.setColor(QPalette::WindowText, QColor(255, 69, 58));
        status->setPalette(warning);
        status->setWordWrap(true);
        status->hide();
        texts->addWidget(status);
        m_statuses.insert(action, status);
        auto* field = new ShortcutCaptureField(m_hotkeys, shortcutFieldWidth, card);
        connect(field, &ShortcutCaptureField::captured, this,
                [this, action](const GlobalShortcutValue& value) { storeCapture(action, value); });
        connect(field, &ShortcutCaptureField::recordingChanged, this, [this, action](bool recording) {
            if (recording) {
                // One recorder at a time: starting another ends this one.
                if (m_recordingAction && *m_recordingAction != action)
                    m_fields.value(*m_recordingAction)->stopRecording();
                // Set after the other field is stopped. Suppose Add Files is recording and Pick
                // Color starts: if the stop signals at once, the branch below clears Add Files,
                // and this line then stores Pick Color. In the reverse order the stop would find
                // the wrong action.
                m_recordingAction = action;
            } else if (m_recordingAction == action) {
                // Reached only if the field that ended is still the current one, so a late end
                // signal from an earlier recorder cannot clear its successor.
                m_recordingAction.reset();
            }
        });
        auto* fieldBox = new QWidget(card);
        // A fixed box, with the stretch in front of the field, lines the fields up along the right
        // edge in every row. The conversion drops any fraction: 220.5 becomes 220.
        fieldBox->setFixedWidth(int(controlWidth));
        auto* boxLayout = new QHBoxLayout(fieldBox);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        boxLayout->addStretch(1);
        boxLayout->addWidget(field);
        // Top alignment keeps the box beside the title when the text column grows, for example
        // when a status appears or a description wraps.
        row->addWidget(check, 0, Qt::AlignTop);
        row->addLayout(texts, 1);
        row->addSpacing(16);
        row->addWidget(fieldBox, 0, Qt::AlignTop);
        rows->addLayout(row);
        m_fields.insert(action, field);
        m_checks.insert(action, check);
    }
    layout->addWidget(card);
    return section;
}

// Nothing here is kept in a member: the rows are built once from localShortcutSections() and have
// no later update path.
QWidget* ControlsSettingsTab::buildLocalSection()
{
    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    layout->addWidget(controlsHeader(tr("Local Shortcuts"),
                                     tr("Shortcuts available when the app is active and focused."), section));
    // The loop keeps the returned temporary list alive until it ends, so the references to groups
    // and items stay valid throughout the body.
    for (const LocalShortcutSection& group : localShortcutSections()) {
        auto* box = new QVBoxLayout;
        box->setSpacing(12);
        auto* heading = controlsLabel(group.title, 13, QFont::DemiBold, true, section);
        heading->setContentsMargins(4, 0, 0, 0);
        box->addWidget(heading);
        auto* card = new ControlsCard(12, section);
        auto* items = new QVBoxLayout(card);
        items->setContentsMargins(0, 0, 0, 0);
        items->setSpacing(0);
        for (qsizetype i = 0; i < group.items.size(); ++i) {
            const LocalShortcutItem& item = group.items.at(i);
            auto* row = new QWidget(card);
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(16, 10, 16, 10);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(controlsLabel(item.action, 13, QFont::Medium, false, row));
            auto* description = controlsLabel(item.description, 11, QFont::Normal, true, row);
            description->setWordWrap(true);
            texts->addWidget(description);
            rowLayout->addLayout(texts, 1);
            rowLayout->addWidget(new KeyChip(item.key, row), 0, Qt::AlignVCenter);
            row->setObjectName(QStringLiteral("localShortcutItem"));
            items->addWidget(row);
            // Dividers go between items only. The four Sidebar items get three, after indexes 0, 1
            // and 2, and the last row ends at the card's edge.
            if (i + 1 < group.items.size())
                items->addWidget(new ItemDivider(card));
        }
        box->addWidget(card);
        layout->addLayout(box);
    }
    return section;
}

// Settings may have changed while the tab was hidden, so they are read again on each show.
// Statuses are not, as they follow the manager's signal.
void ControlsSettingsTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    loadGlobalShortcutState();
}

// Reads from the store and writes nothing to it. Switching an action off elsewhere disables its
// field here, while its combination is still displayed.
void ControlsSettingsTab::loadGlobalShortcutState()
{
    for (GlobalShortcutAction action : allGlobalShortcutActions) {
        const bool enabled = GlobalShortcutStorage::isEnabled(m_defaults, action);
        m_checks.value(action)->setChecked(enabled);
        m_fields.value(action)->setEnabled(enabled);
        m_fields.value(action)->setShortcut(GlobalShortcutStorage::shortcut(m_defaults, action));
    }
}

// Also sets the check box, since a caller other than the box itself would leave it out of step.
// The store is written before reregister(), which registers from the defaults.
void ControlsSettingsTab::updateGlobalShortcutEnabled(GlobalShortcutAction action, bool enabled)
{
    m_checks.value(action)->setChecked(enabled);
    GlobalShortcutStorage::setEnabled(m_defaults, enabled, action);
    // Disabling the field ends its recording, with nothing stored.
    m_fields.value(action)->setEnabled(enabled);
    reregister();
}

// Does not look for clashes: a combination that is already taken is stored and displayed all the
// same, and the outcome appears in the action's status label.
void ControlsSettingsTab::storeCapture(GlobalShortcutAction action, const GlobalShortcutValue& value)
{
    m_fields.value(action)->setShortcut(value);
    GlobalShortcutStorage::setShortcut(m_defaults, value, action);
    reregister();
}

// Replaces the whole set instead of one key, because a change to one action can affect another
// that shares its combination. While the manager is paused the old keys are still dropped, but
// none are registered.
void ControlsSettingsTab::reregister()
{
    if (!m_hotkeys)
        return;
    m_hotkeys->unregisterAll();
    if (!m_hotkeys->isPaused())
        m_hotkeys->registerAllFromDefaults();
}

// Display text only: editing a key here changes the reference, not what the key does. Keys may
// repeat between groups, such as Ctrl+E under General and under Smart View Window. Groups and
// items appear in the order given.
QList<LocalShortcutSection> ControlsSettingsTab::localShortcutSections()
{
    return {
        {tr("General"),
         {lsi("Import File", "Open file picker to add images", "Ctrl+O"),
          lsi("Export File", "Export the selected card", "Ctrl+E"),
          lsi("Copy Image", "Copy selected card to clipboard", "Ctrl+C"),
          lsi("Paste", "Paste content from clipboard", "Ctrl+V"),
          lsi("Undo", "Undo the last action", "Ctrl+Z"),
          lsi("Redo", "Redo the last undone action", "Ctrl+Shift+Z")}},
        {tr("Sidebar"),
         {lsi("Settings", "Open preferences", "Ctrl+,"),
          lsi("Toggle Collapse", "Expand or collapse the sidebar", "Ctrl+B"),
          lsi("Toggle Dock/Floating", "Switch sidebar mode", "Ctrl+D"),
          lsi("Dock Position", "Move docked sidebar (1:Top, 2:Left, 3:Right, 4:Bottom)", "Ctrl+1 / 2 / 3 / 4")}},
        {tr("Smart View Window"),
         {lsi("Edit Mode", "Toggle annotation or text editing", "Ctrl+E"),
          lsi("Previous / Next Card", "Navigate through cards", "Arrow Keys"),
          lsi("Toggle Fit to View", "Toggle image fitting mode", "Space"),
          lsi("Toggle Grayscale", "Toggle grayscale filter", "Super+G"),
          lsi("Flip Horizontal", "Flip image horizontally", "Ctrl+H"),
          lsi("Flip Vertical", "Flip image vertically", "Ctrl+J"),
          lsi("Zoom In / Out", "Zoom the preview image", "Mouse Wheel"),
          lsi("Pan", "Move around the image", "Right Drag"),
          lsi("Rotate", "Rotate the image/video", "Ctrl + Drag"),
          lsi("Resize Window", "Resize the Smart View window (top-left fixed)", "Shift + Drag"),
          lsi("Adjust Opacity", "Change window opacity", "Super + Wheel / Drag"),
          lsi("Hover Magnify", "Magnify the area under cursor", "Ctrl+Shift + Hover / Wheel"),
          lsi("Close Window", "Close the Smart View window", "Ctrl+W")}},
        {tr("Canvas"),
         {lsi("Zoom In / Out", "Zoom the canvas in or out", "Mouse Wheel"),
          lsi("Pan", "Move around the canvas", "Right Drag"),
          lsi("Rotate Card", "Rotate selected card", "Ctrl + Drag"),
          lsi("Fit to View", "Fit all or selected cards to screen", "Space"),
          lsi("Select All", "Select all cards", "Ctrl+A"),
          lsi("Delete Selected", "Remove selected cards", "Delete / Backspace"),
          lsi("Group", "Group selected cards", "Ctrl+G"),
          lsi("Toggle Grayscale", "Toggle grayscale (selected)", "Super+G"),
          lsi("Ungroup", "Ungroup selected group", "Ctrl+Alt+G"),
          lsi("Flip Horizontal", "Flip image horizontally", "Ctrl+H"),
          lsi("Flip Vertical", "Flip image vertically", "Ctrl+J"),
          lsi("Add Comment", "Add a text comment", "Ctrl+M"),
          lsi("Lock Canvas / Card", "Lock view or selected card", "Ctrl+L"),
          lsi("Fit Comment Width", "Auto-resize comment (while editing)", "Enter"),
          lsi("Finish Editing", "Stop text editing", "Esc"),
          lsi("Select All Text", "Select all text (while editing)", "Ctrl+A"),
          lsi("Crop / Edit Crop", "Enter crop or crop edit mode (requires image selection)", "Ctrl+P"),
          lsi("Arrange / Normalize / Align", "Auto-arrange, normalize, or align cards", "Ctrl+Shift+R / N / L"),
          lsi("Resize Card (Aspect Ratio)", "Resize while maintaining aspect ratio", "Shift + Drag"),
          lsi("Resize Card (Center)", "Resize from center while maintaining aspect ratio", "Ctrl+Shift + Drag")}},
    };
}

} // namespace quorvane
