/*
 * Builds the import objects once and routes paste and file adding through them. A paste becomes a
 * snapshot, waits if the board is busy, and then goes to the clipboard paste, which works with the
 * cloning, file and remote importers made before it. Chosen files go from the dialog straight to
 * the file importer, which was given the same waiting hook.
 */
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
    // These four are required; sounds, layout tools, chooser and the settling hook may be left
    // empty.
    Q_ASSERT(m_services.board && m_services.alerts && m_services.boardGeneration && m_services.mediaFolder);
    QuorvaneViewModel& board = *m_services.board;
    m_cloning = std::make_unique<CardCloning>(board, *m_services.alerts, m_services.sounds, m_services.mediaFolder,
                                              m_services.layoutTools, m_services.boardGeneration);
    m_importer = std::make_unique<FileImporter>(board, m_services.boardGeneration, m_services.mediaFolder,
                                                m_services.layoutTools);
    m_importer->setAlerts(m_services.alerts);
    m_importer->setWhenBoardSettled([this](std::function<void()> add) { whenBoardSettled(std::move(add)); });
    m_remote = std::make_unique<RemoteImport>(board, *m_services.alerts, m_services.boardGeneration,
                                              m_services.mediaFolder);
    m_paste = std::make_unique<ClipboardPaste>(board, *m_cloning, *m_importer, *m_remote, m_services.sounds,
                                               m_services.layoutTools);
    FileChooser* chooser = m_services.chooser;
    if (!chooser) {
        m_ownChooser = std::make_unique<DialogFileChooser>();
        chooser = m_ownChooser.get();
    }
    // The plain pointer holds because the command is declared after the importer and so is
    // destroyed before it.
    FileImporter* importer = m_importer.get();
    m_addFiles = std::make_unique<AddFilesCommand>(*chooser, [importer](const QList<QUrl>& urls) {
        QStringList paths;
        for (const QUrl& url : urls)
            if (url.isLocalFile())
                paths << url.toLocalFile();
        if (!paths.isEmpty())
            importer->addCardsFromPaths(paths, std::nullopt, false, SoundEffect::cardCreated, QStringLiteral("addFiles"));
    });
}

// Defined here, where the types behind the unique_ptr members are complete; the header only
// declares them.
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

// The result depends on when the import runs. Run at once, it reports whether cards were given;
// deferred, it returns true before anything is known.
bool BoardImports::paste(const PasteboardSnapshot& snapshot, std::optional<QPointF> atCanvasPoint)
{
    struct Outcome {
        bool inCall = true;
        // A paste that waits for the board counts as taken: it is made in turn.
        bool taken = true;
    };
    // Shared rather than on the stack, since a deferred import runs after this call has returned.
    auto outcome = std::make_shared<Outcome>();
    whenBoardSettled([this, snapshot, atCanvasPoint, outcome, alive = std::weak_ptr<bool>(m_alive)] {
        // The check comes before any member is touched: the token expires with this object, and
        // the captured pointer is then dangling.
        if (alive.expired())
            return;
        const bool given = m_paste->addCardFromClipboard(snapshot, atCanvasPoint);
        if (!given)
            logInfo(QStringLiteral("Nothing on the clipboard can become a card"));
        if (outcome->inCall)
            outcome->taken = given;
    });
    outcome->inCall = false;
    return outcome->taken;
}

void BoardImports::whenBoardSettled(std::function<void()> add)
{
    if (m_services.whenBoardSettled)
        m_services.whenBoardSettled(std::move(add));
    else
        add();
}

bool BoardImports::addFiles(QWidget* parent)
{
    return m_addFiles->run(parent);
}

} // namespace quorvane
