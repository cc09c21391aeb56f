/*
 * Checks the arena through its budget figures, the bytes it hands out and the destructors it runs.
 * Each test builds its own arena, so no state passes between them.
 */
#include "dirmenu/arena.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes its id to the log when destroyed, which makes the order of destruction visible. The log
// must outlive the arena.
struct Noted {
  explicit Noted(std::vector<int>* to, int noted_id) : log(to), id(noted_id) {}
  ~Noted() { log->push_back(id); }
  std::vector<int>* log;
  int id;
};

TEST(ArenaTest, ReleaseGivesBackEverythingAboveTheMarkNewestFirst) {
  Arena arena(1000);
  std::vector<int> destroyed;
  arena.New<Noted>(&destroyed, 1);
  ArenaMark mark = arena.Mark();
  size_t free_at_mark = arena.LargestFreeBlock();
  arena.New<Noted>(&destroyed, 2);
  arena.New<Noted>(&destroyed, 3);
  EXPECT_LT(arena.LargestFreeBlock(), free_at_mark);

  arena.Release(mark);
  EXPECT_EQ(destroyed, (std::vector<int>{3, 2}));
  EXPECT_EQ(arena.LargestFreeBlock(), free_at_mark);
  arena.Release(ArenaMark{});
  EXPECT_EQ(destroyed, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(arena.LargestFreeBlock(), 1000u);
}

TEST(ArenaTest, ARequestAboveTheFreeBudgetIsRefusedWhole) {
  Arena arena(100);
  ASSERT_NE(arena.NewBlock<std::vector<int>>(60), nullptr);
  // The 60 requested bytes are charged, not the smaller size of the vector object: 100 - 60 leaves
  // 40.
  EXPECT_EQ(arena.LargestFreeBlock(), 40u);
  EXPECT_EQ(arena.NewBlock<std::vector<int>>(41), nullptr);
  std::string_view copy;
  EXPECT_FALSE(arena.CopyText(std::string(41, 'x'), &copy));
  EXPECT_EQ(arena.LargestFreeBlock(), 40u);
  ASSERT_TRUE(arena.CopyText(std::string(40, 'x'), &copy));
  EXPECT_EQ(copy, std::string(40, 'x'));
  EXPECT_EQ(arena.LargestFreeBlock(), 0u);
}

TEST(ArenaTest, BlocksLargerThanAChunkAndManySmallOnesStayIntact) {
  Arena arena;
  std::vector<std::string_view> texts;
  // The texts come to 188,890 bytes, so they spread over three 64 KiB chunks; earlier views must
  // survive each new chunk.
  for (int i = 0; i < 20000; ++i) {
    std::string_view copy;
    ASSERT_TRUE(arena.CopyText("text " + std::to_string(i), &copy));
    texts.push_back(copy);
  }
  std::string_view big;
  ASSERT_TRUE(arena.CopyText(std::string(200000, 'b'), &big));
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(texts[i], "text " + std::to_string(i));
  EXPECT_EQ(big, std::string(200000, 'b'));
}

TEST(ArenaTest, ASmallerBudgetLeavesNothingFreeWhenMoreIsTaken) {
  Arena arena(1000);
  arena.NewBlock<std::vector<int>>(500);
  arena.SetBudget(300);
  // With 500 taken and a budget of 300 the difference would wrap around as size_t, so zero is
  // expected.
  EXPECT_EQ(arena.LargestFreeBlock(), 0u);
  EXPECT_EQ(arena.New<int>(), nullptr);
}

}  // namespace
