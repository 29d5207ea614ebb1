// The image-graph effect filter's render scale: the matrix it makes of the
// node's scale, the plug-in's capabilities, the agent's pixel space, and
// particle emitters and replicators under high-quality resampling.

#include "FilterSourceTestKit.h"

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/RenderEngine/QVVxNbFilter.h>

#include <kernwell/KWUUID.h>
#include <paramlink/QVFactory.h>

#include <memory>

namespace {

using namespace filtertest;
using plexa::test::TestRenderPlugInScope;

// 2 × scale and a translation of (10, 20): what the agent hands down.
const Matrix kScaledAndMoved = rows({2, 0, 0, 10, 0, 2, 0, 20, 0, 0, 1, 0, 0, 0, 0, 1});

// The defaults are the base case, and each row of the table below overrides only what it tests.
// Designated initialisers must follow the order of declaration, so moving a field can break rows
// that name two of them.
struct NbSetup {
    int level = 3;
    bool largeRenderScale = false;
    bool stableAnimation = false;
    bool sourcePixelSpace = true;
    bool owned = true;
};

/// The matrix the filter makes for a plug-in filter on a node scaled by
/// (−2, 3), at resolution (0.5, 0.5).
Matrix fixedFor(TestRenderPlugInScope& served, const NbSetup& s, const Matrix& m = kScaledAndMoved)
{
    // Replaces the whole map, so no capability set by an earlier case stays on the shared plug-in.
    served.plugIn->properties = {{"PixelTransformSupport", s.level},
                                 {"SupportsLargeRenderScale", s.largeRenderScale ? 1 : 0},
                                 {"SupportsStableAnimation", s.stableAnimation ? 1 : 0}};
    std::unique_ptr<QVTransformNode> node(new QVTransformNode(nullptr, KWString("Node"), 0));
    node->setScale(-2.0, 3.0, 1.0, kCMTimeZero);
    QVFxFilter effect(nullptr, KWString(TestRenderPlugInScope::kUUID), 0, 0, false);
    // Without an owner the filter finds no node to take a scale from, which is the "no node" case.
    if (s.owned)
        effect.setOwner(node.get());
    QVRenderParams params;
    params.setResolution(KWVector2<double>(0.5, 0.5));
    KWPtr<QVVxNbFilter> filter(new QVVxNbFilter(&effect, params, false));
    CPUParameters cpu;
    VxAgent agent(filter.get(), cpu.p);
    agent.useSourcePixelSpace = s.sourcePixelSpace;
    // The filter rewrites the matrix in place, so it gets a copy and the shared constant stays
    // intact for the next case.
    Matrix out = m;
    filter->fixPixelTransform(agent, &out, cpu.p);
    // Unties the effect from the node before either of them is destroyed at the end of the
    // function.
    effect.setOwner(nullptr);
    return out;
}

TEST(QVVxNbFilter, RenderScaleFromTheNodesScale)
{
    TestRenderPlugInScope served;
    const struct {
        const char* what;
        NbSetup setup;
        // The node's scale acts twice. Its size, when large render scale is supported, multiplies
        // the resolution on the diagonal: 2 × 0.5 = 1 and 3 × 0.5 = 1.5. Its signed form
        // multiplies the translation: 10 × -2 = -20 and 20 × 3 = 60. The minus sign never reaches
        // the diagonal, and the incoming factor of 2 is dropped except where the matrix is
        // returned unchanged.
        Matrix expected;
    } cases[] = {
        {"(−2, 3) without large render scale: (1, 1) × resolution, sx −1, sy 1", NbSetup{},
         rows({0.5, 0, 0, -10, 0, 0.5, 0, 20, 0, 0, 1, 0, 0, 0, 0, 1})},
        {"large render scale: (2, 3) × resolution, sx −2, sy 3", NbSetup{.largeRenderScale = true},
         rows({1, 0, 0, -20, 0, 1.5, 0, 60, 0, 0, 1, 0, 0, 0, 0, 1})},
        {"not the source's pixel space: no translation", NbSetup{.sourcePixelSpace = false},
         rows({0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
        {"level 2: no translation", NbSetup{.level = 2},
         rows({0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
        {"level 4 is still made a render scale", NbSetup{.level = 4},
         rows({0.5, 0, 0, -10, 0, 0.5, 0, 20, 0, 0, 1, 0, 0, 0, 0, 1})},
        {"level 5: the renderer's reduction only", NbSetup{.level = 5}, kScaledAndMoved},
        {"stable animation at level 3: the renderer's reduction only", NbSetup{.stableAnimation = true},
         kScaledAndMoved},
        {"stable animation at level 2 still takes the render scale", NbSetup{.level = 2, .stableAnimation = true},
         rows({0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
        {"no node: scale 1", NbSetup{.owned = false}, rows({0.5, 0, 0, 10, 0, 0.5, 0, 20, 0, 0, 1, 0, 0, 0, 0, 1})},
    };
    for (const auto& c : cases)
        expectMatrixNear(fixedFor(served, c.setup), c.expected, c.what);
}

TEST(QVVxNbFilter, EmittersAndReplicatorsUnderHighQualityResamplingRenderAtScaleOne)
{
    TestRenderPlugInScope served;
    // Set once for all cases. Large render scale is on, so an ordinary node gets the diagonal (1,
    // 1.5) and a result of (0.5, 0.5) can only come from the special treatment.
    served.plugIn->properties = {{"PixelTransformSupport", 3}, {"SupportsLargeRenderScale", 1}};
    static QVFactory emitters(KWUUID(0xEB05A238u, 0xB3C511D7u, 0xA70F0003u, 0x9366FB58u), KWUUID(), 0);
    static QVFactory replicators(KWUUID(0x43C1DC5Au, 0x125C11D9u, 0xA1D4000Au, 0x95B0025Au), KWUUID(), 0);
    // Shares its last two words with the replicator's UUID, so a check that looked only at the
    // tail would wrongly take this node for a replicator.
    static QVFactory others(KWUUID(0x12345678u, 0x9ABC11D9u, 0xA1D4000Au, 0x95B0025Au), KWUUID(), 0);
    const struct {
        const char* what;
        QVFactory* factory;
        bool inScene;
        // In the special cases only the diagonal falls back to scale 1, giving 0.5 × 1. The
        // translation still uses the node's (-2, 3), so it stays (-20, 60).
        Matrix expected;
    } cases[] = {
        {"emitter in a scene", &emitters, true, rows({0.5, 0, 0, -20, 0, 0.5, 0, 60, 0, 0, 1, 0, 0, 0, 0, 1})},
        {"replicator in a scene", &replicators, true, rows({0.5, 0, 0, -20, 0, 0.5, 0, 60, 0, 0, 1, 0, 0, 0, 0, 1})},
        {"emitter without a scene", &emitters, false, rows({1, 0, 0, -20, 0, 1.5, 0, 60, 0, 0, 1, 0, 0, 0, 0, 1})},
        {"another kind in a scene", &others, true, rows({1, 0, 0, -20, 0, 1.5, 0, 60, 0, 0, 1, 0, 0, 0, 0, 1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QVScene scene{nullptr};
        auto* node = new QVTransformNode(c.factory, KWString("Particles"), 0);
        // Holds the node only when it is not handed to the scene, so that it is not deleted here
        // while the scene still has it.
        std::unique_ptr<QVTransformNode> loose;
        if (c.inScene)
            scene.addRootNode(node);
        else
            loose.reset(node);
        node->setScale(-2.0, 3.0, 1.0, kCMTimeZero);
        // Declared after the scene and the loose pointer, so it is destroyed before the node it
        // points to.
        QVFxFilter effect(nullptr, KWString(TestRenderPlugInScope::kUUID), 0, 0, false);
        effect.setOwner(node);
        QVRenderParams params;
        params.setResolution(KWVector2<double>(0.5, 0.5));
        KWPtr<QVVxNbFilter> filter(new QVVxNbFilter(&effect, params, false));
        CPUParameters cpu;
        VxAgent agent(filter.get(), cpu.p);
        agent.useSourcePixelSpace = true;
        Matrix out = kScaledAndMoved;
        filter->fixPixelTransform(agent, &out, cpu.p);
        expectMatrixNear(out, c.expected, c.what);
        // Clears the link while the node is still alive, at the end of each pass.
        effect.setOwner(nullptr);
    }
}

} // namespace
