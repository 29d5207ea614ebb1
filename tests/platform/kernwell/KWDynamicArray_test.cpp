/*
 * Exercises insertion, growth and index checks of KWDynamicArray through its count, capacity and
 * stored values. The element type numbers its default constructions, which lets a test count how
 * many slots a growing array builds. The result of insert tells whether the buffer had to grow.
 */
#include <kernwell/KWDynamicArray.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Like the outline triangulator's triangle: every default construction takes
// the next number of a running counter.
struct Triangle {
    // Shared by the tests and never reset, so a test compares differences of this counter and not
    // its absolute value.
    static inline int nextId = 0;
    Triangle() : id(nextId++) {}
    Triangle(int corner0, int corner1, int corner2) : id(-1), corners{corner0, corner1, corner2} {}
    int id;
    int corners[3] = {0, 0, 0};
};

std::string cornersOf(const KWDynamicArray<Triangle>& array)
{
    std::string text;
    for (unsigned i = 0; i < array.count(); ++i)
        text += std::to_string(array.data()[i].corners[0]) + " ";
    return text;
}

} // namespace

TEST(KWDynamicArray, InsertAppendsAtTheCountAndShiftsInTheMiddle)
{
    KWDynamicArray<Triangle> array(20);
    EXPECT_FALSE(array.insert(0, Triangle(1, 0, 0)));
    EXPECT_FALSE(array.insert(1, Triangle(3, 0, 0))); // index == count appends
    EXPECT_FALSE(array.insert(1, Triangle(2, 0, 0)));
    EXPECT_FALSE(array.insert(0, Triangle(0, 0, 0)));
    EXPECT_EQ(cornersOf(array), "0 1 2 3 ");
    EXPECT_EQ(array.capacity(), 20u);

    // The argument refers to slot 3, which the shift overwrites with 2. Read after the shift it
    // would give "0 1 2 2 3 "; the expected 3 shows that the old value is inserted.
    array.insert(2, array[3]); // a value that lives in the array itself
    EXPECT_EQ(cornersOf(array), "0 1 3 2 3 ");
}

TEST(KWDynamicArray, InsertIntoAFullArrayDoublesWithDefaultConstructedSlots)
{
    KWDynamicArray<Triangle> array(20);
    for (int i = 0; i < 20; ++i)
        ASSERT_FALSE(array.insert(static_cast<unsigned>(i), Triangle(i, i, i)));

    // Taken after the filling loop, so the difference covers the growing insert alone. The
    // inserted Triangle(99, 0, 0) uses the other constructor and does not move the counter.
    const int idsBefore = Triangle::nextId;
    EXPECT_TRUE(array.insert(5, Triangle(99, 0, 0)));
    EXPECT_EQ(array.capacity(), 40u);
    EXPECT_EQ(array.count(), 21u);
    EXPECT_EQ(Triangle::nextId - idsBefore, 40); // every slot of the new buffer
    EXPECT_EQ(array[5].corners[0], 99);
    EXPECT_EQ(array[6].corners[0], 5);
    EXPECT_EQ(array[20].corners[0], 19);
    EXPECT_EQ(array.data()[21].corners[0], 0); // spare slots hold default records
}

TEST(KWDynamicArray, IndexBeyondTheCountThrowsBeforeAnyChange)
{
    KWDynamicArray<Triangle> array(1);
    array.insert(0, Triangle(7, 0, 0));
    EXPECT_THROW(array.insert(2, Triangle()), KWBadIndexException);
    EXPECT_THROW((void)array[1], KWBadIndexException);
    EXPECT_EQ(array.count(), 1u);
    EXPECT_EQ(array.capacity(), 1u);
}

TEST(KWDynamicArray, ZeroCapacityStillGrows)
{
    // Doubling a capacity of 0 would stay at 0, so the array starts with one slot: the first
    // insert fits and the second grows it to 2.
    KWDynamicArray<int> array(0);
    EXPECT_EQ(array.capacity(), 1u);
    EXPECT_FALSE(array.insert(0, 5));
    EXPECT_TRUE(array.insert(0, 4));
    EXPECT_EQ(array.capacity(), 2u);
    EXPECT_EQ(array[0], 4);
    EXPECT_EQ(array[1], 5);
}
