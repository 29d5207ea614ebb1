/*
 * Checks the helpers that turn an axis index into a colour and a direction, and the one that
 * narrows a general vector to a fixed one of three elements, refused input included.
 */
#include <Vantrix/VxControl.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <string>

TEST(VxControl, axisColoursAndDirections)
{
    struct Case {
        int index;
        float r, g, b;
        KWVector3<double> direction;
    };
    for (const Case& c : {Case{0, 1, 0.1f, 0.1f, {1, 0, 0}}, Case{1, 0, 1, 0, {0, 1, 0}}, Case{2, 0, 0.5f, 1, {0, 0, 1}}}) {
        const KWManagedColorTemplate<0> k = axisColor(c.index);
        EXPECT_EQ(k.red, c.r);
        EXPECT_EQ(k.green, c.g);
        EXPECT_EQ(k.blue, c.b);
        EXPECT_EQ(k.alpha, 1.0f);
        EXPECT_EQ(axisDirection(c.index), c.direction);
        EXPECT_EQ(axisDirection(c.index + 3), c.direction); // taken modulo 3
    }
    // The colours take no remainder: 3 throws here, though axisDirection(3) is the x direction.
    EXPECT_THROW(axisColor(3), KWIllegalArgumentException);
    EXPECT_THROW(axisColor(-1), KWIllegalArgumentException);
    // A C++ remainder keeps the sign of the dividend: -1 % 3 is -1, which is no axis, while -3 % 3
    // is 0.
    EXPECT_THROW(axisDirection(-1), KWIllegalArgumentException);
    EXPECT_EQ(axisDirection(-3), KWVector3<double>(1, 0, 0)); // a remainder of 0 is no error
    const KWManagedColorTemplate<0> y = axisHighlightColor();
    // Only the sum is checked.
    EXPECT_EQ(y.red + y.green + y.blue + y.alpha, 3.0f);
}

TEST(VxControl, convertTakesThreeElementsOnly)
{
    MGenVector<double> v(3);
    v[0] = 1;
    v[1] = -2;
    v[2] = 3.5;
    EXPECT_EQ(convert(v), KWVector3<double>(1, -2, 3.5));
    for (int n : {0, 2, 4}) {
        try {
            convert(MGenVector<double>(n));
            FAIL() << n;
        } catch (const KWIllegalArgumentException& e) {
            EXPECT_NE(std::string(e.what()).find("from.length() == 3"), std::string::npos) << e.what();
        }
    }
}
