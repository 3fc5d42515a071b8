#pragma once

#include "platform/notifications/NotificationNames.h"

#include <QStringList>

namespace quorvane {

// The canvas command notifications, in the order the keyboard handling lists
// them. Each is posted with no sender and no payload and acted on by the
// canvas only while the board shows the canvas.
inline QStringList canvasCommandNames()
{
    using namespace NotificationNames;
    return {groupSelectedCards, ungroupSelectedCards, addCommentCard, lockSelectedCardsOrCanvas,
            cropSelectedImage,  showArrangeMenu,      showNormalizeMenu, showAlignMenu,
            flipSelectedHorizontal, flipSelectedVertical};
}

} // namespace quorvane
