#pragma once

#include "models/BoardSchema.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quorvane::test {

// A fresh board store in a temporary folder.
class BoardStoreTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        container = openBoard();
        ASSERT_TRUE(container);
        context = container->mainContext();
    }
    QString storePath() const { return path(QStringLiteral("Quorvane/Quorvane.store")); }
    std::shared_ptr<ModelContainer> openBoard()
    {
        auto opened = ModelContainer::open(storePath());
        EXPECT_TRUE(opened.ok()) << opened.errorString().toStdString();
        return opened.ok() ? opened.value() : nullptr;
    }
    // Saves, closes and opens the store again, as the next launch would.
    void saveAndReopen()
    {
        ASSERT_TRUE(context->save().ok());
        container.reset();
        container = openBoard();
        ASSERT_TRUE(container);
        context = container->mainContext();
    }

    std::shared_ptr<ModelContainer> container;
    ModelContext* context = nullptr;
};

} // namespace quorvane::test
