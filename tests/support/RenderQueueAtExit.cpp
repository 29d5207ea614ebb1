// Every test program that renders ends its render queue after its last test:
// what the tests left queued is cancelled, what runs finishes, and the
// workers are joined. Otherwise a worker can still be compiling a shader in
// the GL driver while the program exits and the driver's libraries are torn
// down under it, which crashes the program after its tests passed.
//
// Linked into the test programs whose libraries include the render queue
// (cmake/PlexaTarget.cmake); GoogleTest's own main runs the environment.

#include <pictora/RSNBRenderQueue.h>

#include <gtest/gtest.h>

namespace {

class RenderQueueAtExit : public testing::Environment {
public:
    void TearDown() override
    {
        // Makes no queue when no test made one.
        RSNBRenderQueue::shutdown();
    }
};

// GoogleTest owns the environment from here on.
[[maybe_unused]] testing::Environment* const renderQueueAtExit =
    testing::AddGlobalTestEnvironment(new RenderQueueAtExit);

} // namespace
