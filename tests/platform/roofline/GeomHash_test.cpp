// The spatial hash: cells touched by a query, order of objects in a cell,
// clamping of what lies outside, zero-size rectangles, only occupied cells.

#include <roofline/GeomHash.h>
#include <roofline/SmallBlockAllocator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace geomhash_test {

using roofline::GeomHash;
using roofline::Rect;
using roofline::Vector;

TEST(GeomHash, FindsObjectsOfTouchedCellsInOrder)
{
    GeomHash<unsigned long> hash(Rect(0, 10, 0, 10), 10);
    hash.addObjectAt(3, Rect(1.5, 1.5, 1.5, 1.5));
    hash.addObjectAt(1, Rect(1.2, 1.2, 1.8, 1.8));
    hash.addObjectAt(2, Rect(1.9, 1.9, 1.1, 1.1));
    hash.addObjectAt(9, Rect(8.5, 8.5, 8.5, 8.5));
    EXPECT_EQ(hash.getObjectsAt(Rect::fromCenter({1.5, 1.5}, 0.1)), (std::vector<unsigned long>{3, 1, 2}));
    EXPECT_EQ(hash.getObjectsAt(Rect::fromCenter({8.5, 8.5}, 0.1)), (std::vector<unsigned long>{9}));
    EXPECT_TRUE(hash.getObjectsAt(Rect(4, 5, 4, 5)).empty());
    // A rectangle across cells lists each object once.
    hash.addObjectAt(7, Rect(0, 10, 0, 10));
    EXPECT_EQ(hash.getObjectsAt(Rect(0, 10, 0, 10)).size(), 5u);
    EXPECT_EQ(hash.occupiedCells(), 100u);
}

TEST(GeomHash, OnlyOccupiedCellsAreKept)
{
    // The glyph clean-up passes the point count plus one: a million cells
    // per axis must cost nothing for the empty ones.
    GeomHash<const Vector*> hash(Rect(0, 1000, 0, 1000), 1000001);
    const Vector a(10, 10), b(990, 990);
    hash.addObjectAt(&a, Rect::fromCenter(a, 0));
    hash.addObjectAt(&b, Rect::fromCenter(b, 0));
    EXPECT_EQ(hash.occupiedCells(), 2u);
    EXPECT_EQ(hash.getObjectsAt(Rect::fromCenter(a, 0.0001)), (std::vector<const Vector*>{&a}));
}

TEST(GeomHash, OutsidePointsGoToTheBorderCells)
{
    // Glyph points can leave the font's box.
    GeomHash<const Vector*> hash(Rect(0, 100, 0, 100), 11);
    const Vector below(-30, 50), above(50, 250), corner(-1, -1);
    for (const Vector* p : {&below, &above, &corner})
        hash.addObjectAt(p, Rect::fromCenter(*p, 0));
    EXPECT_EQ(hash.getObjectsAt(Rect::fromCenter(below, 1)), (std::vector<const Vector*>{&below}));
    EXPECT_EQ(hash.getObjectsAt(Rect::fromCenter(above, 1)), (std::vector<const Vector*>{&above}));
    EXPECT_EQ(hash.getObjectsAt(Rect::fromCenter(corner, 0.5)), (std::vector<const Vector*>{&corner}));
    EXPECT_EQ(hash.getObjectsAt(Rect(-1e9, 1e9, -1e9, 1e9)).size(), 3u);
}

TEST(GeomHash, ZeroSizeRectangleIsOneCell)
{
    GeomHash<unsigned long> hash(Rect(5, 5, 5, 5), 50);
    hash.addObjectAt(1, Rect(5, 5, 5, 5));
    hash.addObjectAt(2, Rect(6, 6, 4, 4));
    EXPECT_EQ(hash.occupiedCells(), 1u);
    EXPECT_EQ(hash.getObjectsAt(Rect(0, 0, 0, 0)), (std::vector<unsigned long>{1, 2}));
}

TEST(GeomHash, CellsInASmallBlockPoolHoldWhatTheHeapOnesHold)
{
    roofline::SmallBlockAllocator<unsigned long> alloc;
    GeomHash<unsigned long, roofline::SmallBlockAllocator<unsigned long>> pooled(Rect(0, 10, 0, 10), 10, alloc);
    GeomHash<unsigned long> plain(Rect(0, 10, 0, 10), 10);
    for (unsigned long i = 0; i < 200; ++i) {
        const Rect where = Rect::fromCenter({(i * 37 % 100) / 10.0, (i * 53 % 100) / 10.0}, 0.05 * (i % 7));
        pooled.addObjectAt(i, where);
        plain.addObjectAt(i, where);
    }
    for (const Rect& q : {Rect(0, 10, 0, 10), Rect(1, 2, 1, 2), Rect(4.5, 6, 0, 3), Rect(9.9, 9.9, 9.9, 9.9)})
        EXPECT_EQ(pooled.getObjectsAt(q), plain.getObjectsAt(q));
    EXPECT_EQ(pooled.occupiedCells(), plain.occupiedCells());
    // Every cell's array came from the pool.
    EXPECT_GT(alloc.pool()->blocksInUse(), pooled.occupiedCells() - 1);
}

TEST(SmallBlockAllocator, SmallRequestsReuseFreedBlocksOfTheirClassAndLargeOnesGoToTheHeap)
{
    roofline::SmallBlockAllocator<double> a;
    roofline::SmallBlockAllocator<char> b(a); // a rebound copy shares the pool
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == roofline::SmallBlockAllocator<double>());
    const struct {
        std::size_t count;
        bool pooled;
    } rows[] = {{1, true}, {2, true}, {31, true}, {32, true}, {33, false}, {1000, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.count);
        const std::size_t before = a.pool()->blocksInUse();
        double* p = a.allocate(r.count);
        for (std::size_t i = 0; i < r.count; ++i)
            p[i] = double(i); // writable over its whole size
        EXPECT_EQ(a.pool()->blocksInUse(), before + (r.pooled ? 1 : 0));
        a.deallocate(p, r.count);
        EXPECT_EQ(a.pool()->blocksInUse(), before);
        if (r.pooled) {
            // The freed block is the next one of its class.
            double* q = a.allocate(r.count);
            EXPECT_EQ(q, p);
            a.deallocate(q, r.count);
        }
    }
    // Blocks of one chunk do not overlap.
    std::vector<char*> blocks;
    for (int i = 0; i < 100; ++i) {
        blocks.push_back(b.allocate(48));
        std::fill(blocks.back(), blocks.back() + 48, char(i));
    }
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(blocks[static_cast<std::size_t>(i)][47], char(i));
    for (char* p : blocks)
        b.deallocate(p, 48);
    EXPECT_EQ(a.pool()->chunkCount(), 1u);
    // Past a chunk's worth a second chunk is taken.
    std::vector<char*> many;
    for (std::size_t i = 0; i < roofline::SmallBlockPool::kChunkBytes / 256 + 1; ++i)
        many.push_back(b.allocate(256));
    EXPECT_EQ(a.pool()->chunkCount(), 2u);
    for (char* p : many)
        b.deallocate(p, 256);
}

TEST(Roofline, VectorAndRect)
{
    EXPECT_DOUBLE_EQ(Vector(3, 4).len(), 5);
    EXPECT_EQ(Vector(3, 4).lensq(), 25);
    EXPECT_EQ(Vector(1, 2) * Vector(3, 4), 11);
    EXPECT_EQ(Vector::det3({0, 0}, {1, 0}, {0, 1}), 1);
    EXPECT_EQ(Vector::det3({0, 0}, {0, 1}, {1, 0}), -1);
    Rect r(0, 2, 0, 4);
    EXPECT_TRUE(r.doesContain({2, 4}));
    EXPECT_FALSE(r.doesContain({2.1, 1}));
    r.enlargeFactor(0.5);
    EXPECT_EQ(r.xmin, -1);
    EXPECT_EQ(r.ymax, 6);
}

} // namespace geomhash_test
