#pragma once

#include "platform/Result.h"
#include "platform/store/RecordMacros.h"

#include <QDateTime>
#include <QUuid>

#include <memory>

namespace quorvane {

class ModelContext;

// Where the canvas viewport stood and whether the canvas was locked. One row
// per store in use.
#define CANVASMETADATA_FIELDS(X)                                                                   \
    X(id, setId, QUuid, QUuid::createUuid(), "", Plain)                                            \
    X(offsetX, setOffsetX, double, 0.0, "0", Plain)                                                \
    X(offsetY, setOffsetY, double, 0.0, "0", Plain)                                                \
    X(scale, setScale, double, 1.0, "1", Plain)                                                    \
    X(isCanvasLocked, setIsCanvasLocked, bool, false, "0", Plain)                                  \
    X(updatedAt, setUpdatedAt, QDateTime, QDateTime::currentDateTimeUtc(), "", Plain)

class CanvasMetadata : public Record {
    QV_RECORD_BODY(CanvasMetadata, CANVASMETADATA_FIELDS)

public:
    CanvasMetadata() = default;
    static std::shared_ptr<CanvasMetadata> create(double offsetX, double offsetY, double scale,
                                                  bool isCanvasLocked);

    // The row in use: the first in store order (the oldest), or null when the
    // store has none. A failed fetch is an error, never "no row".
    static Result<std::shared_ptr<CanvasMetadata>> fetchCurrent(ModelContext& context);
    // The row in use; a new one (0, 0, 1, unlocked) is inserted only when the
    // store has none. A failed fetch is returned, nothing is created.
    static Result<std::shared_ptr<CanvasMetadata>> fetchOrInsert(ModelContext& context);
};

} // namespace quorvane
