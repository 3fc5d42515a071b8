/*
 * Builds a settings page whose controls read and write a shared key-value store through small
 * getter and setter pairs, with optional callbacks that apply a change to the running app. A
 * change by the user is stored or handed to a window service; refresh() then makes the sections
 * and the position picker read their state back. Changes from outside arrive through the observe
 * callback and are gathered into one refresh per event loop pass. The display picker stands apart:
 * its selection is set by syncDisplaySelection and selectDisplay, not by refresh(). Most services
 * are optional, and the callbacks are tested before they are called.
 */
#include "views/settings/BasicSettingsTab.h"

#include "platform/Log.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/system/AppearanceController.h"
#include "platform/system/LaunchAtLoginController.h"
#include "views/settings/SettingsControls.h"
#include "views/settings/ThinScrollView.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QTimer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvane {

namespace {

// These lower-case words are the values passed to setAnchor and compared with currentAnchor; the
// picker capitalises them for display.
const QStringList kAnchors{QStringLiteral("top"), QStringLiteral("bottom"), QStringLiteral("left"),
                           QStringLiteral("right")};

QComboBox* basicPopUp(QWidget* parent)
{
    return new SettingsPopUp(parent);
}

} // namespace

// m_services and m_controlWidth have to be set before the body runs, because defaults() and
// boolToggle() read them while the rows are built.
BasicSettingsTab::BasicSettingsTab(Services services, double controlWidth, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_controlWidth(controlWidth)
{
    // The bindings below keep this raw pointer, so the store must outlive the tab.
    Defaults* store = &defaults();
    // Pairs a reader, which gives the fallback while the key has no text value, with a writer that
    // stores the value before running the effect. An effect that reads the store thus finds the
    // new value.
    auto textBinding = [store](const QString& key, const QString& fallback,
                               std::function<void(const QString&)> effect = {}) {
        return SettingsBinding<QString>{
            [store, key, fallback] { return store->stringValue(key).value_or(fallback); },
            [store, key, effect](QString value) {
                store->set(key, value);
                if (effect)
                    effect(value);
            }};
    };
    auto numberBinding = [store](const QString& key) {
        return SettingsBinding<double>{[store, key] { return store->doubleValue(key); },
                                       [store, key](double v) { store->set(key, v); }};
    };
    const double w = controlWidth;
    // Refers to the member and not to the constructor's argument, which has been moved from by
    // now.
    const WindowOperations& windows = m_services.windows;

    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(24, 8, 24, 0);
    stack->setSpacing(24);

    auto* app = new SettingsSection(tr("App"), content);
    m_displayPicker = basicPopUp(content);
    m_displayPicker->setFixedWidth(int(w));
    for (const DisplayOption& option : displayOptions())
        m_displayPicker->addItem(option.title, option.id);
    // QComboBox emits activated for a choice by the user and not for setCurrentIndex, so
    // selectDisplay can set the index without calling itself again.
    connect(m_displayPicker, &QComboBox::activated, this,
            [this](int index) { selectDisplay(m_displayPicker->itemData(index).toLongLong()); });
    app->addRow(new SettingsRow(tr("Display"), tr("Screen to show the app on"), m_displayPicker, w));
    app->addRow(new SettingsRow(
        tr("Always on Top"), tr("Keep the main window above all other apps"),
        new SettingsToggle({[this, store] {
                                // With a window service in place the switch shows the window's own
                                // state, and the store is just the fallback. Reading and writing
                                // are tested separately, so supply both callbacks or neither to
                                // keep them on the same source.
                                return m_services.windows.alwaysOnTop ? m_services.windows.alwaysOnTop()
                                                                      : store->boolValue(SettingsKeys::alwaysOnTop);
                            },
                            [this, store](bool on) {
                                if (m_services.windows.setAlwaysOnTop)
                                    m_services.windows.setAlwaysOnTop(on);
                                else
                                    store->set(SettingsKeys::alwaysOnTop, on);
                            }},
                           w),
        w));
    app->addRow(new SettingsRow(tr("Hide App from Taskbar"), tr("Hide the app from the taskbar"),
                                boolToggle(SettingsKeys::hideFromDock, windows.applySkipTaskbar), w));
    app->addRow(new SettingsRow(tr("Show Tray Icon"), tr("Show a status icon in the system tray"),
                                boolToggle(SettingsKeys::showMenuBarIcon, m_services.setTrayIconVisible), w));
    app->addRow(new SettingsRow(
        tr("Launch at Login"), tr("Start the app automatically"),
        boolToggle(SettingsKeys::launchAtLogin,
                   [this](bool on) {
                       // The controller stores the real state; the switch follows it.
                       if (m_services.launchAtLogin) {
                           // boolToggle has already stored the wanted value when this runs. A
                           // failed update is logged, and the refresh below makes the switch read
                           // the store again.
                           if (const auto result = m_services.launchAtLogin->update(on); !result.ok())
                               logFailure(QStringLiteral("update the login item"), result.errorString());
                       }
                       refresh();
                   }),
        w));
    app->addRow(new SettingsRow(
        tr("Appearance"), tr("Choose a theme"),
        new SettingsPicker(textBinding(SettingsKeys::appearance, QStringLiteral("System"),
                                       [this](const QString& mode) {
                                           // The words in this list are what gets stored and
                                           // passed to apply(), so changing one also changes the
                                           // meaning of saved settings.
                                           if (m_services.appearance)
                                               m_services.appearance->apply(mode);
                                       }),
                           {QStringLiteral("System"), QStringLiteral("Dark"), QStringLiteral("Light")}, w, true),
        w));
    app->addRow(new SettingsRow(tr("Sound Effects"), tr("Play subtle UI sounds"),
                                boolToggle(SettingsKeys::soundEffects, {}), w));
    app->addRow(new SettingsRow(tr("Show on All Desktops"), tr("Keep the window visible on every workspace"),
                                boolToggle(SettingsKeys::showOnAllDesktops, windows.applyShowOnAllDesktops), w));
    // The zoom view reads this key for each wheel event, so a new value needs no effect callback
    // here.
    app->addRow(new SettingsRow(tr("Scroll Sensitivity"), tr("Adjust how strong scroll/zoom feels"),
                                new SettingsStepper(numberBinding(SettingsKeys::zoomSensitivity), 1, 5, {}, w), w));
    app->addRow(new SettingsRow(tr("Text Card Preview"), tr("Show text content as image thumbnail"),
                                boolToggle(SettingsKeys::textCardPreview, {}), w));
    stack->addWidget(app);

    auto* sidebar = new SettingsSection(tr("Sidebar"), content);
    sidebar->addRow(new SettingsRow(tr("Keep Toolbar Open"), tr("Show the toolbar even when the cursor is away"),
                                    boolToggle(SettingsKeys::keepToolbarOpen, {}), w));
    // Shown capitalised, stored lower-case.
    SettingsBinding<QString> reveal{
        [store] {
            // A missing key counts as hover, and a mode other than these two is shown just as it
            // is stored. Choosing "Click" writes "click".
            const QString mode = store->stringValue(SettingsKeys::dockRevealMode).value_or(QStringLiteral("hover"));
            return mode == QLatin1String("hover") ? QStringLiteral("Hover")
                   : mode == QLatin1String("click") ? QStringLiteral("Click") : mode;
        },
        [store](QString shown) { store->set(SettingsKeys::dockRevealMode, shown.toLower()); }};
    sidebar->addRow(new SettingsRow(tr("Reveal on Collapse"), tr("Choose how the sidebar opens"),
                                    new SettingsPicker(reveal, {QStringLiteral("Hover"), QStringLiteral("Click")}, w, true),
                                    w));
    m_anchorPicker = basicPopUp(content);
    m_anchorPicker->setFixedWidth(110);
    // For "top" the label is "Top" while the item's data stays "top", which is what findData in
    // refresh() looks for.
    for (const QString& anchor : kAnchors)
        m_anchorPicker->addItem(anchor.left(1).toUpper() + anchor.mid(1), anchor);
    connect(m_anchorPicker, &QComboBox::activated, this, [this](int index) {
        if (m_services.windows.setAnchor)
            m_services.windows.setAnchor(m_anchorPicker->itemData(index).toString());
        // Reads the anchor back after the request, so the picker shows the position really in
        // force even if the service kept the old one.
        refresh();
    });
    sidebar->addRow(new SettingsRow(tr("Position"), tr("Choose a side of the screen"), m_anchorPicker, w));
    // No top interface style: no screen here has a notch, so a top dock is always the standard one.
    sidebar->addRow(new SettingsRow(
        tr("Import Quality"), tr("Balance thumbnail quality and storage"),
        new SettingsPicker(textBinding(SettingsKeys::sidebarThumbnailQuality, QStringLiteral("Medium")),
                           {QStringLiteral("Low"), QStringLiteral("Medium"), QStringLiteral("High")}, w, false),
        w));
    sidebar->addRow(new SettingsRow(tr("Ctrl+Shift Hover Magnify"), tr("Enable quick magnify when holding Ctrl+Shift."),
                                    boolToggle(SettingsKeys::cmdHoverMagnify, {}), w));
    stack->addWidget(sidebar);

    auto* canvas = new SettingsSection(tr("Canvas"), content);
    canvas->addRow(new SettingsRow(tr("Borderless Mode"), tr("Hide the default card border"),
                                   boolToggle(SettingsKeys::borderlessMode, {}), w));
    canvas->addRow(new SettingsRow(tr("Layout Gap"), tr("Spacing between cards"),
                                   new SettingsSlider(numberBinding(SettingsKeys::layoutGap), 0, 100,
                                                      QStringLiteral("px"), w),
                                   w));
    stack->addWidget(canvas);
    // The stretch takes up spare height, which keeps the sections together at the top.
    stack->addStretch(1);
    // refresh() walks this list, so a new section must be added here as well or its controls will
    // not follow outside changes.
    m_sections = {app, sidebar, canvas};

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ThinScrollView(content, this));
    // Comes after the pickers and m_sections are set up, since refresh() uses both.
    refresh();
    // This ends in selectDisplay, so building the tab also calls moveWindowToScreen for the chosen
    // screen when that callback is set.
    syncDisplaySelection();
    // Subscribed last, so a notification finds all the controls in place.
    if (m_services.windows.observe)
        m_services.windows.observe(this, [this] { scheduleRefresh(); });
}

// Catches up on changes that scheduleRefresh dropped while the tab was hidden.
void BasicSettingsTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void BasicSettingsTab::scheduleRefresh()
{
    // A hidden tab skips the work because showEvent refreshes it later. While a refresh is
    // waiting, further notifications add nothing: ten in a row lead to one refresh.
    if (m_refreshScheduled || !isVisible())
        return;
    m_refreshScheduled = true;
    // The zero timer runs once control is back in the event loop, and having this object as its
    // context cancels it if the tab is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Reset before refreshing, so that a change reported during the refresh can schedule
        // another one.
        m_refreshScheduled = false;
        refresh();
    });
}

// Gives the store supplied with the services, or else the application-wide one.
Defaults& BasicSettingsTab::defaults() const
{
    return m_services.defaults ? *m_services.defaults : Defaults::standard();
}

QWidget* BasicSettingsTab::boolToggle(const QString& key, std::function<void(bool)> effect)
{
    // The lambdas capture the store itself and not the tab, and the value is saved before the
    // effect runs.
    Defaults* store = &defaults();
    return new SettingsToggle({[store, key] { return store->boolValue(key); },
                               [store, key, effect = std::move(effect)](bool on) {
                                   store->set(key, on);
                                   if (effect)
                                       effect(on);
                               }},
                              m_controlWidth);
}

qint64 BasicSettingsTab::screenIdentifier(const QScreen* screen)
{
    // The output name is stable across runs, unlike the screen object.
    return qint64(qHash(screen->name()));
}

QList<BasicSettingsTab::DisplayOption> BasicSettingsTab::displayOptions()
{
    // The list is built anew on each call because screens come and go. Its QScreen pointers are
    // for immediate use and should not be kept.
    QList<DisplayOption> options;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        QScreen* screen = screens.at(i);
        QString name = screen->model().isEmpty() ? screen->name() : screen->model();
        if (name.isEmpty())
            name = tr("Screen");
        options.append({screenIdentifier(screen), tr("Display %1 \u2014 %2").arg(i + 1).arg(name), screen});
    }
    return options;
}

void BasicSettingsTab::syncDisplaySelection()
{
    const QList<DisplayOption> options = displayOptions();
    // Turns an id into an empty value unless a connected screen has it.
    auto known = [&options](qint64 id) -> std::optional<qint64> {
        for (const DisplayOption& o : options)
            if (o.id == id)
                return id;
        return std::nullopt;
    };
    QList<QScreen*> screens;
    for (const DisplayOption& o : options)
        screens << o.screen;
    std::optional<qint64> chosen = m_selectedDisplay;
    const std::optional<qint64> preferred =
        m_services.windows.preferredDisplayID ? m_services.windows.preferredDisplayID(screens) : std::nullopt;
    // A stored preference wins over the window's current screen. If the preferred screen is not
    // connected, the choice goes straight to the first screen, without asking where the window is.
    // The earlier selection counts when neither source gives an answer.
    if (preferred) {
        chosen = known(*preferred);
    } else if (QScreen* screen = m_services.windows.mainWindowScreen ? m_services.windows.mainWindowScreen() : nullptr) {
        chosen = known(screenIdentifier(screen));
    }
    // With no screens at all the choice can stay empty, which selectDisplay accepts.
    if (!chosen && !options.isEmpty())
        chosen = options.first().id;
    selectDisplay(chosen);
}

void BasicSettingsTab::selectDisplay(std::optional<qint64> id)
{
    m_selectedDisplay = id;
    // Index -1 shows no selection; findData also returns it for an id the picker does not list.
    m_displayPicker->setCurrentIndex(id ? m_displayPicker->findData(*id) : -1);
    if (!id)
        return;
    // The screen is looked up again by id instead of through a remembered pointer, so an id whose
    // screen has gone moves nothing.
    for (const DisplayOption& option : displayOptions()) {
        if (option.id == *id) {
            if (m_services.windows.moveWindowToScreen)
                m_services.windows.moveWindowToScreen(option.screen);
            return;
        }
    }
}

void BasicSettingsTab::refresh()
{
    for (SettingsSection* section : m_sections)
        section->refresh();
    // Without a service the picker shows "right". An anchor outside kAnchors gives index -1 and an
    // empty picker, and setting the index here does not trigger setAnchor.
    const QString anchor = m_services.windows.currentAnchor ? m_services.windows.currentAnchor()
                                                            : QStringLiteral("right");
    m_anchorPicker->setCurrentIndex(m_anchorPicker->findData(anchor));
}

} // namespace quorvane
