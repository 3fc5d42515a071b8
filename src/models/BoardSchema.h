#pragma once

#include "platform/store/StoreSchema.h"

#include <memory>

namespace quorvane::BoardSchema {

// The mark every board store carries in `PRAGMA application_id` ("QVB1").
inline constexpr quint32 kApplicationID = 0x51564231;

// The board's record types in schema order (QorCard, CanvasMetadata,
// BoardPreferences, ExplorerFolder) with their numbered migrations.
std::shared_ptr<const store::Schema> schema();

} // namespace quorvane::BoardSchema
