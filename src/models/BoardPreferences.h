#pragma once

#include "platform/Result.h"
#include "platform/store/RecordMacros.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <memory>

namespace quorvane {

class ModelContext;

// The sidebar's sort, filter and label settings and the preview's text zoom,
// kept with the board. One row per store in use.
#define BOARDPREFERENCES_FIELDS(X)                                                                 \
    X(id, setId, QUuid, QUuid::createUuid(), "", Plain)                                            \
    X(sidebarSortFieldRawValue, setSidebarSortFieldRawValue, QString, QStringLiteral("importedDate"), "'importedDate'", Plain) \
    X(sidebarSortDirectionRawValue, setSidebarSortDirectionRawValue, QString, QStringLiteral("descending"), "'descending'", Plain) \
    X(showSidebarCardName, setShowSidebarCardName, bool, false, "0", Plain)                        \
    X(showSidebarCardInfo, setShowSidebarCardInfo, bool, false, "0", Plain)                        \
    X(sidebarCardInfoFieldRawValue, setSidebarCardInfoFieldRawValue, QString, QStringLiteral("modifiedDate"), "'modifiedDate'", Plain) \
    X(sidebarFilterAspectRatiosRawValue, setSidebarFilterAspectRatiosRawValue, QString, QString(), "''", Plain) \
    X(sidebarFilterNameQuery, setSidebarFilterNameQuery, QString, QString(), "''", Plain)          \
    X(sidebarFilterFileTypesRawValue, setSidebarFilterFileTypesRawValue, QString, QString(), "''", Plain) \
    X(sidebarFilterWidthMinText, setSidebarFilterWidthMinText, QString, QString(), "''", Plain)    \
    X(sidebarFilterWidthMaxText, setSidebarFilterWidthMaxText, QString, QString(), "''", Plain)    \
    X(sidebarFilterHeightMinText, setSidebarFilterHeightMinText, QString, QString(), "''", Plain)  \
    X(sidebarFilterHeightMaxText, setSidebarFilterHeightMaxText, QString, QString(), "''", Plain)  \
    X(sidebarFilterSizeMinText, setSidebarFilterSizeMinText, QString, QString(), "''", Plain)      \
    X(sidebarFilterSizeMaxText, setSidebarFilterSizeMaxText, QString, QString(), "''", Plain)      \
    X(sidebarFilterSizeUnitRawValue, setSidebarFilterSizeUnitRawValue, QString, QStringLiteral("MB"), "'MB'", Plain) \
    X(sidebarFilterNotePresenceRawValue, setSidebarFilterNotePresenceRawValue, QString, QStringLiteral("any"), "'any'", Plain) \
    X(sidebarFilterURLPresenceRawValue, setSidebarFilterURLPresenceRawValue, QString, QStringLiteral("any"), "'any'", Plain) \
    X(textZoomScale, setTextZoomScale, double, 1.0, "1", Plain)                                    \
    X(updatedAt, setUpdatedAt, QDateTime, QDateTime::currentDateTimeUtc(), "", Plain)

class BoardPreferences : public Record {
    QV_RECORD_BODY(BoardPreferences, BOARDPREFERENCES_FIELDS)

public:
    // A new row with every field at its declared default.
    BoardPreferences() = default;
    static std::shared_ptr<BoardPreferences> createWithDefaults();

    // The row in use: the first in store order (the oldest), or null when
    // there is none. A failed fetch is an error, never "no row".
    static Result<std::shared_ptr<BoardPreferences>> fetchCurrent(ModelContext& context);
    // The row in use; one with the declared defaults is inserted only when the
    // store has none. A failed fetch is returned, nothing is created.
    static Result<std::shared_ptr<BoardPreferences>> fetchOrInsert(ModelContext& context);
};

} // namespace quorvane
