// The per-page glyph cache: where a glyph's slot is probed, chaining into further blocks, keys on
// the whole iUniq and the glyph handle.
#include <memory>
#include <set>

#include "drawing.h"
#include "driver_test_util.h"

#include <gtest/gtest.h>

namespace {

size_t Blocks(const PDEV* pdev) {
  size_t n = 0;
  for (const GlyphCacheBlock* b = pdev->pGlyphCache; b; b = b->pNext) ++n;
  return n;
}

class GlyphCacheTest : public ::testing::Test {
 protected:
  void TearDown() override { FreeTextCacheList(pdev); }
  std::unique_ptr<PDEV> block = std::make_unique<PDEV>();
  PDEV* pdev = block.get();
};

// Glyphs whose handles share a slot take the slots 0, 79, 37, 17 and 7 past it, in that order
// (wrapping round the block); the sixth goes into a second block at its own slot.
TEST_F(GlyphCacheTest, ProbesInOrderThenChainsABlock) {
  const ULONG uniq = 3;
  const HGLYPH base = 250;  // 250 + 79 wraps to slot 73
  const ULONG slots[] = {250, (250 + 79) % 256, (250 + 37) % 256, (250 + 17) % 256, (250 + 7) % 256};
  for (ULONG i = 0; i < 6; ++i)
    ASSERT_TRUE(GlyphCacheInsert(pdev, uniq, base + i * GLYPH_CACHE_SLOTS, 100 + i, 10, 20));
  for (ULONG i = 0; i < 5; ++i) {
    const GlyphCacheEntry& e = pdev->pGlyphCache->aEntries[slots[i]];
    EXPECT_TRUE(e.bInUse) << i;
    EXPECT_EQ(e.hg, base + i * GLYPH_CACHE_SLOTS) << i;
    EXPECT_EQ(e.dwOffset, 100 + i) << i;
  }
  ASSERT_EQ(Blocks(pdev), 2u);
  EXPECT_EQ(pdev->pGlyphCache->pNext->aEntries[250].hg, base + 5 * GLYPH_CACHE_SLOTS);
  for (ULONG i = 0; i < 6; ++i) {
    WORD h = 0, w = 0;
    EXPECT_EQ(GlyphCacheLookup(pdev, uniq, base + i * GLYPH_CACHE_SLOTS, &h, &w), 100 + i) << i;
    EXPECT_EQ(h, 10);
    EXPECT_EQ(w, 20);
  }
}

// More than a block's worth of glyphs: every one is found again with its own offset.
TEST_F(GlyphCacheTest, HoldsMoreGlyphsThanOneBlock) {
  for (HGLYPH hg = 0; hg < 700; ++hg) ASSERT_TRUE(GlyphCacheInsert(pdev, 9, hg, 1000 + hg, 1, 1));
  EXPECT_GE(Blocks(pdev), 3u);
  for (HGLYPH hg = 0; hg < 700; ++hg) {
    WORD h = 0, w = 0;
    EXPECT_EQ(GlyphCacheLookup(pdev, 9, hg, &h, &w), 1000 + hg) << hg;
  }
  WORD h = 0, w = 0;
  EXPECT_EQ(GlyphCacheLookup(pdev, 9, 700, &h, &w), 0u);
}

// Two fonts whose iUniq share their low 16 bits, and two glyphs of one font whose handles share
// their low 16 bits, keep their own entries.
TEST_F(GlyphCacheTest, KeysOnTheWholeUniqAndHandle) {
  ASSERT_TRUE(GlyphCacheInsert(pdev, 0x00010005, 65, 111, 1, 1));
  ASSERT_TRUE(GlyphCacheInsert(pdev, 0x00020005, 65, 222, 1, 1));
  ASSERT_TRUE(GlyphCacheInsert(pdev, 0x00010005, 0x10041, 333, 1, 1));
  WORD h = 0, w = 0;
  EXPECT_EQ(GlyphCacheLookup(pdev, 0x00010005, 65, &h, &w), 111u);
  EXPECT_EQ(GlyphCacheLookup(pdev, 0x00020005, 65, &h, &w), 222u);
  EXPECT_EQ(GlyphCacheLookup(pdev, 0x00010005, 0x10041, &h, &w), 333u);
  EXPECT_EQ(GlyphCacheLookup(pdev, 0x00030005, 65, &h, &w), 0u);
}

}  // namespace
