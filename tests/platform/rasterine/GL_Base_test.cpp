#include <rasterine/GL_Base.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

using Rasterine::GL_Base;

TEST(GL_Base, knowsTheValueCountsOfCommonParameters)
{
    struct Case {
        int parameter;
        int count;
    };
    const Case cases[] = {
        {0x0BA6, 16}, // modelview matrix
        {0x0BA7, 16}, // projection matrix
        {0x84E3, 16}, // transposed modelview matrix
        {0x0BA2, 4},  // viewport
        {0x0C22, 4},  // colour clear value
        {0x0B00, 4},  // current colour
        {0x0B02, 3},  // current normal
        {0x0B70, 2},  // depth range
        {0x0D3A, 2},  // maximum viewport dimensions
        {0x0D33, 1},  // maximum texture size
        {0x8069, 1},  // 2D texture binding
        {0x8D57, 1},  // maximum samples
        {0x0000, 0},  // not a parameter
        {0x1234, 0},
        {-1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GL_Base::getNumValues(c.parameter), c.count) << std::hex << c.parameter;
}

TEST(GL_Base, checkNumValuesThrowsTheCallNameOnAMismatch)
{
    EXPECT_NO_THROW(GL_Base::checkNumValues(0x0BA6, 16, "glGetFloatv"));
    try {
        GL_Base::checkNumValues(0x0BA6, 4, "glGetFloatv");
        FAIL() << "no exception";
    } catch (const KWIllegalArgumentException& e) {
        EXPECT_EQ(e.message(), KWString("glGetFloatv"));
    }
}

TEST(GL_Base, unknownParameterPassesAnyCount)
{
    for (int count : {0, 1, 4, 16, 1000})
        EXPECT_NO_THROW(GL_Base::checkNumValues(0x1234, count, "glGetIntegerv"));
}
