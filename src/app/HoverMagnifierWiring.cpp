/*
 * Builds a HoverMagnifier on the grid's viewport and feeds it from two sides: callbacks that look
 * up the card under a point, its source size and whether the window hides hovering, and, when a
 * PointerWatcher is given, the modifier changes it reports. The callbacks guard the grid with a
 * QPointer and find no card once it is gone. The watcher subscription ends with the magnifier.
 */
#include "app/HoverMagnifierWiring.h"

#include "models/QorCard.h"
#include "views/bridges/HoverMagnifier.h"
#include "platform/x11/PointerWatcher.h"
#include "views/grid/SidebarGridView.h"

#include <QPointer>

namespace quorvane::HoverMagnifierWiring {

void attach(SidebarGridView& grid, Services services)
{
    QPointer<SidebarGridView> view(&grid);
    HoverMagnifier::Dependencies deps;
    deps.defaults = services.defaults;
    deps.show = std::move(services.show);
    deps.hide = std::move(services.hide);
    deps.sourceSize = [images = services.images, posters = services.posters](const std::shared_ptr<QorCard>& card) {
        return HoverMagnifier::sourceSizeOf(card, images, posters);
    };
    deps.windowHidesHover = [view, ignores = std::move(services.windowIgnoresPointer)] {
        if (ignores && ignores())
            return true;
        return view && view->window()->windowOpacity() <= 0.0;
    };
    deps.cellAt = [view](QPointF point) -> std::optional<HoverMagnifier::CellHit> {
        if (!view)
            return std::nullopt;
        auto card = view->cardAtViewport(point.toPoint());
        if (!card)
            return std::nullopt;
        // Read before the card is moved into the hit, which leaves the local pointer empty.
        const QRectF rect = view->cardRect(card->id());
        return HoverMagnifier::CellHit{std::move(card), rect};
    };
    // The viewport receives the pointer; its coordinates are the cards' rects.
    auto* magnifier = new HoverMagnifier(grid.viewport(), std::move(deps));
    if (PointerWatcher* pointer = services.pointer) {
        // Ctrl+Shift pressed with the pointer resting on a card peeks at once.
        auto held = std::make_shared<Qt::KeyboardModifiers>(pointer->current().modifiers);
        QPointer<HoverMagnifier> target(magnifier);
        // Compares with the last modifiers seen, so pointer movement alone passes nothing on; an
        // invalid state leaves the remembered value as it was.
        const PointerWatcher::Subscription subscription = pointer->subscribe([target, held](const PointerState& state) {
            if (!target || !state.valid || state.modifiers == *held)
                return;
            *held = state.modifiers;
            target->modifiersChanged(state.position, state.modifiers);
        });
        // The watcher is captured as a plain pointer, so it must still exist when the magnifier is
        // destroyed.
        QObject::connect(magnifier, &QObject::destroyed, [pointer, subscription] { pointer->unsubscribe(subscription); });
    }
}

} // namespace quorvane::HoverMagnifierWiring
