#pragma once

#include "viewmodels/model/ViewModelFixture.h"

#include <QFile>

namespace quorvane::test {

// The board fixture with helpers for canvas edits: cards placed on the
// canvas, loaded into the board's lists.
class EditingTest : public ViewModelTest {
protected:
    CardPtr canvasCard(const QString& name, CardType type = CardType::image, QRectF frame = {0, 0, 100, 100})
    {
        auto card = makeCard(name, type);
        card->setPositionX(frame.x());
        card->setPositionY(frame.y());
        card->setWidth(frame.width());
        card->setHeight(frame.height());
        context()->insert(card);
        return card;
    }

    // Saves what was inserted and reloads the board's lists.
    void load()
    {
        saveStore();
        vm->refreshAllCards(false);
    }

    void writeFile(const QString& filePath, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(filePath).absolutePath());
        QFile file(filePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    CardPtr stored(const QUuid& id)
    {
        const auto found = vm->canvasFetchCards({id});
        return found.empty() ? nullptr : found.front();
    }

    static QSet<QUuid> ids(std::initializer_list<CardPtr> cards)
    {
        QSet<QUuid> out;
        for (const auto& card : cards)
            out.insert(card->id());
        return out;
    }
};

} // namespace quorvane::test
