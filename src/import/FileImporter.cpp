#include "import/FileImporter.h"

#include "import/FileImportLoading.h"
#include "models/QorCard.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/store/ModelContext.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/boardfiles/BoardWorker.h"
#include "viewmodels/canvas/CanvasLayoutTools.h"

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
    m_board.beginFileImportProgress(int(paths.size()));
    ++m_running;
    const quint64 generation = m_generation();
    const QString mediaFolder = m_mediaFolder();
    QPointer<FileImporter> guard(this);
    BoardWorker::run<std::vector<PendingCardData>>(
        this,
        [paths, mediaFolder, guard]() {
            return FileImportLoading::loadCards(paths, mediaFolder, [guard](int completed, int total) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [guard, completed, total] {
                        if (guard)
                            guard->m_board.updateFileImportProgress(completed, total);
                    },
                    Qt::QueuedConnection);
            });
        },
        [this, generation, mediaFolder, atCanvasPoint, recordHistory, sound, method](std::vector<PendingCardData> pending) {
            --m_running;
            if (generation != m_generation()) {
                // Another board is open now: these cards belong to none.
                m_board.endFileImportProgress();
                BoardWorker::run<bool>(
                    this, [pending, mediaFolder]() {
                        FileImportLoading::removeManagedCopies(pending, mediaFolder);
                        return true;
                    },
                    [](bool) {});
                emit importFinished(0);
                return;
            }
            finishAddCards(std::move(pending), atCanvasPoint, recordHistory, sound, method);
        });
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
        if (item.isFallbackSize) {
            card->setOriginalIsFallback(true);
            card->setFallbackWidth(item.width);
            card->setFallbackHeight(item.height);
        }
        cards.push_back(card);
        sizes.emplace_back(item.width, item.height);
    }
    if (cards.empty()) {
        m_board.endFileImportProgress();
        emit importFinished(0);
        return;
    }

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
        QSet<QUuid> pendingSelection = m_board.pendingSelectionIDs();
        pendingSelection.unite(ids);
        m_board.setPendingSelectionIDs(pendingSelection);
        m_board.applyLayoutToNewCards(cards, sizes, atCanvasPoint);
        m_board.saveCards(cards, sound, method, m_board.shouldPersistImmediately(cards));
        if (cards.size() > 1) {
            if (m_layoutTools)
                m_layoutTools->arrange(cards, ids, CanvasArrange::Mode::pack, CanvasArrange::Direction::descending, &m_board);
        }
        m_board.notifications().postObject(NotificationNames::selectCanvasCards, QVariant::fromValue(idList));
    }

    if (recordHistory)
        m_board.recordInsertion(cards);
    m_board.endFileImportProgress();
    emit importFinished(int(cards.size()));
}

} // namespace quorvane
