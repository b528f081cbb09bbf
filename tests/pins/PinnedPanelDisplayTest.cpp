#include <gtest/gtest.h>
TEST(PinnedPanelDisplayTest, Placeholder) {}
