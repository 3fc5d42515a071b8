#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <utility>
#include <vector>

class QMimeData;

namespace quorvane {

// The formats of a clipboard or drop that the board reads, copied once: X11
// data is valid only for the moment, and every format read from another
// client may block for seconds. Later steps read only this copy.
class PasteboardSnapshot {
public:
    static inline const QString cardRefsType = QStringLiteral("com.quorvane.card-refs");
    static inline const QString canvasLayoutType = QStringLiteral("com.quorvane.canvas-layout");
    static inline const QString imagesType = QStringLiteral("com.quorvane.images");
    // A format longer than this is left out of the snapshot.
    static constexpr qsizetype kMaxFormatBytes = qsizetype(256) << 20;

    // Image types in the order paste tries them.
    static const QStringList& imageTypes();

    static PasteboardSnapshot take(const QMimeData& data);

    bool has(const QString& format) const;
    QByteArray bytes(const QString& format) const;
    const std::vector<std::pair<QString, QByteArray>>& formats() const { return m_formats; }

    // Local files named by text/uri-list, x-special/gnome-copied-files or
    // application/x-kde4-urilist, in order without repeats: only file: URLs
    // whose host is empty or "localhost".
    QStringList localFilePaths() const;
    // Every URL of text/uri-list (web addresses too), in order.
    QList<QUrl> urls() const;
    std::optional<QString> text() const;
    // An image handed over inside this process (no bytes to read).
    const QImage& inProcessImage() const { return m_image; }

    // The card identifiers of a "com.quorvane.card-refs" item: a JSON object
    // whose "cardIDs" member is an array of UUID strings; none otherwise.
    static std::optional<QList<QUuid>> decodeCardRefs(const QByteArray& json);
    static QByteArray encodeCardRefs(const QList<QUuid>& ids);

private:
    std::vector<std::pair<QString, QByteArray>> m_formats;
    QImage m_image;
};

} // namespace quorvane
