#include "app/BoardImports.h"

#include "import/CardCloning.h"
#include "import/ClipboardPaste.h"
#include "import/FileImporter.h"
#include "import/RemoteImport.h"
#include "platform/Log.h"
#include "views/chrome/AddFilesCommand.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace quorvane {

BoardImports::BoardImports(Services services)
    : m_services(std::move(services))
{
    Q_ASSERT(m_services.board && m_services.alerts && m_services.boardGeneration && m_services.mediaFolder);
    QuorvaneViewModel& board = *m_services.board;
    m_cloning = std::make_unique<CardCloning>(board, *m_services.alerts, m_services.sounds, m_services.mediaFolder,
                                              m_services.layoutTools, m_services.boardGeneration);
    m_importer = std::make_unique<FileImporter>(board, m_services.boardGeneration, m_services.mediaFolder,
                                                m_services.layoutTools);
    m_importer->setAlerts(m_services.alerts);
    m_remote = std::make_unique<RemoteImport>(board, *m_services.alerts, m_services.boardGeneration,
                                              m_services.mediaFolder);
    m_paste = std::make_unique<ClipboardPaste>(board, *m_cloning, *m_importer, *m_remote, m_services.sounds,
                                               m_services.layoutTools);
    FileChooser* chooser = m_services.chooser;
    if (!chooser) {
        m_ownChooser = std::make_unique<DialogFileChooser>();
        chooser = m_ownChooser.get();
    }
    FileImporter* importer = m_importer.get();
    m_addFiles = std::make_unique<AddFilesCommand>(*chooser, [importer](const QList<QUrl>& urls) {
        QStringList paths;
        for (const QUrl& url : urls)
            if (url.isLocalFile())
                paths << url.toLocalFile();
        if (!paths.isEmpty())
            importer->addCardsFromPaths(paths, std::nullopt, false, std::nullopt, QStringLiteral("addFiles"));
    });
}

BoardImports::~BoardImports() = default;

bool BoardImports::pasteFromClipboard()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data) {
        logInfo(QStringLiteral("The clipboard holds nothing to paste"));
        return false;
    }
    return paste(PasteboardSnapshot::take(*data));
}

bool BoardImports::paste(const PasteboardSnapshot& snapshot, std::optional<QPointF> atCanvasPoint)
{
    const bool taken = m_paste->addCardFromClipboard(snapshot, atCanvasPoint);
    if (!taken)
        logInfo(QStringLiteral("Nothing on the clipboard can become a card"));
    return taken;
}

bool BoardImports::addFiles(QWidget* parent)
{
    return m_addFiles->run(parent);
}

} // namespace quorvane
