/*
 * Checks the behaviour that the shader and program base classes supply by themselves, using
 * subclasses that add next to nothing.
 */
#include <rasterine/RSProgram.h>
#include <rasterine/RSShader.h>

#include <gtest/gtest.h>

namespace {

// Overrides nothing, so calls through the base reference reach the default implementations.
class PlainShader : public RSShader {};

class ReadyProgram : public RSProgram {
public:
    void markReady() { setRunnable(true); }
};

} // namespace

TEST(RSShader, defaultsIgnoreEveryParameter)
{
    PlainShader shader;
    RSShader& base = shader;
    int value = 3;
    base.setParameter("opacity", &value);
    EXPECT_EQ(base.getParameter("opacity"), nullptr);
    EXPECT_EQ(base.getParameter(""), nullptr);
    EXPECT_EQ(value, 3);
}

TEST(RSProgram, isRunnableFollowsTheFlag)
{
    ReadyProgram program;
    EXPECT_FALSE(program.isRunnable());
    program.markReady();
    // The const reference also proves that isRunnable can be called on a const program.
    EXPECT_TRUE(static_cast<const RSProgram&>(program).isRunnable());
}
