#pragma once

#include "import/PendingCardData.h"
#include "viewmodels/services/SoundEffects.h"

#include <QObject>
#include <QPointF>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace quorvane {

class CanvasLayoutTools;
class ModalAlertRunner;
class QuorvaneViewModel;

// File import: the files' cards are worked out on a worker (copies, sizes,
// text) and built, laid out, inserted and saved on the main thread, with the
// board's import progress. A result that comes back after the board was
// replaced (Open, New, a wipe) is dropped and its media copies removed.
class FileImporter final : public QObject {
    Q_OBJECT

public:
    // `boardGeneration` answers the current board generation; `mediaFolder`
    // the managed media folder at the time of the call; `layoutTools` packs
    // several cards imported at a canvas point (none: they stay in a grid).
    FileImporter(QuorvaneViewModel& board, std::function<quint64()> boardGeneration,
                 std::function<QString()> mediaFolder, CanvasLayoutTools* layoutTools = nullptr,
                 QObject* parent = nullptr);

    // `method` is the insertion method the usage signal reports.
    void addCardsFromPaths(const QStringList& paths, std::optional<QPointF> atCanvasPoint, bool recordHistory,
                           std::optional<SoundEffect> sound, const QString& method = QStringLiteral("drag"));

    // The main-thread half; public for callers that already hold pending cards.
    void finishAddCards(std::vector<PendingCardData> pending, std::optional<QPointF> atCanvasPoint,
                        bool recordHistory, std::optional<SoundEffect> sound,
                        const QString& method = QStringLiteral("drag"));

    int runningImports() const { return m_running; }

    // Where the files an import could not take are named; none: only logged.
    void setAlerts(ModalAlertRunner* alerts) { m_alerts = alerts; }
    // Files are read once the board file operation under way has ended, for
    // the board there is then (unset: at once).
    void setWhenBoardSettled(std::function<void(std::function<void()>)> whenSettled)
    {
        m_whenSettled = std::move(whenSettled);
    }

    // Names files that were not taken in one alert (none: logged only).
    static void reportRefused(ModalAlertRunner* alerts, const QStringList& paths);

private:
    void startAddingCards(const QStringList& paths, std::optional<QPointF> atCanvasPoint, bool recordHistory,
                          std::optional<SoundEffect> sound, const QString& method);

signals:
    void importFinished(int cardCount);

private:
    QuorvaneViewModel& m_board;
    std::function<quint64()> m_generation;
    std::function<QString()> m_mediaFolder;
    CanvasLayoutTools* m_layoutTools;
    ModalAlertRunner* m_alerts = nullptr;
    std::function<void(std::function<void()>)> m_whenSettled;
    int m_running = 0;
};

} // namespace quorvane
