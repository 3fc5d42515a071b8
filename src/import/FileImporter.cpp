/*
 * Imports a list of files into the board. addCardsFromPaths may first wait through m_whenSettled;
 * startAddingCards loads the files on a worker, and finishAddCards turns the results into cards,
 * places them, saves them and records the insertion. The board generation taken at the start
 * decides whether the results still belong to the open board. Once started, an import closes its
 * progress and emits importFinished on each way out, with 0 when nothing was added.
 */
#include "import/FileImporter.h"

#include "import/FileImportLoading.h"
#include "models/QorCard.h"
#include "platform/Log.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/store/ModelContext.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/boardfiles/BoardWorker.h"
#include "viewmodels/canvas/CanvasLayoutTools.h"
#include "viewmodels/folders/ModalAlertRunner.h"
#include "viewmodels/placement/SidebarInsertionOrder.h"

#include <QFileInfo>

#include <QPointer>

namespace quorvane {

FileImporter::FileImporter(QuorvaneViewModel& board, std::function<quint64()> boardGeneration,
                           std::function<QString()> mediaFolder, CanvasLayoutTools* layoutTools, QObject* parent)
    : QObject(parent)
    , m_board(board)
    , m_generation(std::move(boardGeneration))
    , m_mediaFolder(std::move(mediaFolder))
    , m_layoutTools(layoutTools)
{
}

void FileImporter::addCardsFromPaths(const QStringList& paths, std::optional<QPointF> atCanvasPoint,
                                     bool recordHistory, std::optional<SoundEffect> sound, const QString& method)
{
    // The callback may run after this importer is gone, hence the guard and the arguments captured
    // by value.
    if (m_whenSettled) {
        QPointer<FileImporter> guard(this);
        m_whenSettled([guard, paths, atCanvasPoint, recordHistory, sound, method] {
            if (guard)
                guard->startAddingCards(paths, atCanvasPoint, recordHistory, sound, method);
        });
        return;
    }
    startAddingCards(paths, atCanvasPoint, recordHistory, sound, method);
}

void FileImporter::startAddingCards(const QStringList& paths, std::optional<QPointF> atCanvasPoint,
                                    bool recordHistory, std::optional<SoundEffect> sound, const QString& method)
{
    m_board.beginFileImportProgress(int(paths.size()));
    ++m_running;
    // Read after any wait in addCardsFromPaths, so the import belongs to the board open now, not
    // to the one open when it was asked for.
    const quint64 generation = m_generation();
    const QString mediaFolder = m_mediaFolder();
    QPointer<FileImporter> guard(this);
    struct Loaded {
        std::vector<PendingCardData> pending;
        QStringList refused;
    };
    BoardWorker::run<Loaded>(
        this,
        [paths, mediaFolder, guard]() {
            Loaded loaded;
            loaded.pending = FileImportLoading::loadCards(paths, mediaFolder, [guard](int completed, int total) {
                // Progress arrives on a loading thread. It is posted to the application object,
                // which outlives the importer, and the guard is tested where the board is updated,
                // not on the loading thread.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [guard, completed, total] {
                        if (guard)
                            guard->m_board.updateFileImportProgress(completed, total);
                    },
                    Qt::QueuedConnection);
            }, nullptr, &loaded.refused);
            return loaded;
        },
        [this, generation, mediaFolder, atCanvasPoint, recordHistory, sound, method](Loaded loaded) {
            --m_running;
            std::vector<PendingCardData> pending = std::move(loaded.pending);
            if (generation != m_generation()) {
                // Another board is open now: these cards belong to none.
                m_board.endFileImportProgress();
                // Deleting the copies is disk work and goes back to a worker; importFinished does
                // not wait for it.
                BoardWorker::run<bool>(
                    this, [pending, mediaFolder]() {
                        FileImportLoading::removeManagedCopies(pending, mediaFolder);
                        return true;
                    },
                    [](bool) {});
                emit importFinished(0);
                return;
            }
            // The cards are placed and the progress closed before the alert about refused files
            // comes up.
            finishAddCards(std::move(pending), atCanvasPoint, recordHistory, sound, method);
            reportRefused(m_alerts, loaded.refused);
        });
}

// DropReceiver uses this too. Without an alert runner the names go to the log alone.
void FileImporter::reportRefused(ModalAlertRunner* alerts, const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    QStringList names;
    for (const QString& path : paths)
        names << QFileInfo(path).fileName();
    logInfo(QStringLiteral("Files not added to the board: %1").arg(names.join(QStringLiteral(", "))));
    if (!alerts)
        return;
    AlertDescription alert;
    alert.style = AlertDescription::Style::warning;
    // Keeps the alert short: for 12 files it lists ten names and then "and 2 more", while the log
    // line has all 12.
    constexpr int kNamesShown = 10;
    if (names.size() == 1) {
        alert.messageText = QStringLiteral("\"%1\" could not be added").arg(names.front());
        alert.informativeText =
            QStringLiteral("It cannot be read, or it is not a picture, a video or a text file that the board can show.");
    } else {
        alert.messageText = QStringLiteral("%1 files could not be added").arg(names.size());
        QStringList shown = names.mid(0, kNamesShown);
        if (names.size() > kNamesShown)
            shown << QStringLiteral("and %1 more").arg(names.size() - kNamesShown);
        alert.informativeText =
            QStringLiteral("They cannot be read, or they are not pictures, videos or text files the board can show:\n")
            + shown.join(QLatin1Char('\n'));
    }
    alert.buttons = {QStringLiteral("OK")};
    (void)alerts->presentModalAlert(alert);
}

void FileImporter::finishAddCards(std::vector<PendingCardData> pending, std::optional<QPointF> atCanvasPoint,
                                  bool recordHistory, std::optional<SoundEffect> sound, const QString& method)
{
    if (pending.empty()) {
        m_board.endFileImportProgress();
        emit importFinished(0);
        return;
    }
    QuorvaneViewModel::CardList cards;
    std::vector<QSizeF> sizes;
    for (const PendingCardData& item : pending) {
        QByteArray content;
        // Text brings its content along. Pictures and videos may come without it because their
        // data is in a file; another kind without content makes no card.
        if (item.inlineContent)
            content = *item.inlineContent;
        else if (item.type != CardType::image && item.type != CardType::video)
            continue;
        auto card = QorCard::create(item.type, content);
        card->setSourceFileName(item.sourceFileName);
        card->setSourceFilePath(item.sourceFilePath);
        card->setOriginalLocalFilePath(item.originalLocalFilePath);
        card->setWidth(item.width);
        card->setHeight(item.height);
        card->setIsAnimatedImage(item.isAnimatedImage);
        card->setOriginalWidth(item.width);
        card->setOriginalHeight(item.height);
        card->applyMetadataSnapshot(item.metadata);
        // Records that the size was assumed, not measured, and keeps the assumed values, such as
        // 300 by 168 for a video that could not be read.
        if (item.isFallbackSize) {
            card->setOriginalIsFallback(true);
            card->setFallbackWidth(item.width);
            card->setFallbackHeight(item.height);
        }
        // The two lists run in parallel: the size at an index belongs to the card at that index,
        // so an item skipped above must be missing from both.
        cards.push_back(card);
        sizes.emplace_back(item.width, item.height);
    }
    // Possible even when `pending` was not empty, if the loop skipped each item.
    if (cards.empty()) {
        m_board.endFileImportProgress();
        emit importFinished(0);
        return;
    }

    // One batch, one import time: the order values alone keep the chosen
    // order, in every sort and either direction, after the cards already on
    // the board (as a drop without a place puts its cards last).
    SidebarInsertionOrder::stampAsOneBatch(cards, m_board.allCardsCache());

    // Without a point the board's own layout picks the places, and a second pass moves the cards
    // clear of what is on the canvas. With a point they are placed around it and selected.
    if (!atCanvasPoint) {
        m_board.applyLayoutToNewCards(cards, sizes, std::nullopt);
        m_board.placeSidebarInsertedCardsAvoidingCanvasOverlap(cards, cards.size() > 1);
        m_board.saveCards(cards, sound, method, m_board.shouldPersistImmediately(cards));
    } else {
        QSet<QUuid> ids;
        QList<QUuid> idList;
        for (const auto& card : cards) {
            ids.insert(card->id());
            idList << card->id();
        }
        // Added to the ids already waiting, so an import that overlaps another does not drop the
        // other's selection. They are set before the cards are saved.
        QSet<QUuid> pendingSelection = m_board.pendingSelectionIDs();
        pendingSelection.unite(ids);
        m_board.setPendingSelectionIDs(pendingSelection);
        // Placed in full before they are inserted: they show where they stay,
        // and the undo entry below gives back that place. The insertion saves.
        m_board.placeNewCardsAtCanvasPoint(cards, sizes, *atCanvasPoint,
                                           [this, &ids](const QuorvaneViewModel::CardList& block) {
                                               // `ids` is borrowed by reference, so this callback
                                               // must not outlive the placing call. Without layout
                                               // tools the block stays as the board placed it.
                                               if (m_layoutTools)
                                                   m_layoutTools->arrange(block, ids, CanvasArrange::Mode::pack,
                                                                          CanvasArrange::Direction::descending,
                                                                          nullptr);
                                           });
        m_board.saveCards(cards, sound, method, m_board.shouldPersistImmediately(cards));
        // Posted after the save, so the cards are already in the board when a listener looks up
        // the ids, which are in import order.
        m_board.notifications().postObject(NotificationNames::selectCanvasCards, QVariant::fromValue(idList));
    }

    // Recorded once for the whole batch, after either branch has given the cards their places.
    if (recordHistory)
        m_board.recordInsertion(cards);
    m_board.endFileImportProgress();
    // Counts cards made, not paths given: five paths of which two were refused report 3.
    emit importFinished(int(cards.size()));
}

} // namespace quorvane
