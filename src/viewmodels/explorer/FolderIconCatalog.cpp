/*
 * Keeps an ordered list of icon names and picks from it the ones a folder can be offered. The raw
 * list is built once and shared by reference from then on. A filtering pass walks it from the
 * front, drops repeats and names the caller's check turns down, and stops at the cap, so a name's
 * place in the list decides both its position in the result and whether it is reached. The
 * unchecked list is that same pass run with a check that accepts everything, also kept after first
 * use.
 */
#include "viewmodels/explorer/FolderIconCatalog.h"

#include <QSet>

namespace quorvane::FolderIconCatalog {

const QStringList& candidateSymbols()
{
    // The order of these names matters beyond looks: there are more of them than the cap allows,
    // so a late one such as "stethoscope" is reached only when enough earlier names are rejected.
    // A name that must be offered belongs near the front.
    static const QStringList candidates = [] {
        static const char* const names[] = {
            "folder", "folder.fill", "folder.badge.plus", "folder.badge.minus",
            "folder.badge.questionmark", "folder.badge.person.crop", "folder.badge.gearshape",
            "folder.badge.exclamationmark", "folder.circle", "folder.circle.fill", "archivebox",
            "archivebox.fill", "archivebox.circle", "archivebox.circle.fill", "tray", "tray.fill",
            "tray.2", "tray.2.fill", "tray.full", "tray.full.fill", "cabinet", "cabinet.fill",
            "drawer", "drawer.fill", "opticaldiscdrive", "opticaldiscdrive.fill", "shippingbox",
            "shippingbox.fill", "shippingbox.circle", "shippingbox.circle.fill",
            "shippingbox.and.arrow.backward", "shippingbox.and.arrow.backward.fill",
            "shippingbox.and.arrow.forward", "shippingbox.and.arrow.forward.fill", "briefcase",
            "briefcase.fill", "bag", "bag.fill", "cart", "cart.fill", "basket", "basket.fill", "gift",
            "gift.fill", "wallet.pass", "wallet.pass.fill", "creditcard", "creditcard.fill",
            "books.vertical", "books.vertical.fill", "book", "book.fill", "book.closed",
            "book.closed.fill", "bookmark", "bookmark.fill", "newspaper", "newspaper.fill",
            "note.text", "note.text.badge.plus", "scroll", "scroll.fill", "doc", "doc.fill",
            "doc.text", "doc.text.fill", "doc.richtext", "doc.richtext.fill", "doc.plaintext",
            "doc.plaintext.fill", "doc.append", "doc.append.fill", "doc.badge.plus",
            "doc.badge.gearshape", "doc.badge.ellipsis", "doc.on.doc", "doc.on.doc.fill",
            "doc.on.clipboard", "doc.on.clipboard.fill", "clipboard", "clipboard.fill", "photo",
            "photo.fill", "photo.on.rectangle", "photo.on.rectangle.fill", "rectangle.stack",
            "rectangle.stack.fill", "rectangle.stack.badge.plus", "rectangle.stack.badge.minus",
            "film", "film.fill", "movieclapper", "movieclapper.fill", "video", "video.fill", "camera",
            "camera.fill", "music.note", "music.note.list", "music.mic", "mic", "headphones",
            "gamecontroller", "gamecontroller.fill", "puzzlepiece", "puzzlepiece.fill", "link",
            "link.circle", "link.circle.fill", "paperclip", "globe", "network",
            "antenna.radiowaves.left.and.right", "wifi", "cloud", "cloud.fill", "icloud",
            "icloud.fill", "desktopcomputer", "laptopcomputer", "ipad", "iphone", "applewatch",
            "display", "tv", "printer", "printer.fill", "scanner", "keyboard", "cpu", "memorychip",
            "internaldrive", "internaldrive.fill", "externaldrive", "externaldrive.fill",
            "server.rack", "server.rack.fill", "pc", "hammer", "hammer.fill", "wrench", "wrench.fill",
            "screwdriver", "paintbrush", "paintbrush.fill", "paintpalette", "paintpalette.fill",
            "eyedropper", "ruler", "scissors", "cube", "cube.fill", "house", "house.fill",
            "building.2", "building.2.fill", "building.columns", "building.columns.fill", "storefront",
            "storefront.fill", "lock", "lock.fill", "key", "key.fill", "shield", "shield.fill",
            "person", "person.fill", "person.2", "person.2.fill", "person.3", "person.3.fill",
            "figure.walk", "figure.run", "pawprint", "pawprint.fill", "leaf", "leaf.fill", "flame",
            "flame.fill", "drop", "drop.fill", "bolt", "bolt.fill", "lightbulb", "lightbulb.fill",
            "sparkles", "sun.max", "sun.max.fill", "moon", "moon.fill", "snowflake", "cloud.rain",
            "cloud.sun", "star", "star.fill", "heart", "heart.fill", "calendar", "calendar.circle",
            "calendar.circle.fill", "clock", "clock.fill", "alarm", "alarm.fill", "timer", "stopwatch",
            "map", "map.fill", "mappin", "mappin.circle", "mappin.circle.fill", "location",
            "location.fill", "flag", "flag.fill", "car", "car.fill", "bus", "bus.fill", "tram",
            "tram.fill", "bicycle", "airplane", "ferry", "bell", "bell.fill", "megaphone",
            "megaphone.fill", "bubble.left", "bubble.left.fill", "ellipsis.bubble",
            "ellipsis.bubble.fill", "envelope", "envelope.fill", "paperplane", "paperplane.fill",
            "chart.bar", "chart.bar.fill", "chart.pie", "chart.pie.fill", "list.bullet",
            "square.grid.2x2", "square.grid.2x2.fill", "square.grid.3x2", "square.grid.3x2.fill",
            "square.grid.3x3", "square.grid.3x3.fill", "square.grid.4x3.fill",
            "line.3.horizontal.decrease.circle", "slider.horizontal.3", "tag", "tag.fill", "ticket",
            "ticket.fill", "checkmark.seal", "checkmark.seal.fill", "exclamationmark.triangle",
            "exclamationmark.triangle.fill", "xmark.octagon", "xmark.octagon.fill", "plus.square",
            "plus.square.fill", "minus.square", "minus.square.fill", "graduationcap",
            "graduationcap.fill", "trophy", "trophy.fill", "cross.case", "cross.case.fill", "pills",
            "pills.fill", "stethoscope", "tshirt", "tshirt.fill", "fork.knife", "cup.and.saucer",
            "cup.and.saucer.fill",
        };
        QStringList list;
        // Each byte becomes one character here, which suits these plain ASCII names; a name with
        // other characters, typed as UTF-8, would come out garbled.
        for (const char* name : names)
            list.push_back(QString::fromLatin1(name));
        return list;
    }();
    return candidates;
}

// The result is a new list on each call, so a caller may change it without touching the shared
// candidates. The check is called in candidate order and not again once the cap is reached.
QStringList availableSymbols(const std::function<bool(const QString&)>& isAvailable)
{
    QStringList offered;
    QSet<QString> seen;
    for (const QString& name : candidateSymbols()) {
        // The cap counts accepted names, not names looked at: with 300 candidates of which the
        // first 50 are rejected, the walk goes on to the 260th before it stops.
        if (offered.size() >= maximumSymbolCount)
            break;
        if (seen.contains(name))
            continue;
        // Recorded before the check runs, so a name that was rejected is not checked again if it
        // comes up a second time.
        seen.insert(name);
        // An empty function means no check and accepts every name. It has to be tested first,
        // because calling an empty std::function throws.
        if (!isAvailable || isAvailable(name))
            offered.push_back(name);
    }
    return offered;
}

const QStringList& symbols()
{
    // A function-local static: initialised once, safe against a concurrent first use.
    static const QStringList offered = availableSymbols([](const QString&) { return true; });
    // Callers share this one list by reference, so it does not follow later changes in which icons
    // can be drawn; availableSymbols works its answer out afresh.
    return offered;
}

} // namespace quorvane::FolderIconCatalog
