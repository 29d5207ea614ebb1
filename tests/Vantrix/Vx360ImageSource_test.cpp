// The 360 source's pixel transform, boundary and missing input; the lock of
// the gradient-environment cache.

#include "VxAgentTestSupport.h"

#include <Vantrix/Vx360ImageSource.h>
#include <Vantrix/VxGradientEnvCache.h>

#include <mutex>
#include <thread>

namespace {

using namespace vxagenttest;

TEST(Vx360ImageSource, KeepsOnlyWhereTheOriginGoes)
{
    VxRenderParameters p;
    VxAgent agent(p, true);
    Vx360ImageSource source{KWPtr<VxImageSource>()};
    EXPECT_EQ(source.pixelTransformSupport(p), 3);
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

TEST(VxGradientEnvCache, LockIsAMutex)
{
    std::lock_guard<KWMutex> hold(VxGradientEnvCache::_lock);
    bool taken = true;
    std::thread([&taken] { taken = VxGradientEnvCache::_lock.try_lock(); }).join();
    EXPECT_FALSE(taken); // held here, so another thread cannot take it
}

} // namespace
