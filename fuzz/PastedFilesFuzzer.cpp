// Files named by other programs: the file lists of a paste or a drop
// (text/uri-list, the file managers' own lists), and the rule that takes a
// file by its name and content, with the header probes that follow. The first line of the input is a file name,
// the rest is both the lists' bytes and the file's content.
#include "FuzzSupport.h"
#include "import/DropIntake.h"
#include "import/FileImportLoading.h"
#include "import/PasteboardSnapshot.h"
#include "media/intake/MediaProbe.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace quorvane;
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const qsizetype newline = bytes.indexOf('\n');
    const QByteArray nameBytes = newline < 0 ? QByteArray() : bytes.left(std::min<qsizetype>(newline, 200));
    const QByteArray rest = newline < 0 ? bytes : bytes.mid(newline + 1);

    QMimeData lists;
    lists.setData(QStringLiteral("text/uri-list"), rest);
    lists.setData(QStringLiteral("x-special/gnome-copied-files"), rest);
    lists.setData(QStringLiteral("application/x-kde4-urilist"), rest);
    const PasteboardSnapshot snapshot = PasteboardSnapshot::take(lists);
    (void)snapshot.localFilePaths();
    (void)DropIntake::items(snapshot);

    static QTemporaryDir folder;
    if (!folder.isValid())
        return 0;
    // Any name a file can have here: no separators, not "." or "..".
    QString name = QString::fromUtf8(nameBytes);
    name.replace(QLatin1Char('/'), QLatin1Char('_')).remove(QChar(u'\0'));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("file");
    const QString path = QDir(folder.path()).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(rest);
    file.close();
    // The probes an import runs next; the copy into the media folder reads
    // nothing of the bytes (and would flush the disk on every input).
    switch (FileImportLoading::kindOf(path)) {
    case FileImportLoading::FileKind::image:
        (void)MediaProbe::imageInfo(path);
        break;
    case FileImportLoading::FileKind::video:
        (void)MediaProbe::videoSize(path);
        break;
    case FileImportLoading::FileKind::text:
    case FileImportLoading::FileKind::refused:
        break;
    }
    QFile::remove(path);
    return 0;
}
