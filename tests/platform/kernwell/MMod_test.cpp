/*
 * Pins down an integer that lives on a ring of `base` positions: steps and sums wrap in both
 * directions, and bad arguments throw KWIllegalArgumentException with a fixed message. The tests
 * for remove() check that taking out a run of positions shrinks the base and renumbers the current
 * value.
 */
#include <kernwell/KWException.h>
#include <kernwell/MMod.h>

#include <gtest/gtest.h>

#include <string>

TEST(MMod, stepsWrapRoundTheRing)
{
    MMod m(0, 3);
    --m;
    EXPECT_EQ(m.value(), 2);
    ++m;
    EXPECT_EQ(int(m), 0);
    EXPECT_EQ(m - 1, 2);
    EXPECT_EQ(m + 7, 1);
    // The + and - above left m at 0, so this is -4 modulo 3, which is 2.
    m += -4;
    EXPECT_EQ(m.value(), 2);
    EXPECT_EQ(MMod(-7, 5).value(), 3);
    EXPECT_EQ(MMod(12, 5).value(), 2);
}

TEST(MMod, removeKeepsTheCurrentElement)
{
    struct Case {
        const char* name;
        int base, value, index, howmany;
        int newValue;
    } cases[] = {
        {"after the run moves down", 6, 4, 1, 2, 2},
        {"before the run stays", 6, 0, 1, 2, 0},
        {"inside the run lands on its start", 6, 2, 1, 2, 1},
        {"run at the end, current inside, wraps to 0", 6, 5, 4, 2, 0},
        {"wrapping run: current after it", 6, 3, 5, 3, 1},
        {"wrapping run: current inside lands after it", 6, 0, 5, 3, 0},
        {"nothing removed", 4, 3, 0, 0, 3},
        {"index reduced into the ring", 5, 4, 6, 1, 3},
    };
    // In the first wrapping case, removing three from index 5 of 6 takes out 5, 0 and 1; the
    // survivors 2, 3, 4 become 0, 1, 2, so the current 3 turns into 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MMod m(c.value, c.base);
        m.remove(c.index, c.howmany);
        EXPECT_EQ(m.base(), c.base - c.howmany);
        EXPECT_EQ(m.value(), c.newValue);
    }
}

TEST(MMod, errorsCarryTheirMessages)
{
    struct Case {
        int base, index, howmany;
        const char* message;
    } cases[] = {
        {0, 0, 0, "base must be positive"},
        {-3, 0, 0, "base must be positive"},
        {4, 0, -1, "howmany must be positive"},
        {4, 0, 4, "can't remove all values"},
        {4, 2, 9, "can't remove all values"},
    };
    for (const Case& c : cases) {
        // A bad base throws in the constructor, a bad count in remove(), so both stand inside the
        // try.
        try {
            MMod m(0, c.base);
            m.remove(c.index, c.howmany);
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const KWIllegalArgumentException& e) {
            EXPECT_EQ(e.message().toUTF8(), std::string(c.message));
        }
    }
}
