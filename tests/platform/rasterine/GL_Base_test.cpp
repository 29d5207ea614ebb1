/*
 * Checks the table that tells how many values a GL state query returns, and the guard that
 * compares a caller's count with it. A count of 0 means the parameter is unknown, and the guard
 * then lets the call through. No GL context is used here.
 */
#include <rasterine/GLConstants.h>
#include <rasterine/GL_Base.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

using Rasterine::GL_Base;
namespace GLe = Rasterine::GLenums;

TEST(GL_Base, knowsTheValueCountsOfCommonParameters)
{
    struct Case {
        int parameter;
        int count;
    };
    const Case cases[] = {
        {GLe::kModelviewMatrix, 16},
        {GLe::kProjectionMatrix, 16},
        {GLe::kTransposeModelviewMatrix, 16},
        {GLe::kViewport, 4},
        {GLe::kColorClearValue, 4},
        {GLe::kCurrentColor, 4},
        {GLe::kCurrentNormal, 3},
        {GLe::kDepthRange, 2},
        {GLe::kMaxViewportDims, 2},
        {GLe::kMaxTextureSize, 1},
        {GLe::kTextureBinding2D, 1},
        {GLe::kMaxSamples, 1},
        {0x0000, 0},  // not a parameter
        {0x1234, 0},
        {-1, 0},
    };
    // The parameter is printed in hex on failure, to match how GL constants are usually written.
    for (const Case& c : cases)
        EXPECT_EQ(GL_Base::getNumValues(c.parameter), c.count) << std::hex << c.parameter;
}

TEST(GL_Base, checkNumValuesThrowsTheCallNameOnAMismatch)
{
    EXPECT_NO_THROW(GL_Base::checkNumValues(GLe::kModelviewMatrix, 16, "glGetFloatv"));
    try {
        GL_Base::checkNumValues(GLe::kModelviewMatrix, 4, "glGetFloatv");
        FAIL() << "no exception";
    } catch (const KWIllegalArgumentException& e) {
        // The message is the bare call name, with neither the expected nor the given count.
        EXPECT_EQ(e.message(), KWString("glGetFloatv"));
    }
}

TEST(GL_Base, unknownParameterPassesAnyCount)
{
    for (int count : {0, 1, 4, 16, 1000})
        EXPECT_NO_THROW(GL_Base::checkNumValues(0x1234, count, "glGetIntegerv"));
}
