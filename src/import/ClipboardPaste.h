#pragma once

#include "import/PasteboardSnapshot.h"

#include <QPointF>

#include <optional>

namespace quorvane {

class CanvasLayoutTools;
class CardCloning;
class SoundEffectsService;
class FileImporter;
class QuorvaneViewModel;
class RemoteImport;

// Paste: the first representation of a clipboard snapshot that yields
// anything becomes cards, in this order: card references (cloned), files,
// image data, a web address, text. Files and web addresses continue in the
// background; the rest is inserted at once.
class ClipboardPaste {
public:
    ClipboardPaste(QuorvaneViewModel& board, CardCloning& cloning, FileImporter& importer, RemoteImport& remote,
                   SoundEffectsService* sounds = nullptr, CanvasLayoutTools* layoutTools = nullptr);

    // True when a step took the snapshot (its work may still be running).
    bool addCardFromClipboard(const PasteboardSnapshot& snapshot, std::optional<QPointF> atCanvasPoint);
    // The same without web addresses and text.
    bool addImageCardFromClipboard(const PasteboardSnapshot& snapshot, std::optional<QPointF> atCanvasPoint);

private:
    bool pastePictures(const PasteboardSnapshot& snapshot, std::optional<QPointF> atCanvasPoint);
    bool pasteImageData(const PasteboardSnapshot& snapshot, std::optional<QPointF> atCanvasPoint);

    QuorvaneViewModel& m_board;
    CardCloning& m_cloning;
    FileImporter& m_importer;
    RemoteImport& m_remote;
    SoundEffectsService* m_sounds;
    CanvasLayoutTools* m_layoutTools;
};

} // namespace quorvane
