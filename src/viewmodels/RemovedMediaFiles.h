#pragma once

namespace quorvane {

class ManagedMediaService;
class ModelContext;
class StoreUndoManager;

// The media files of cards removed for good leave the disk once the removal
// is saved and nothing can bring a card back naming them: no card of the
// store names the file (trashed cards included, by file name from any
// folder), no store undo or redo step would insert the card again, and no
// canvas history entry holds the file (MediaFileHold). A file still wanted
// waits for a later save; a crash in between leaves at most a file no card
// names, which the launch removes.
namespace RemovedMediaFiles {

// After a successful save of `context`: removes what can go of
// `media.removedFiles()` and keeps the rest waiting. `undo` may be null.
void removeUnused(ManagedMediaService& media, ModelContext& context, const StoreUndoManager* undo);

} // namespace RemovedMediaFiles
} // namespace quorvane
