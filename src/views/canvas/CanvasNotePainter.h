#pragma once

#include <QSizeF>

class QPainter;

namespace quorvane {

struct CanvasNoteStyle;

// Draws a text note in its own canvas points (the painter carries the zoom
// and rotation): the box with its corner style, then the text one line per
// stored line, cut with an ellipsis where it does not fit, never wrapped.
// Laid-out lines are kept per thread (frames are drawn in bands on workers),
// so an unchanged note costs no text layout on later frames.
namespace CanvasNotePainter {

// Below this many pixels on screen (the note's longer side) the text is a
// smudge and only the box is drawn.
inline constexpr double minimumTextExtent = 12.0;

void paint(QPainter& painter, const CanvasNoteStyle& style, QSizeF size, double longerOnScreen);
// Notes laid out and kept by the calling thread.
int cachedNotes();

} // namespace CanvasNotePainter
} // namespace quorvane
