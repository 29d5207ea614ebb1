/*
 * Checks that the array containers keep the right elements, in the right memory, through resizing,
 * copying, moving, sorting and failure. The Tracked element tallies constructions, copies and
 * destructions in static counters, so a case puts an array into a starting state, clears the
 * tallies, performs one operation and reads them back. Address comparisons with data() show
 * whether a buffer was kept or handed over. Pointer elements are judged by use counts, and the
 * sorts by orders that depend on how ties are broken.
 */
#include <kernwell/KWArray.h>

#include <kernwell/KWException.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWPtrArray.h>
#include <kernwell/KWSafePtr.h>

#include "KWTestAllocation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {

// An element with constructors that counts what happens to it.
struct Tracked {
    // Elements alive right now. resetCounters leaves this alone, because arrays may still hold
    // elements when a test clears the other tallies.
    static inline int live = 0;
    static inline int constructed = 0;
    static inline int copied = 0;
    // Number of copies that still succeed before one throws: 2 lets two through and fails the
    // third.
    static inline int copiesBeforeFailure = -1; // -1: copies never fail
    static inline std::vector<int> destroyed;

    static void resetCounters()
    {
        constructed = copied = 0;
        copiesBeforeFailure = -1;
        destroyed.clear();
    }

    // The value -1 marks an element that a container made by itself, since fillIndices writes
    // values from 1 upwards.
    Tracked() : value(-1)
    {
        ++live;
        ++constructed;
    }
    // Used for temporaries such as those in fillIndices. It raises live to balance the destructor
    // but leaves constructed alone, so that tally counts default construction and nothing else.
    explicit Tracked(int v) : value(v) { ++live; }
    // Declaring this constructor suppresses the implicit move constructor, so an array that tries
    // to move its elements into a new buffer is counted as copying them.
    Tracked(const Tracked& other) : value(other.value)
    {
        // The first test keeps -1 from being decremented. Starting from 2, the tests see 2, 1 and
        // then 0, which throws and leaves -1, so later copies succeed again. The throw comes
        // before ++live because no destructor runs for an object whose constructor failed.
        if (copiesBeforeFailure >= 0 && copiesBeforeFailure-- == 0)
            throw std::bad_alloc();
        ++live;
        ++copied;
    }
    // Assignment replaces a value without starting or ending an object, so no counter changes.
    Tracked& operator=(const Tracked&) = default;
    ~Tracked()
    {
        --live;
        // Recording the value, not just a count, lets tests check which elements ended and in what
        // order.
        destroyed.push_back(value);
    }

    int value;
};

struct Plane {
    double a, b, c, d;
};

// Element i receives i + 1, so a kept element can be told from a new zero or a default -1. For
// Tracked, each assignment also destroys a temporary, which lands in destroyed; tests therefore
// reset the counters after filling.
template <class T>
void fillIndices(KWArray<T>& array)
{
    for (int i = 0; i < array.count(); ++i)
        array[i] = T(i + 1);
}

class Shared : public KWShared {};

} // namespace

// Each case starts from an int array of (count, capacity) holding 1, 2, ...
TEST(KWArray, ResizeKeepsOrReplacesTheBufferByCapacity)
{
    struct Case {
        int count, capacity;       // start
        int newCount, newCapacity; // arguments
        int expectCapacity;
        bool expectNewBuffer;
    };
    const Case cases[] = {
        {0, 0, 3, 0, 3, true},    // grows to the count
        {5, 10, 0, 0, 0, true},   // frees the buffer
        {5, 10, 0, 10, 10, false},
        {5, 10, 2, 10, 10, false},
        {2, 5, 5, 4, 5, false},   // capacity becomes 5, not 4: no new buffer
        {5, 5, 5, 8, 8, true},
        {5, 10, 7, 6, 7, true},   // shrinking the capacity reallocates too
        {5, 10, 3, 4, 4, true},
        {5, 10, 8, 10, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.count << ", " << c.capacity << ") resize(" << c.newCount
                                          << ", " << c.newCapacity << ")");
        KWArray<int> array;
        // The starting state is itself reached through resize, from an array that holds nothing.
        array.resize(c.count, c.capacity);
        fillIndices(array);
        const int* before = array.data();

        array.resize(c.newCount, c.newCapacity);
        EXPECT_EQ(array.count(), c.newCount);
        EXPECT_EQ(array.capacity(), c.expectCapacity);
        // A kept buffer is recognised by its unchanged address and a freed one by a null pointer.
        // For a replaced buffer the capacity and the contents are what is compared.
        if (c.expectCapacity == 0) {
            EXPECT_EQ(array.data(), nullptr);
        } else if (!c.expectNewBuffer) {
            EXPECT_EQ(array.data(), before);
        }
        // From (2, 5) to a count of 5 the expected contents are 1, 2, 0, 0, 0: the old elements
        // stay and the added ones are zeroed, even though the buffer is the same.
        for (int i = 0; i < array.count(); ++i)
            EXPECT_EQ(array[i], i < c.count ? i + 1 : 0) << "element " << i; // new scalars are zero
    }
}

TEST(KWArray, ClassElementsAreConstructedCopiedAndDestroyedInPlaceOrOnReallocation)
{
    // The counters are static and shared by the tests in this program, so whatever an earlier test
    // left must go first.
    Tracked::resetCounters();
    {
        KWArray<Tracked> array;
        array.resize(3, 0);
        EXPECT_EQ(Tracked::constructed, 3);
        EXPECT_EQ(array.capacity(), 3);
        EXPECT_EQ(array[2].value, -1);

        array.resize(5, 10);
        fillIndices(array);
        // Filling has just put five temporaries into destroyed; without this reset the list below
        // would start with them.
        Tracked::resetCounters();
        array.resize(2, 10); // the last three go, in ascending order, in place
        EXPECT_EQ(Tracked::destroyed, (std::vector<int>{3, 4, 5}));
        EXPECT_EQ(Tracked::copied, 0);
        EXPECT_EQ(Tracked::live, 2);

        // Brings the capacity down to the count, so that the step to 8 has to allocate.
        array.resize(5, 5);
        fillIndices(array);
        Tracked::resetCounters();
        array.resize(5, 8); // all five are copied into the new buffer
        EXPECT_EQ(Tracked::copied, 5);
        EXPECT_EQ(Tracked::destroyed, (std::vector<int>{1, 2, 3, 4, 5}));
        // Five copies were added and five originals ended, which leaves the number alive where it
        // was.
        EXPECT_EQ(Tracked::live, 5);
        EXPECT_EQ(array[4].value, 5);
    }
    EXPECT_EQ(Tracked::live, 0); // the destructor ends the live ones only
}

// Dropping an array ends exactly its live elements, in ascending order,
// whatever state it is in: never given a buffer, emptied with its buffer
// kept, partly filled, moved from and moved into.
TEST(KWArray, DestructionEndsTheLiveElementsInEveryState)
{
    struct Case {
        const char* name;
        int count, capacity; // before the move, when there is one
        bool movedFrom, movedInto;
        std::vector<int> destroyed;
    };
    const Case cases[] = {
        {"never allocated", 0, 0, false, false, {}},
        {"emptied, buffer kept", 0, 4, false, false, {}},
        {"partly filled", 3, 6, false, false, {1, 2, 3}},
        {"full", 2, 2, false, false, {1, 2}},
        {"moved from", 3, 3, true, false, {}},
        {"moved into", 2, 5, false, true, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tracked::resetCounters();
        {
            KWArray<Tracked> array;
            array.resize(c.count, c.capacity);
            fillIndices(array);
            KWArray<Tracked> other;
            // The buffer goes to other, so array has nothing left to destroy while three elements
            // stay alive elsewhere.
            if (c.movedFrom)
                other = std::move(array);
            // A round trip: the elements leave through the move constructor and return through
            // move assignment, so array ends as the target of a move.
            if (c.movedInto) {
                KWArray<Tracked> source(std::move(array));
                array = std::move(source);
            }
            // Elements that must survive the drop: 3 in the "moved from" case, 0 in the rest,
            // where other stays empty.
            const int kept = other.count();
            Tracked::resetCounters();
            {
                // Taking the buffer into an inner scope ends the elements at its closing brace,
                // where they can be recorded while array and other still exist.
                KWArray<Tracked> dropped(std::move(array));
            }
            EXPECT_EQ(Tracked::destroyed, c.destroyed);
            EXPECT_EQ(Tracked::live, kept);
        }
        EXPECT_EQ(Tracked::live, 0);
    }
}

TEST(KWArray, NegativeCountThrowsBeforeAnyChange)
{
    KWArray<int> array(4, 6);
    fillIndices(array);
    const int* before = array.data();
    // Caught by hand instead of with EXPECT_THROW so that the message can be compared as well.
    try {
        array.resize(-1, 10);
        FAIL() << "no exception";
    } catch (const KWIllegalArgumentException& e) {
        EXPECT_STREQ(e.what(), "KWIllegalArgumentException: KWArray::resize");
    }
    // The requested capacity of 10 differs from 6, so a resize that reallocated before checking
    // the count would show up here.
    EXPECT_EQ(array.count(), 4);
    EXPECT_EQ(array.capacity(), 6);
    EXPECT_EQ(array.data(), before);
    EXPECT_EQ(array[3], 4);
}

TEST(KWArray, FailedReallocationKeepsTheOldState)
{
    Tracked::resetCounters();
    KWArray<Tracked> array(4, 4);
    fillIndices(array);
    const Tracked* before = array.data();

    {
        // The guard ends with this block. The second attempt below has to obtain its memory,
        // otherwise it would never reach the copies that are meant to fail.
        kwtest::FailAllocationAfter failure(0);
        EXPECT_THROW(array.resize(6, 100), std::bad_alloc);
    }
    Tracked::copiesBeforeFailure = 2; // the third copy throws
    EXPECT_THROW(array.resize(6, 100), std::bad_alloc);
    Tracked::copiesBeforeFailure = -1;

    // Count, capacity, address and values together show that the old buffer stays in use until the
    // new one is complete.
    EXPECT_EQ(array.count(), 4);
    EXPECT_EQ(array.capacity(), 4);
    EXPECT_EQ(array.data(), before);
    EXPECT_EQ(Tracked::live, 4); // the two copies made were undone
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(array[i].value, i + 1);
}

TEST(KWArray, PointerElementsKeepTheirCountsWhenKeptAndReleaseWhenDropped)
{
    std::vector<KWPtr<Shared>> objects;
    for (int i = 0; i < 5; ++i)
        objects.push_back(KWMakePtr<Shared>());

    KWArray<KWPtr<Shared>> array(5, 5);
    for (int i = 0; i < 5; ++i)
        array[i] = objects[i];
    // One reference is held by the vector and one by the array, so a count of 1 later means that
    // the array has let go.
    for (const auto& object : objects)
        ASSERT_EQ(object.useCount(), 2);

    // The kept objects must come out at 2 again: copying into the new buffer may raise the count
    // for a while, but destroying the old elements takes it back.
    array.resize(3, 8); // new buffer: three kept, two dropped
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(objects[i].useCount(), i < 3 ? 2 : 1) << "object " << i;
    array.resize(1, 8); // in place
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(objects[i].useCount(), i < 1 ? 2 : 1) << "object " << i;
    array.resize(4, 8);
    EXPECT_FALSE(array[3]); // new pointer elements are empty
    EXPECT_EQ(array[0], objects[0]);
}

TEST(KWArray, SafePointerElements)
{
    KWSafe target;
    KWArray<KWSafePtr<KWSafe>> array(2, 2);
    EXPECT_FALSE(array[1]);
    array[0] = KWSafePtr<KWSafe>(&target);
    // Forces a new buffer, so the safe pointer has to keep its target while the element itself
    // changes address.
    array.resize(2, 6);
    EXPECT_EQ(array[0].get(), &target);
    // A count of 1 shows that neither the temporary assigned above nor the element in the old
    // buffer still holds the handle.
    EXPECT_EQ(array[0].handle().useCount(), 1);
    array.resize(0, 0);
    EXPECT_EQ(target.safeHandle(), nullptr);
}

TEST(KWArray, IndexOutOfRangeThrowsBadIndexNamingIndexAndCount)
{
    // Indices 3 and 7 lie inside the buffer of 8 but past the count of 3, so the limit must be the
    // count and not the capacity.
    KWArray<double> array(3, 8);
    for (int index : {3, 7, 100, -1}) {
        try {
            (void)array[index];
            FAIL() << "no exception for " << index;
        } catch (const KWBadIndexException& e) {
            EXPECT_EQ(std::string(e.what()),
                      "KWBadIndexException: index " + std::to_string(index) + " out of range (count 3)");
        }
    }
    // The const access has its own check: 3 is refused, while 2, the last valid index, reads a
    // zero.
    const KWArray<double>& constant = array;
    EXPECT_THROW((void)constant[3], KWBadIndexException);
    EXPECT_EQ(constant[2], 0.0);
}

namespace {

// A scene-arrangement element: a node and a key; equal (or unordered) keys
// fall through to the layer-list comparison of the nodes.
struct LayerNode {
    int layerPosition;
};

int layerListCompare(const LayerNode* a, const LayerNode* b)
{
    return a->layerPosition - b->layerPosition;
}

struct ArrangementElement {
    const LayerNode* node;
    double key;

    // With a NaN key both comparisons are false, so the element falls through to the node order
    // just as an equal key does.
    bool operator<(const ArrangementElement& other) const
    {
        if (key < other.key)
            return true;
        if (key > other.key)
            return false;
        return layerListCompare(node, other.node) < 0;
    }
    bool operator>(const ArrangementElement& other) const
    {
        if (key > other.key)
            return true;
        if (key < other.key)
            return false;
        return layerListCompare(node, other.node) > 0;
    }
};

} // namespace

TEST(KWArray, SortOrdersEqualKeysByTheLayerListComparison)
{
    const LayerNode nodes[] = {{4}, {1}, {3}, {2}};
    KWArray<ArrangementElement> array(5, 5);
    array[0] = {&nodes[0], 2.0};
    array[1] = {&nodes[1], 2.0};
    array[2] = {&nodes[2], 1.0};
    array[3] = {&nodes[3], 2.0};
    array[4] = {&nodes[2], std::numeric_limits<double>::quiet_NaN()};
    const ArrangementElement& a = array[0];
    const ArrangementElement& b = array[1];
    // The result is three-way despite the name: 1 puts the first argument after the second. Here
    // the keys are both 2.0 and the layer positions are 4 and 1.
    EXPECT_EQ(KWArray<ArrangementElement>::less_than(&a, &b), 1);
    EXPECT_EQ(KWArray<ArrangementElement>::less_than(&b, &a), -1);
    EXPECT_EQ(KWArray<ArrangementElement>::less_than(&a, &a), 0);
    EXPECT_EQ(KWArray<ArrangementElement>::less_than(&array[4], &array[2]), 0); // NaN key, same node

    // Drops the NaN element before sorting. It ties with any key and is then placed by layer
    // position, which gives no consistent order together with the real keys.
    array.resize(4, 5);
    array.sort();
    // Position 3 leads because its key is 1.0; the three elements with key 2.0 follow by layer
    // position as 1, 2, 4.
    const int expected[] = {3, 1, 2, 4};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(array[i].node->layerPosition, expected[i]) << "position " << i;
}

TEST(KWArray, SortOfClassElementsAndEmptyArrays)
{
    KWArray<std::string> words(4, 4);
    words[0] = "pear";
    words[1] = "apple";
    words[2] = "fig";
    words[3] = "apple";
    words.sort();
    EXPECT_EQ(words[0], "apple");
    EXPECT_EQ(words[1], "apple");
    EXPECT_EQ(words[2], "fig");
    EXPECT_EQ(words[3], "pear");

    // Sorting must also cope with an array that has no elements at all.
    KWArray<int> empty;
    empty.sort();
    EXPECT_EQ(empty.count(), 0);
}

TEST(KWArray, GnomeSortKeepsEqualElementsInInsertionOrder)
{
    struct Filter {
        int priority;
        char name;
    };
    KWArray<Filter> filters(6, 6);
    const Filter input[] = {{2, 'a'}, {1, 'b'}, {2, 'c'}, {0, 'd'}, {1, 'e'}, {2, 'f'}};
    for (int i = 0; i < 6; ++i)
        filters[i] = input[i];
    // Returning 0 for equal priorities tells the sort to leave such a pair as it is.
    filters.gnomeSort([](const Filter& x, const Filter& y) { return x.priority < y.priority ? -1 : x.priority > y.priority ? 1 : 0; });
    std::string order;
    for (const Filter& f : filters)
        order += f.name;
    // Priority 0 gives d, priority 1 gives b then e, and priority 2 gives a, c, f, each group in
    // input order.
    EXPECT_EQ(order, "dbeacf");
}

TEST(KWArray, CopiesAreDeepAndMovesTakeTheBuffer)
{
    KWArray<Plane> planes(2, 6);
    planes[1] = {1, 2, 3, 4};
    EXPECT_EQ(planes[0].d, 0.0); // scalar records start as zero bytes

    KWArray<Plane> copy(planes);
    // A copy takes over the spare capacity too, not just the two elements in use.
    EXPECT_EQ(copy.capacity(), 6);
    EXPECT_NE(copy.data(), planes.data());
    copy[1].d = 9;
    EXPECT_EQ(planes[1].d, 4.0);

    // Saved before the move, because planes no longer knows the address afterwards.
    const Plane* buffer = planes.data();
    KWArray<Plane> moved(std::move(planes));
    EXPECT_EQ(moved.data(), buffer);
    EXPECT_EQ(planes.count(), 0);
    EXPECT_EQ(planes.data(), nullptr);

    // Copy assignment must replace the 9 written above with the 4 of the source.
    copy = moved;
    EXPECT_EQ(copy[1].d, 4.0);
    copy = std::move(moved);
    EXPECT_EQ(copy.data(), buffer);
}

TEST(KWPtrArray, AppendAndClearNeverDeleteTheObjects)
{
    // These objects live on the stack, so deleting one through the array would be an error.
    int objects[10] = {};
    KWPtrArray<int> array;
    for (int& object : objects)
        array.append(&object);
    EXPECT_EQ(array.count(), 10);
    // Growth may leave spare room, so the capacity is bounded from below instead of fixed.
    EXPECT_GE(array.capacity(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(array[i], &objects[i]);
    // Clearing empties the array but keeps its buffer for reuse.
    const int capacity = array.capacity();
    array.clear();
    EXPECT_EQ(array.count(), 0);
    EXPECT_EQ(array.capacity(), capacity);
}
