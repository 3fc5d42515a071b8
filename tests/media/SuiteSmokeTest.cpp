#include <gtest/gtest.h>
// Placeholder so the suite builds while the folder fills.
TEST(SuiteBuilds, Links) { SUCCEED(); }
