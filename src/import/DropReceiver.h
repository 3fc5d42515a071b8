#pragma once

#include "import/PasteboardSnapshot.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace quorvane {

class QorCard;
class RemoteImport;

// Turns a drop's snapshot into cards for the drop target to place and
// insert: the builders run on a worker; web addresses are classified and
// captured through the remote import. Cards for a board replaced meanwhile
// are dropped (their media copies removed).
class DropReceiver final : public QObject {
    Q_OBJECT

public:
    using Cards = std::vector<std::shared_ptr<QorCard>>;

    DropReceiver(RemoteImport& remote, std::function<quint64()> boardGeneration, std::function<QString()> mediaFolder,
                 QObject* parent = nullptr);

    // `done` gets the cards in item order (items that gave nothing left out).
    // Dropped files that make no card are named in one alert once the drop's
    // last call has handed its cards over.
    void createCards(const PasteboardSnapshot& snapshot, std::function<void(Cards)> done);

private:
    int m_inFlight = 0;
    QStringList m_refused;
    RemoteImport& m_remote;
    std::function<quint64()> m_generation;
    std::function<QString()> m_mediaFolder;
};

} // namespace quorvane
