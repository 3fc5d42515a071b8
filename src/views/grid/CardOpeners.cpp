/*
 * Picks the file, web address or text that stands for a card and hands files to the desktop: GIO
 * lists and launches applications, and D-Bus asks the file manager to select files. The functions
 * share no state. Paths on disk pass through existingFile, shareItem builds on fileURL, and
 * emailArguments flattens share items into one argument list. The id that appsForFile returns is
 * what launchApp takes to find the application again. GIO results are plain C objects, so the
 * function that obtains one also releases it.
 */
#include "views/grid/CardOpeners.h"

#include "models/QorCard.h"
#include "platform/Log.h"

#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>

// GIO names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace quorvane::CardOpeners {

namespace {

// A directory or a dangling link fails isFile too, so a card whose file was moved or deleted falls
// through to the caller's next choice.
std::optional<QUrl> existingFile(const std::optional<QString>& path)
{
    if (!path || path->isEmpty() || !QFileInfo(*path).isFile())
        return std::nullopt;
    return QUrl::fromLocalFile(*path);
}

// A themed icon gives its first name, a file icon its path.
QString iconText(GAppInfo* info)
{
    // GIO only lends the icon here, so it is not unreferenced.
    GIcon* icon = g_app_info_get_icon(info);
    if (!icon)
        return {};
    if (G_IS_THEMED_ICON(icon)) {
        const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
        return names && names[0] ? QString::fromUtf8(names[0]) : QString();
    }
    if (G_IS_FILE_ICON(icon)) {
        // The path is null when the icon has no local file, and the text then stays empty. The
        // string belongs to this function, hence the g_free.
        gchar* path = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)));
        const QString text = path ? QFile::decodeName(path) : QString();
        g_free(path);
        return text;
    }
    return {};
}

} // namespace

std::optional<QUrl> fileURL(const QorCard& card)
{
    // Only this path is checked on disk; the image and video URLs are passed on as the card gives
    // them.
    if (auto own = existingFile(card.sourceFilePath()))
        return own;
    if (auto image = card.imageURL())
        return image;
    return card.videoURL();
}

std::optional<QUrl> revealableFile(const QorCard& card)
{
    // Unlike fileURL, both candidates are checked, so a result named a regular file at the time of
    // the call.
    if (auto original = existingFile(card.originalLocalFilePath()))
        return original;
    return existingFile(card.sourceFilePath());
}

std::vector<DesktopApp> appsForFile(const QString& filePath)
{
    std::vector<DesktopApp> apps;
    const QByteArray name = QFile::encodeName(filePath);
    gboolean uncertain = FALSE;
    // With no data passed, the type is guessed from the name alone: the file is not read and need
    // not exist.
    gchar* type = g_content_type_guess(name.constData(), nullptr, 0, &uncertain);
    if (!type)
        return apps;
    GList* list = g_app_info_get_all_for_type(type);
    g_free(type);
    for (GList* item = list; item; item = item->next) {
        auto* info = G_APP_INFO(item->data);
        // An entry without an id could not be found again by launchApp, so it is left out, as are
        // entries that ask not to be shown.
        const char* id = g_app_info_get_id(info);
        if (id && g_app_info_should_show(info))
            apps.push_back({QString::fromUtf8(id), QString::fromUtf8(g_app_info_get_display_name(info)), iconText(info)});
    }
    g_list_free_full(list, g_object_unref);
    return apps;
}

bool launchApp(const QString& appId, const QList<QUrl>& files)
{
    GDesktopAppInfo* info = g_desktop_app_info_new(appId.toUtf8().constData());
    if (!info) {
        logFailure(QStringLiteral("find application"), appId);
        return false;
    }
    GList* uris = nullptr;
    // The GList stores bare pointers into these byte arrays, so they must live until the launch
    // call returns.
    std::vector<QByteArray> held;
    held.reserve(size_t(files.size()));
    for (const QUrl& file : files) {
        held.push_back(file.toEncoded());
        uris = g_list_append(uris, held.back().data());
    }
    GError* error = nullptr;
    const gboolean launched = g_app_info_launch_uris(G_APP_INFO(info), uris, nullptr, &error);
    // Frees the list links only; the strings belong to held.
    g_list_free(uris);
    g_object_unref(info);
    if (!launched) {
        logFailure(QStringLiteral("open files with ") + appId,
                   error ? QString::fromUtf8(error->message) : QString());
        if (error)
            g_error_free(error);
        return false;
    }
    return true;
}

bool revealInFileManager(const QList<QUrl>& files, QDBusConnection bus)
{
    // This check also guards files.front() in the fallback below.
    if (files.isEmpty())
        return false;
    QStringList uris;
    for (const QUrl& file : files)
        uris << QString::fromUtf8(file.toEncoded());
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    call << uris << QString();
    if (bus.isConnected()) {
        // Blocks the calling thread for up to 3000 ms. An error or a timeout is logged and leads
        // to the folder fallback.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
        logFailure(QStringLiteral("reveal files in the file manager"), reply.errorMessage());
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(files.front().toLocalFile()).absolutePath()));
    return false;
}

std::optional<ShareItem> shareItem(const QorCard& card)
{
    // The first source that exists wins and only that field is set. A card with empty text and
    // nothing else gives no item.
    if (card.type() == CardType::group)
        return std::nullopt;
    ShareItem item;
    if (auto file = fileURL(card)) {
        item.file = file;
        return item;
    }
    if (auto web = card.sourceURL()) {
        item.web = web;
        return item;
    }
    if (auto text = card.stringContent(); text && !text->isEmpty()) {
        item.text = text;
        return item;
    }
    return std::nullopt;
}

QStringList emailArguments(const std::vector<ShareItem>& items)
{
    QStringList arguments;
    QStringList body;
    for (const ShareItem& item : items) {
        // Each file gets its own --attach pair, while addresses and texts collect in one body: "a"
        // and "b" become two paragraphs with a blank line between them.
        if (item.file)
            arguments << QStringLiteral("--attach") << item.file->toLocalFile();
        else if (item.web)
            body << item.web->toString();
        else if (item.text)
            body << *item.text;
    }
    if (!body.isEmpty())
        arguments << QStringLiteral("--body") << body.join(QStringLiteral("\n\n"));
    return arguments;
}

} // namespace quorvane::CardOpeners
