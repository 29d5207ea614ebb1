// The 360 source's pixel transform, boundary and missing input; the lock of
// the gradient-environment cache.

#include "VxAgentTestSupport.h"

#include <Vantrix/Vx360ImageSource.h>
#include <Vantrix/VxGradientEnvCache.h>
#include <Vantrix/VxSimpleCamera.h>

#include <nimbrel/nodes/NBEquirectProject.h>

#include <cmath>
#include <mutex>
#include <thread>

namespace {

using namespace vxagenttest;

TEST(Vx360ImageSource, KeepsOnlyWhereTheOriginGoes)
{
    // The source is built on a null input. The transform, boundary and edge queries below must
    // answer without it, while the memory estimate and the pull need the input and throw.
    VxRenderParameters p;
    VxAgent agent(p, true);
    Vx360ImageSource source{KWPtr<VxImageSource>()};
    EXPECT_EQ(source.pixelTransformSupport(p), 3);
    // The origin maps to (100, 50) under this matrix, and the scale of 2 has no part in that, so
    // the fixed transform is expected to be the bare translation.
    Matrix m = translation(100, 50) * scaling(2, 2);
    source.fixPixelTransform(agent, &m, p);
    EXPECT_EQ(matrixText(m), matrixText(translation(100, 50)));
    KWRect<double> r;
    EXPECT_FALSE(source.getBoundary(agent, &r));
    EXPECT_FALSE(source.filteredEdges());
    std::set<KWHash128> counted;
    EXPECT_THROW(source.estimateRenderMemory(counted), KWNullPointerException);
    EXPECT_THROW(source.getNimbrel(agent), KWNullPointerException);
}

TEST(Vx360ImageSource, HandsTheProjectionTheCamerasViewOrTheDefault)
{
    KWPtr<RecordingSource> input(new RecordingSource());
    input->node = box(0, 0, 8, 4);
    Vx360ImageSource source{KWPtr<VxImageSource>(input.get())};
    const float groups[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};

    // Without a camera: a 90° view, unturned.
    VxRenderParameters p;
    VxAgent agent(p, true);
    agent.setClientROI(KWRect<int>(0, 0, 32, 16));
    NBRef<NBNode> n = source.getNimbrel(agent);
    // Both project and q refer into the node held by n. They must not be read once n is assigned
    // the second pull, which is why project is cast again there.
    auto* project = dynamic_cast<NBEquirectProject*>(n.get());
    ASSERT_NE(project, nullptr);
    const NBEquirectProjectParams& q = project->GetParams();
    EXPECT_EQ(q.angles[0], 90.0f);
    EXPECT_EQ(q.angles[1], 45.0f);
    EXPECT_FALSE(q.flipY);
    EXPECT_EQ(q.width, 32);
    EXPECT_EQ(q.height, 16);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(q.rotation[i], identity[i]) << i;
    for (int g = 0; g < 4; ++g)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(q.groups[g][k], groups[g][k]) << g << ", " << k;
    EXPECT_EQ(n->GetInput(0), input->node.get()) << "the input's own node";
    // One call of getNimbrel pulls the input once.
    EXPECT_EQ(input->pulls, 1);

    // With a camera: its angle of view and the turn of its local-to-world
    // matrix (row by row).
    KWPtr<VxSimpleCamera> camera = KWMakePtr<VxSimpleCamera>();
    camera->setAngleOfView(60.0);
    camera->setRotation(KWQuat<double>(std::cos(0.25), 0.0, 0.0, std::sin(0.25))); // 0.5 about z
    camera->setTranslation(KWVector3<double>(4.0, 5.0, 6.0));
    p.camera = camera.get();
    VxAgent seen(p, true);
    n = source.getNimbrel(seen);
    project = dynamic_cast<NBEquirectProject*>(n.get());
    ASSERT_NE(project, nullptr);
    EXPECT_FLOAT_EQ(project->GetParams().angles[0], 60.0f);
    const Matrix l = camera->localToWorldMatrix();
    // Element (r, c) sits at 3 * r + c. A turn about z has opposite signs at indices 1 and 3, so a
    // transposed copy would fail. The camera's translation lies outside these nine values.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(project->GetParams().rotation[3 * r + c], static_cast<float>(l(r, c))) << r << c;
    // Guards the loop above against comparing one identity with another: half a radian about z
    // gives this element a magnitude of sin 0.5, about 0.479.
    EXPECT_NE(project->GetParams().rotation[1], 0.0f);
}

TEST(VxGradientEnvCache, LockIsAMutex)
{
    std::lock_guard<KWMutex> hold(VxGradientEnvCache::_lock);
    // Starts as true so that the check fails if the thread never stores a result.
    bool taken = true;
    // The attempt runs on a second thread because a recursive lock would let its holder in again.
    // The join comes before taken is read, so the two threads do not race.
    std::thread([&taken] { taken = VxGradientEnvCache::_lock.try_lock(); }).join();
    EXPECT_FALSE(taken); // held here, so another thread cannot take it
}

} // namespace
