/*
 * Turns one drop into cards in two stages. A worker splits the snapshot into items and builds
 * their outcomes; the follow-up then walks those outcomes by index through a shared step function,
 * which waits for the network where an item names a web address. The board generation read at the
 * start is compared again later, so results for a replaced board are discarded. Overlapping calls
 * share a count of drops in flight and a list of refused files, which lets one alert cover a drop
 * made item by item.
 */
#include "import/DropReceiver.h"

#include "import/CardBuilders.h"
#include "import/DropIntake.h"
#include "import/FileImportLoading.h"
#include "import/FileImporter.h"
#include "import/RemoteImport.h"
#include "models/QorCard.h"
#include "viewmodels/boardfiles/BoardWorker.h"

#include <QFile>

#include <utility>

namespace quorvane {

namespace {

struct Pending {
    std::vector<DropIntake::Outcome> outcomes;
    QStringList refused; // files that made no card
};

} // namespace

DropReceiver::DropReceiver(RemoteImport& remote, std::function<quint64()> boardGeneration,
                           std::function<QString()> mediaFolder, QObject* parent)
    : QObject(parent), m_remote(remote), m_generation(std::move(boardGeneration)), m_mediaFolder(std::move(mediaFolder))
{
}

void DropReceiver::createCards(const PasteboardSnapshot& snapshot, std::function<void(Cards)> done)
{
    // Both values are read before the worker starts, so the worker needs nothing from this object
    // while it builds.
    const quint64 generation = m_generation();
    const QString mediaFolder = m_mediaFolder();
    ++m_inFlight;
    BoardWorker::run<Pending>(
        this,
        [snapshot, mediaFolder]() {
            Pending pending;
            bool copied = false;
            for (const auto& item : DropIntake::items(snapshot)) {
                pending.outcomes.push_back(DropIntake::build(item, mediaFolder));
                const auto& card = pending.outcomes.back().card;
                // Payload items that give no card go unmentioned; a dropped file is reported by
                // its path.
                if (item.filePath && !card)
                    pending.refused << *item.filePath;
                // Text cards do not count as copies: their source path may name the user's own
                // file, as textCard in FileImportLoading sets it.
                copied = copied || (card && card->type() != CardType::text && card->sourceFilePath());
            }
            // The caller saves the cards as soon as it has them: their
            // copies must be on the disk first, once for the whole drop.
            if (copied)
                FileImportLoading::flushMediaFolder(mediaFolder);
            return pending;
        },
        [this, generation, done](Pending pending) {
            // Refusals from a drop on a replaced board are forgotten, not shown over the new one.
            if (generation == m_generation())
                m_refused << pending.refused;
            // Web addresses one after another, then the whole list at once.
            auto cards = std::make_shared<std::vector<std::shared_ptr<QorCard>>>(pending.outcomes.size());
            auto outcomes = std::make_shared<std::vector<DropIntake::Outcome>>(std::move(pending.outcomes));
            // The function holds a pointer to itself, which keeps it alive between network answers
            // until the last step clears it.
            auto step = std::make_shared<std::function<void(std::size_t)>>();
            QPointer<DropReceiver> guard(this);
            *step = [guard, cards, outcomes, step, generation, done](std::size_t index) {
                if (!guard)
                    return;
                if (index == outcomes->size()) {
                    Cards out;
                    for (const auto& card : *cards) {
                        if (card)
                            out.push_back(card);
                    }
                    // The network can take long enough for the board to change. The media copies
                    // are then deleted, yet `done` still runs, with an empty list.
                    if (generation != guard->m_generation()) {
                        for (const auto& card : out) {
                            if (const auto path = card->sourceFilePath(); path && card->type() != CardType::text)
                                QFile::remove(*path);
                        }
                        out.clear();
                    }
                    // Clearing the shared step ends its cycle and destroys
                    // this very lambda with its captures: keep `done` first.
                    const auto finish = done;
                    // A local copy, because the captured guard goes with the lambda; a QPointer,
                    // because `finish` may delete the receiver.
                    const QPointer<DropReceiver> receiver = guard;
                    *step = nullptr;
                    // Lowered before `finish` runs: if `finish` calls createCards, the count goes
                    // from 0 back to 1 and the alert waits for that call.
                    --receiver->m_inFlight;
                    finish(std::move(out));
                    // A drop that goes on item by item asks again from `finish`.
                    if (receiver && receiver->m_inFlight == 0 && !receiver->m_refused.isEmpty())
                        FileImporter::reportRefused(&receiver->m_remote.alerts(), std::exchange(receiver->m_refused, {}));
                    return;
                }
                const DropIntake::Outcome& outcome = (*outcomes)[index];
                // An item with neither card nor address stores a null here, which the final step
                // leaves out.
                if (outcome.card || !outcome.webAddress) {
                    (*cards)[index] = outcome.card;
                    (*step)(index + 1);
                    // Return at once: the nested steps may have reached the end and destroyed this
                    // lambda with its captures.
                    return;
                }
                const QUrl url = *outcome.webAddress;
                guard->m_remote.resolveRemotePasteContent(url, [guard, cards, step, index, url](RemoteImport::Classification result) {
                    if (!guard)
                        return;
                    const QString name = RemoteImport::remoteFilename(url, std::nullopt, result.payload.data);
                    if (result.kind == RemoteImport::Kind::image) {
                        (*cards)[index] = CardBuilders::createImageCard(result.payload.data, name, url);
                        (*step)(index + 1);
                        return;
                    }
                    // Any other kind, or a page whose capture gives no picture, leaves its slot
                    // null and the walk goes on.
                    if (result.kind == RemoteImport::Kind::webPage) {
                        guard->m_remote.capturePage(url, [cards, step, index, url, name](std::optional<RemoteImport::ImagePayload> payload) {
                            if (payload) {
                                if (auto card = CardBuilders::createImageCard(payload->data, name, url)) {
                                    card->setCapturedPageURLString(url.toString(QUrl::FullyEncoded));
                                    (*cards)[index] = card;
                                }
                            }
                            // The function is empty once the walk has ended, and calling an empty
                            // std::function throws.
                            if (*step)
                                (*step)(index + 1);
                        });
                        return;
                    }
                    (*step)(index + 1);
                });
            };
            (*step)(0);
        });
}

} // namespace quorvane
