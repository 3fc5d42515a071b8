#pragma once

#include "platform/Result.h"
#include "platform/store/ModelContext.h"
#include "platform/store/StoreSchema.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace quorvane {

class ModelContainer;

// The one owner of the open board store. Opens the store at its place, or a
// fallback store when that fails (the caller must tell the user: a fallback
// shown as if it were the board would be a failure reported as success).
// Board files replace the store through close / reopen / swap; whatever
// happens, nobody is left holding a closed context: the context handler
// hands the new context (or none) to the board before the old container
// goes, and every drain handler has stopped its background readers first.
class StoreHost : public QObject {
    Q_OBJECT

public:
    struct Locations {
        QString primary;  // <data>/Quorvane/Quorvane.store
        QString fallback; // <data>/Quorvane/default.store; empty: no fallback
    };

    StoreHost(Locations locations, std::shared_ptr<const store::Schema> schema, QObject* parent = nullptr);
    ~StoreHost() override;

    // Opens the primary store, else the fallback. Fails only when both fail
    // (the error names both). Opening while open does nothing.
    Result<void> open();

    bool isOpen() const { return m_container != nullptr; }
    std::shared_ptr<ModelContainer> container() const { return m_container; }
    QString currentPath() const;
    const Locations& locations() const { return m_locations; }
    // The open store is the fallback; primaryError() says why the primary was not opened.
    bool isFallback() const { return m_isFallback; }
    QString primaryError() const { return m_primaryError; }

    // Stops the background readers (drain handlers), hands the board no
    // context and releases the container. A read in progress on a worker is
    // waited for, up to kReaderGraceMs. Fails when someone still holds the
    // container afterwards: its connection is then still open, and the
    // files must not be replaced.
    Result<void> close();
    // Opens the store at the current path again (after its files were
    // replaced), or the primary one after a close. The fallback is not tried.
    Result<void> reopen();
    // Opens the store at `path`, then drains, hands its context to the
    // board, announces the replacement (the root view is rebuilt) and
    // releases the old container. When the new store cannot be opened the
    // old one stays in use, untouched, and the failure is returned.
    Result<void> swapTo(const QString& path);

    static constexpr int kReaderGraceMs = 5000;

    using Handler = std::function<void()>;
    // Called before any context goes away; returns an id for removeDrainHandler.
    int addDrainHandler(Handler handler);
    void removeDrainHandler(int id);
    // Receives each new main context, and nullptr on close.
    void setContextHandler(std::function<void(ModelContext*)> handler) { m_contextHandler = std::move(handler); }

signals:
    // The board got `context` (nullptr after a close); views rebuild from it.
    void containerReplaced(quorvane::ModelContext* context);

private:
    Result<std::shared_ptr<ModelContainer>> openAt(const QString& path) const;
    void drain();
    Result<void> release(std::shared_ptr<ModelContainer> old);
    void install(std::shared_ptr<ModelContainer> container, bool fallback);

    Locations m_locations;
    std::shared_ptr<const store::Schema> m_schema;
    std::shared_ptr<ModelContainer> m_container;
    QString m_closedPath; // where reopen() opens after a close
    bool m_isFallback = false;
    QString m_primaryError;
    std::map<int, Handler> m_drainHandlers;
    int m_nextDrainID = 1;
    std::function<void(ModelContext*)> m_contextHandler;
};

} // namespace quorvane
