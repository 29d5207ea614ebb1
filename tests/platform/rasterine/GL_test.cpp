/*
 * Swaps one entry of the GL call table for a recording function, so that calls can be observed
 * without a context.
 */
#include <rasterine/GL.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

namespace {

// The recording lambda captures nothing, so its results go into these variables, which the test
// resets first.
int gUniformCalls = 0;
int gLastLocation = -1;

} // namespace

TEST(GLDispatchTest, AnOverrideRecordsTheCallsOfItsThread)
{
    gUniformCalls = 0;
    gLastLocation = -1;
    Rasterine::Context::clearCurrent();
    EXPECT_THROW(Rasterine::GL(), KWException) << "no context and no override";

    // Starting from the default table leaves the other entries as they were.
    Rasterine::GL::Dispatch recording = Rasterine::GL::defaultDispatch();
    recording.uniform1f = [](int location, float) {
        ++gUniformCalls;
        gLastLocation = location;
    };
    {
        Rasterine::GL::DispatchOverride override(recording);
        Rasterine::GL gl;
        EXPECT_EQ(gl.context(), nullptr);
        gl.uniform1f(3, 1.0f);
        gl.uniform1f(4, 2.0f);
    }
    EXPECT_EQ(gUniformCalls, 2);
    EXPECT_EQ(gLastLocation, 4);
    EXPECT_THROW(Rasterine::GL(), KWException) << "the override ends with its scope";
}
