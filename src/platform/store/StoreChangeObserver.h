#pragma once

#include <memory>

namespace quorvane {

class Record;

// Hears every change a main context is about to make or has made, in order:
// the undo of store changes records them.
class StoreChangeObserver {
public:
    virtual ~StoreChangeObserver() = default;
    // A stored field is about to be written (the record still holds the old value).
    virtual void fieldWillChange(Record& record, int fieldIndex) = 0;
    // The record was inserted (or its pending deletion withdrawn).
    virtual void recordInserted(const std::shared_ptr<Record>& record) = 0;
    // The record was removed (or its pending insert withdrawn).
    virtual void recordRemoved(const std::shared_ptr<Record>& record) = 0;
};

} // namespace quorvane
