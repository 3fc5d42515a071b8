/*
 * Stores the global shortcuts in the settings and turns them into text and Qt key sequences. An
 * action's stem builds three settings keys: enabled, key code and modifiers. Reading starts from
 * the built-in default and replaces the key code or modifiers only where a usable number is
 * stored, so callers get a value even from empty settings. holder() settles which action keeps a
 * combination that several have, and the formatter functions work on a value alone, without the
 * settings.
 */
#include "platform/x11/GlobalShortcuts.h"

#include "platform/settings/Defaults.h"
#include "platform/x11/KeyCodes.h"

#include <QHash>
#include <QMetaType>
#include <QStringList>

namespace quorvane {

// Compares with the known actions instead of casting, so a number that belongs to none gives an
// empty result and not an invalid enum value.
std::optional<GlobalShortcutAction> globalShortcutActionFromRaw(quint32 raw)
{
    for (GlobalShortcutAction a : allGlobalShortcutActions) {
        if (static_cast<quint32>(a) == raw)
            return a;
    }
    return std::nullopt;
}

namespace GlobalShortcutStorage {

namespace {

constexpr quint32 kDefaultModifiers = KeyCodes::shiftFlag | KeyCodes::commandFlag;

// A stored whole number (booleans and reals are not), or none.
std::optional<qint64> storedWholeNumber(const Defaults& defaults, const QString& key)
{
    const QVariant v = defaults.object(key);
    // Checked by type because QVariant would also convert true to 1 and 2.7 to a whole number.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return v.toLongLong();
    default:
        return std::nullopt;
    }
}

} // namespace

// Part of the stored key names: addFiles gives "GlobalShortcutAddFilesEnabled". Changing a stem
// would leave the values saved under the old name unread.
QString keyStem(GlobalShortcutAction action)
{
    switch (action) {
    case GlobalShortcutAction::toggleCanvas:
        return QStringLiteral("Canvas");
    case GlobalShortcutAction::toggleGhost:
        return QStringLiteral("Ghost");
    case GlobalShortcutAction::addFiles:
        return QStringLiteral("AddFiles");
    case GlobalShortcutAction::screenCapture:
        return QStringLiteral("Capture");
    case GlobalShortcutAction::pickColor:
        return QStringLiteral("PickColor");
    }
    return {};
}

QString enabledKey(GlobalShortcutAction action)
{
    return QStringLiteral("GlobalShortcut%1Enabled").arg(keyStem(action));
}

QString keyCodeKey(GlobalShortcutAction action)
{
    return QStringLiteral("GlobalShortcut%1KeyCode").arg(keyStem(action));
}

QString modifiersKey(GlobalShortcutAction action)
{
    return QStringLiteral("GlobalShortcut%1Modifiers").arg(keyStem(action));
}

// The codes are virtual key codes, not characters: keyName() shows 8, 5, 31, 7 and 6 as C, G, O, X
// and Z. All five use Shift and Super.
GlobalShortcutValue defaultShortcut(GlobalShortcutAction action)
{
    switch (action) {
    case GlobalShortcutAction::toggleCanvas:
        return {8, kDefaultModifiers};
    case GlobalShortcutAction::toggleGhost:
        return {5, kDefaultModifiers};
    case GlobalShortcutAction::addFiles:
        return {31, kDefaultModifiers};
    case GlobalShortcutAction::screenCapture:
        return {7, kDefaultModifiers};
    case GlobalShortcutAction::pickColor:
        return {6, kDefaultModifiers};
    }
    return {};
}

// Key code and modifiers are read independently, so one can come from the settings while the other
// stays at its default.
GlobalShortcutValue shortcut(const Defaults& defaults, GlobalShortcutAction action)
{
    GlobalShortcutValue value = defaultShortcut(action);
    const auto keyCode = storedWholeNumber(defaults, keyCodeKey(action));
    // Checked before narrowing to 16 bits: a stored 70000 would wrap to 4464, another key, so the
    // default is kept instead.
    if (keyCode && *keyCode >= 0 && *keyCode <= 0xFFFF)
        value.keyCode = static_cast<quint16>(*keyCode);
    const auto modifiers = storedWholeNumber(defaults, modifiersKey(action));
    if (modifiers && *modifiers >= 0 && *modifiers <= 0xFFFFFFFFLL)
        value.modifiers = static_cast<quint32>(*modifiers);
    return value;
}

bool isEnabled(const Defaults& defaults, GlobalShortcutAction action)
{
    const QVariant v = defaults.object(enabledKey(action));
    // Only a stored false switches an action off. A missing value or one of another type counts as
    // enabled.
    return v.typeId() != QMetaType::Bool || v.toBool();
}

void setEnabled(Defaults& defaults, bool enabled, GlobalShortcutAction action)
{
    defaults.set(enabledKey(action), enabled);
}

void setShortcut(Defaults& defaults, const GlobalShortcutValue& value, GlobalShortcutAction action)
{
    // Widened to qint64, one of the types that storedWholeNumber() accepts.
    defaults.set(keyCodeKey(action), qint64(value.keyCode));
    defaults.set(modifiersKey(action), qint64(value.modifiers));
}

// Bits outside modifierMask are ignored, so two values that differ only there count as the same
// combination.
bool sameKeys(const GlobalShortcutValue& a, const GlobalShortcutValue& b)
{
    return a.keyCode == b.keyCode && (a.modifiers & KeyCodes::modifierMask) == (b.modifiers & KeyCodes::modifierMask);
}

// The enabled action that gets this action's combination, possibly the action itself; none when
// the action is disabled. If three enabled actions A, B and C, in list order, have the same keys,
// A is the holder for all three. With A disabled, B holds them for B and C.
std::optional<GlobalShortcutAction> holder(const Defaults& defaults, GlobalShortcutAction action)
{
    if (!isEnabled(defaults, action))
        return std::nullopt;
    // One fixed rule, the same in a session and after a restart: the first
    // action of the list wins, as registering in that order has it.
    const GlobalShortcutValue value = shortcut(defaults, action);
    for (GlobalShortcutAction other : allGlobalShortcutActions) {
        // Reaching the action itself means that no earlier enabled one has its keys, so later
        // entries need no look.
        if (other == action)
            return action;
        if (isEnabled(defaults, other) && sameKeys(shortcut(defaults, other), value))
            return other;
    }
    return action;
}

} // namespace GlobalShortcutStorage

namespace GlobalShortcutFormatter {

// Names for virtual key codes, whose order is not alphabetical. A code without an entry is still
// shown by number: 10 gives "KeyCode 10".
QString keyName(int keyCode)
{
    static const QHash<int, QString> names{
        {0, "A"}, {1, "S"}, {2, "D"}, {3, "F"}, {4, "H"}, {5, "G"}, {6, "Z"}, {7, "X"},
        {8, "C"}, {9, "V"}, {11, "B"}, {12, "Q"}, {13, "W"}, {14, "E"}, {15, "R"},
        {16, "Y"}, {17, "T"}, {18, "1"}, {19, "2"}, {20, "3"}, {21, "4"}, {22, "6"},
        {23, "5"}, {25, "9"}, {26, "7"}, {28, "8"}, {29, "0"}, {31, "O"}, {32, "U"},
        {34, "I"}, {35, "P"}, {37, "L"}, {38, "J"}, {40, "K"}, {45, "N"}, {46, "M"},
        {36, "Enter"}, {48, "Tab"}, {49, "Space"}, {51, "Delete"}, {53, "Esc"},
        {117, "ForwardDelete"}, {123, "Left"}, {124, "Right"}, {125, "Down"}, {126, "Up"},
    };
    const auto it = names.constFind(keyCode);
    return it != names.constEnd() ? *it : QStringLiteral("KeyCode %1").arg(keyCode);
}

// Modifiers come in a fixed order whatever the bits' values, and the key comes last: key code 8
// with the Shift and Command flags reads "Shift+Super+C".
QString displayString(const GlobalShortcutValue& value)
{
    QStringList parts;
    if (value.modifiers & KeyCodes::controlFlag)
        parts << QStringLiteral("Ctrl");
    if (value.modifiers & KeyCodes::optionFlag)
        parts << QStringLiteral("Alt");
    if (value.modifiers & KeyCodes::shiftFlag)
        parts << QStringLiteral("Shift");
    if (value.modifiers & KeyCodes::commandFlag)
        parts << QStringLiteral("Super");
    parts << keyName(value.keyCode);
    return parts.join(QLatin1Char('+'));
}

QKeySequence keySequence(const GlobalShortcutValue& value)
{
    const Qt::Key key = KeyCodes::qtKeyForVirtualKey(value.keyCode);
    // Without a Qt key there is no sequence to build, so the result is empty even when modifiers
    // are set.
    if (key == Qt::Key_unknown)
        return {};
    Qt::KeyboardModifiers modifiers;
    if (value.modifiers & KeyCodes::controlFlag)
        modifiers |= Qt::ControlModifier;
    if (value.modifiers & KeyCodes::optionFlag)
        modifiers |= Qt::AltModifier;
    if (value.modifiers & KeyCodes::shiftFlag)
        modifiers |= Qt::ShiftModifier;
    // Qt calls this key Meta, while displayString() writes it as Super.
    if (value.modifiers & KeyCodes::commandFlag)
        modifiers |= Qt::MetaModifier;
    return QKeySequence(QKeyCombination(modifiers, key));
}

} // namespace GlobalShortcutFormatter

} // namespace quorvane
