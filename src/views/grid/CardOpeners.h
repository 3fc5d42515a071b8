#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace quorvane {

class QorCard;

// Opening card files outside the application: the file a card opens as, the
// desktop applications able to open it (freedesktop desktop entries through
// GIO), revealing files in the file manager, and sharing by e-mail.
namespace CardOpeners {

// The card's own file when it exists, else its private image or video copy;
// none for kinds without a file.
std::optional<QUrl> fileURL(const QorCard& card);
// The user's own file when it exists, else the managed copy; none otherwise.
std::optional<QUrl> revealableFile(const QorCard& card);

struct DesktopApp {
    QString id;   // desktop entry id, e.g. "org.gnome.eog.desktop"
    QString name; // its display name
    QString icon; // the entry's icon: a theme icon name or a file path; may be empty
};

// Applications registered for the file's content type, default first.
std::vector<DesktopApp> appsForFile(const QString& filePath);
// Launches the application with the files; false when it is gone or fails (logged).
bool launchApp(const QString& appId, const QList<QUrl>& files);

// Asks the file manager to show the files selected
// (org.freedesktop.FileManager1.ShowItems); when none answers, opens the
// first file's folder. Returns whether the file manager took it.
bool revealInFileManager(const QList<QUrl>& files, QDBusConnection bus = QDBusConnection::sessionBus());

// What a card shares: its file, else its web address, else its text.
struct ShareItem {
    std::optional<QUrl> file;
    std::optional<QUrl> web;
    std::optional<QString> text;
};
std::optional<ShareItem> shareItem(const QorCard& card);
// The arguments of xdg-email for the items: attachments and a body.
QStringList emailArguments(const std::vector<ShareItem>& items);

} // namespace CardOpeners

} // namespace quorvane
