/*
 * Checks the per-thread record of the current GL program and the context that the record was made
 * under. The first test needs no context, because it stores and reads back a pointer; the second
 * makes a real one on a thread of its own. A record can be absent, null or set, and reset brings
 * back absent.
 */
#include <Vantrix/VxGLState.h>

#include <kernwell/KWException.h>

#include <rasterine/Context.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// The record only stores the pointer: any address stands for a program.
Tintwork::Program* fakeProgram()
{
    // Being static, the storage has one address for the whole run, so separate calls compare
    // equal. The pointer must not be dereferenced.
    static int storage;
    return reinterpret_cast<Tintwork::Program*>(&storage);
}

} // namespace

TEST(VxGLStateTest, RecordsTheProgramPerThread)
{
    VxGLState* state = VxGLState::get();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(VxGLState::get(), state) << "one record per thread";
    state->reset();
    Tintwork::Program* program = nullptr;
    EXPECT_FALSE(state->currentProgram(program));

    state->setCurrentProgram(fakeProgram());
    ASSERT_TRUE(state->currentProgram(program));
    EXPECT_EQ(program, fakeProgram());
    state->setCurrentProgram(nullptr);
    EXPECT_TRUE(state->currentProgram(program)) << "a recorded null is still a record";
    EXPECT_EQ(program, nullptr);

    // Starts as true so that the check fails unless the thread really wrote false.
    bool otherThreadHasOne = true;
    std::thread([&] {
        Tintwork::Program* seen = nullptr;
        otherThreadHasOne = VxGLState::get()->currentProgram(seen);
    }).join();
    EXPECT_FALSE(otherThreadHasOne);

    state->reset();
    EXPECT_FALSE(state->currentProgram(program));
}

TEST(VxGLStateTest, CheckCurrentRefusesAChangedContext)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    // A new thread has no record yet, so the get below creates it while no context is current.
    std::thread([] {
        Rasterine::Context::clearCurrent();
        VxGLState* state = VxGLState::get(); // made with no context current
        EXPECT_EQ(state->context(), nullptr);
        EXPECT_NO_THROW(state->checkCurrent());
        Rasterine::ContextPtr context = Rasterine::makeContext();
        ASSERT_TRUE(context->makeCurrent());
        EXPECT_EQ(VxGLState::getCurrentContext(), context.get());
        try {
            state->checkCurrent();
            ADD_FAILURE() << "no exception";
        } catch (const KWException& error) {
            EXPECT_EQ(error.message().toUTF8(), "VxGLState: incorrect current context");
        }
        Rasterine::Context::clearCurrent();
    }).join();
}
