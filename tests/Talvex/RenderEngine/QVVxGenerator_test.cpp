// The generator's render source: it forwards to the generator's own render
// operations, whose base answers are the "subclass must implement" throws,
// keeps the renderer's unknown boundary and prints plug-in generators only.

#include "FilterSourceTestKit.h"

#include <Talvex/CompositorObject/QVImageGenerator.h>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>
#include <Talvex/RenderEngine/QVVxGenerator.h>

#include <kernwell/KWException.h>

#include <sstream>

namespace {

using namespace filtertest;
using plexa::test::TestRenderPlugInScope;

/// A generator that answers the source's questions and records them.
class AnsweringGenerator : public QVImageGenerator {
public:
    AnsweringGenerator() : QVImageGenerator(nullptr, KWString("Answering"), 0) {}
    int pixelTransformSupport(const VxRenderParameters& parameters, QVRenderParams& params) override
    {
        // Keeps the address, not a copy, so a test can check that the very same parameters object
        // was passed on. It is valid only as long as the caller's object.
        askedParameters = &parameters;
        askedAt = params.getTime();
        return 4;
    }
    NBRef<NBNode> getNimbrel(VxAgent&, const QVRenderParams& params) override
    {
        pulledColorSpace = params.getWorkingColorSpace();
        pulledGamma = params.getBlendingGamma();
        return node;
    }
    bool filteredEdges() override { return true; }

    const VxRenderParameters* askedParameters = nullptr;
    // Starts at zero, as the gamma below does, so a test that expects 4/25 or 1.8 cannot pass
    // unless the generator was really asked.
    CMTime askedAt = kCMTimeZero;
    KWColorSpaceHandle pulledColorSpace;
    float pulledGamma = 0.0f;
    // Made once per generator, so a test can compare the node by identity and notice a source that
    // returns some other node.
    NBRef<NBNode> node = NBMakeRef<NBSolidColor>(0.0f, 0.5f, 0.0f, 0.5f);
};

TEST(QVVxGenerator, TheGeneratorBaseHasNoRenderOperations)
{
    QVImageGenerator generator(nullptr, KWString("Base"), 0);
    KWPtr<QVVxGenerator> source(new QVVxGenerator(&generator, QVRenderParams()));
    CPUParameters cpu;
    VxAgent agent(cpu.p, false);
    // The line numbers are compared exactly with those the exception carries, so they must change
    // together with the lines reported for the two base operations.
    const struct {
        const char* what;
        int line;
        std::function<void()> call;
    } cases[] = {
        {"pixelTransformSupport", 227, [&] { source->pixelTransformSupport(cpu.p); }},
        {"getNimbrel", 232, [&] { source->getNimbrel(agent); }},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            // Reached only when the call returns. An exception of another type is not caught here
            // and fails the test by itself.
            ADD_FAILURE() << c.what << " did not throw";
        } catch (const KWUnsupportedOperationException& e) {
            EXPECT_EQ(e.message(), KWString("subclass must implement")) << c.what;
            EXPECT_EQ(e.file(), KWString("CompositorObject/QVImageGenerator")) << c.what;
            EXPECT_EQ(e.line(), c.line) << c.what;
        }
    }
}

TEST(QVVxGenerator, ForwardsToTheGenerator)
{
    AnsweringGenerator generator;
    QVRenderParams params;
    // A time of 4/25 s, or 0.16 s, which differs from the recorder's starting value.
    params.setTime(CMTimeMake(4, 25));
    KWPtr<QVVxGenerator> source(new QVVxGenerator(&generator, params));
    CPUParameters cpu;
    EXPECT_EQ(source->pixelTransformSupport(cpu.p), 4);
    EXPECT_EQ(generator.askedParameters, &cpu.p);
    EXPECT_EQ(CMTimeCompare(generator.askedAt, params.getTime()), 0);
    EXPECT_TRUE(source->filteredEdges());
    VxAgent agent(source.get(), cpu.p);
    EXPECT_EQ(source->getNimbrel(agent), generator.node);
    // This test sets neither a working colour space nor a gamma in params. The colour space the
    // generator sees is the one of the renderer's parameters, so the source fills it in before it
    // forwards the pull.
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(generator.pulledColorSpace, cpu.p.getWorkingColorSpace()));
    EXPECT_EQ(generator.pulledGamma, 1.8f);
    std::set<KWHash128> counted;
    EXPECT_EQ(source->estimateRenderMemory(counted), 0u);
}

TEST(QVVxGenerator, BoundaryStaysUnknown)
{
    AnsweringGenerator generator;
    KWPtr<QVVxGenerator> source(new QVVxGenerator(&generator, QVRenderParams()));
    CPUParameters cpu;
    VxAgent agent(source.get(), cpu.p);
    // The opposite of a known boundary: the call answers false and must leave all four values as
    // they were, so a caller has to look at the result before using the rectangle.
    KWRect<double> out(1, 2, 3, 4);
    EXPECT_FALSE(source->getBoundary(agent, &out));
    EXPECT_EQ(out.x, 1.0);
    EXPECT_EQ(out.y, 2.0);
    EXPECT_EQ(out.width, 3.0);
    EXPECT_EQ(out.height, 4.0);
}

TEST(QVVxGenerator, PrintsPlugInGeneratorsOnly)
{
    TestRenderPlugInScope served;
    QVFxGenerator plugInGenerator(nullptr, KWString(TestRenderPlugInScope::kUUID), 0, 0, false);
    AnsweringGenerator plain;
    std::ostringstream a;
    std::ostringstream b;
    // The temporary pointer lives until the end of the full statement, so the source still exists
    // while it prints. An indent of 2 comes out as four spaces.
    KWPtr<QVVxGenerator>(new QVVxGenerator(&plugInGenerator, QVRenderParams()))->print(a, 2);
    KWPtr<QVVxGenerator>(new QVVxGenerator(&plain, QVRenderParams()))->print(b, 2);
    EXPECT_EQ(a.str(), "    image parameter: \n");
    // A generator that is not a plug-in writes nothing at all, not even the indent.
    EXPECT_EQ(b.str(), "");
}

} // namespace
