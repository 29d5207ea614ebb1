// The temporal wrapper: it forwards to the source it wraps, insists on one,
// and rebuilds the node's source for any time asked.

#include <Talvex/RenderEngine/QVVxElementTimeRender.h>

#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxPolygon.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>

#include <nimbrel/nodes/NBCrop.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qvvxelementtimerendertest {

using Matrix = KWMatrix44Tmpl<double>;

/// Answers fixed values and records which operations were called.
class RecordingSource : public VxImageSource {
public:
    // A clone gets a node of its own and an empty call list, so calls made on a clone would not
    // appear in the original's list.
    KWPtr<VxImageSource> clone() const override { return KWPtr<VxImageSource>(new RecordingSource); }
    bool getBoundary(VxAgent&, KWRect<double>* out) override
    {
        calls.push_back("getBoundary");
        *out = KWRect<double>(1, 2, 3, 4);
        return true;
    }
    bool filteredEdges() override
    {
        calls.push_back("filteredEdges");
        return true;
    }
    int pixelTransformSupport(const VxRenderParameters&) override
    {
        calls.push_back("pixelTransformSupport");
        return 4;
    }
    // Writes only element [0][3], while adjustCasterLocalToWorld writes [1][3], so one matrix can
    // be passed through both calls and each edit still be told apart.
    void fixPixelTransform(VxAgent&, Matrix* m, const VxRenderParameters&) override
    {
        calls.push_back("fixPixelTransform");
        (*m)[0][3] = 42;
    }
    // Answers film space whatever was set before; the value handed to setImageSpace has to be read
    // through the base class.
    ImageSpace imageSpace() override
    {
        calls.push_back("imageSpace");
        return kImageSpaceFilm;
    }
    // Records the call and also lets the base store the value, which is how the forwarding test
    // sees that the argument arrived.
    void setImageSpace(ImageSpace space) override
    {
        calls.push_back("setImageSpace");
        VxImageSource::setImageSpace(space);
    }
    NBRef<NBNode> getNimbrel(VxAgent&) override
    {
        calls.push_back("getNimbrel");
        return node;
    }
    using VxImageSource::getNimbrel;
    uint64_t estimateRenderMemory(std::set<KWHash128>&) override
    {
        calls.push_back("estimateRenderMemory");
        return 1234;
    }
    void adjustCasterLocalToWorld(const VxLight&, const VxGeode&, Matrix& m, VxPolygon&, KWRect<double>&) override
    {
        calls.push_back("adjustCasterLocalToWorld");
        m[1][3] = 7;
    }

    // Kept for the life of the source and returned by each getNimbrel call, so a test can compare
    // pointers to show that the wrapper passes the node on unchanged.
    NBRef<NBNode> node{new NBCrop(0, 0, 4, 4)};
    // Names in the order of the calls. The whole list is compared, so a repeated, missing or
    // reordered call fails as well.
    std::vector<std::string> calls;
};

/// An image node that records the requests of its temporal source.
class TimedNode : public QVImageNode {
public:
    KWColorSpaceHandle getWorkingColorSpace() const override { return {}; }
    double getBlendingGamma() const override { return 1.0; }
    // Records what it was asked first and changes the state afterwards, so the vectors hold the
    // values as the wrapper passed them. Entry i of each vector belongs to the same request.
    KWPtr<VxImageSource> makeRenderTemporalSource(const QVRenderParams& params, QVRenderGraphState& state,
                                                  bool flag) override
    {
        times.push_back(params.getTime());
        // Zero means that no hash for an earlier time came along with the new time; a hash left
        // over would describe the wrong moment.
        timeHashCleared.push_back(params.getCachedHashWithTime().isZero());
        flags.push_back(flag);
        builders.push_back(state.graphBuilder);
        // A node may change the state it is given.
        state.graphValue += 1;
        // A new object for each request, so equal pointers in a test would mean that a source was
        // reused instead of rebuilt.
        return KWPtr<VxImageSource>(new RecordingSource);
    }
    std::vector<CMTime> times;
    std::vector<bool> timeHashCleared;
    std::vector<bool> flags;
    std::vector<VxGraphBuilder*> builders;
};

// Each forwarded call has an answer or a side effect of its own to check, and the call list at the
// end proves that the inner source was reached once per operation.
TEST(QVVxElementTimeRender, ForwardsEveryOperationToTheWrappedSource)
{
    KWPtr<RecordingSource> inner(new RecordingSource);
    // The node is null here: forwarding needs the wrapped source alone.
    QVVxElementTimeRender wrapper(nullptr, QVRenderParams(), QVRenderGraphState(), KWPtr<VxImageSource>(inner));
    VxRenderParameters parameters(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709));
    VxAgent agent(parameters, false);
    KWRect<double> rect;
    EXPECT_TRUE(wrapper.getBoundary(agent, &rect));
    EXPECT_EQ(rect, KWRect<double>(1, 2, 3, 4));
    EXPECT_TRUE(wrapper.filteredEdges());
    EXPECT_EQ(wrapper.pixelTransformSupport(parameters), 4);
    Matrix m;
    wrapper.fixPixelTransform(agent, &m, parameters);
    EXPECT_EQ(m[0][3], 42);
    EXPECT_EQ(wrapper.imageSpace(), VxImageSource::kImageSpaceFilm);
    wrapper.setImageSpace(VxImageSource::kImageSpaceDocument);
    // The qualified call skips the override, which would answer film space and add another
    // "imageSpace" to the list compared below.
    EXPECT_EQ(inner->VxImageSource::imageSpace(), VxImageSource::kImageSpaceDocument);
    EXPECT_EQ(wrapper.getNimbrel(agent).get(), inner->node.get());
    std::set<KWHash128> counted;
    EXPECT_EQ(wrapper.estimateRenderMemory(counted), 1234u);
    KWPtr<VxLight> light(new VxLight);
    KWPtr<VxGeode> geode(new VxGeode);
    VxPolygon polygon;
    wrapper.adjustCasterLocalToWorld(*light, *geode, m, polygon, rect);
    EXPECT_EQ(m[1][3], 7);
    // Follows the order of the calls above; a forwarded call added there needs its name at the
    // same place here.
    const std::vector<std::string> expected = {"getBoundary",         "filteredEdges", "pixelTransformSupport",
                                               "fixPixelTransform",   "imageSpace",    "setImageSpace",
                                               "getNimbrel",          "estimateRenderMemory",
                                               "adjustCasterLocalToWorld"};
    EXPECT_EQ(inner->calls, expected);

    std::ostringstream printed;
    wrapper.print(printed, 1);
    // The wrapper's line, then the wrapped source's one level deeper.
    const std::string text = printed.str();
    // A search that may match only at position 0, so this is a test of the prefix. Level 1 indents
    // by two spaces and the wrapped source, at level 2, by four.
    EXPECT_EQ(text.rfind("  QVVxElementTimeRender:\n    ", 0), 0u) << text;
    EXPECT_NE(text.find("RecordingSource\n"), std::string::npos) << text;
    // One line for the wrapper and one for the wrapped source, with nothing after them.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

TEST(QVVxElementTimeRender, WithoutAWrappedSourceOnlyTheCasterAdjustmentIsTolerated)
{
    // Construction accepts an empty source; the exception comes when an operation needs it.
    QVVxElementTimeRender wrapper(nullptr, QVRenderParams(), QVRenderGraphState(), KWPtr<VxImageSource>());
    VxRenderParameters parameters(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709));
    VxAgent agent(parameters, false);
    KWRect<double> rect;
    Matrix m;
    std::set<KWHash128> counted;
    std::ostringstream os;
    // The lambdas capture by reference and run in the loop below, so everything they use is
    // declared before the table. The caster adjustment is left out because it must not throw.
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"getBoundary", [&] { wrapper.getBoundary(agent, &rect); }},
        {"filteredEdges", [&] { wrapper.filteredEdges(); }},
        {"pixelTransformSupport", [&] { wrapper.pixelTransformSupport(parameters); }},
        {"fixPixelTransform", [&] { wrapper.fixPixelTransform(agent, &m, parameters); }},
        {"imageSpace", [&] { wrapper.imageSpace(); }},
        {"setImageSpace", [&] { wrapper.setImageSpace(VxImageSource::kImageSpaceFilm); }},
        {"getNimbrel", [&] { wrapper.getNimbrel(agent); }},
        {"estimateRenderMemory", [&] { wrapper.estimateRenderMemory(counted); }},
        {"print", [&] { wrapper.print(os, 0); }},
    };
    for (const auto& [name, call] : operations)
        EXPECT_THROW(call(), KWNullPointerException) << name;
    KWPtr<VxLight> light(new VxLight);
    KWPtr<VxGeode> geode(new VxGeode);
    VxPolygon polygon;
    EXPECT_NO_THROW(wrapper.adjustCasterLocalToWorld(*light, *geode, m, polygon, rect));
}

TEST(QVVxElementTimeRender, RebuildsTheNodesSourceForAnyTimeWithOrWithoutTheFlag)
{
    TimedNode node;
    VxGraphBuilder* builder = reinterpret_cast<VxGraphBuilder*>(&node); // only compared, never used
    QVRenderGraphState state;
    // Not null on purpose, so that the null read back from the wrapper's state shows that the
    // builder was dropped rather than never set.
    state.graphBuilder = builder;
    state.graphValue = 5;
    QVRenderParams params;
    // The hash is asked for right after the time is set, so one computed for time 1 could be
    // carried along; the node must still see the time hash cleared.
    params.setTime(CMTimeMake(1, 1));
    (void)params.getHash();
    QVVxElementTimeRender wrapper(&node, params, state, KWPtr<VxImageSource>(new RecordingSource));
    EXPECT_EQ(wrapper.getGraphState().graphBuilder, nullptr) << "the build's builder is not kept";

    struct Row {
        CMTime time;
        bool flag;
    };
    // The first two rows share a time to expose any reuse of a source. The last asks for the time
    // the params already have, which must go to the node too and not be answered with the wrapped
    // source.
    const Row rows[] = {{CMTimeMake(3, 1), false}, {CMTimeMake(3, 1), true}, {CMTimeMake(1, 1), true}};
    // Holds all the sources until the end: if the first were released, the second could be
    // allocated at its address and the pointer comparison would say nothing.
    std::vector<KWPtr<VxImageSource>> made;
    for (const Row& row : rows) {
        KWPtr<VxImageSource> source = wrapper.getSourceAtTime(row.time, row.flag, params);
        ASSERT_TRUE(source);
        made.push_back(source);
    }
    // Stops the test here if a request is missing, since the loop indexes all four vectors up to
    // 2.
    ASSERT_EQ(node.times.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(CMTimeCompare(node.times[i], rows[i].time), 0) << i;
        EXPECT_TRUE(node.timeHashCleared[i]) << i;
        EXPECT_FALSE(node.flags[i]) << i << ": the temporal flag is not passed on";
        EXPECT_EQ(node.builders[i], nullptr) << i;
    }
    EXPECT_NE(made[0].get(), made[1].get()) << "the same time asked again builds a new source";
    EXPECT_EQ(CMTimeCompare(params.getTime(), CMTimeMake(1, 1)), 0) << "the caller's params keep their time";
    // The node adds 1 on each request, so three requests on the kept state itself would have left
    // 8 instead of 5.
    EXPECT_EQ(wrapper.getGraphState().graphValue, 5) << "the kept state is not changed by the node";

    // Without a node there is nothing to rebuild from: the result is empty, with no exception and
    // no fallback to the wrapped source.
    QVVxElementTimeRender orphan(nullptr, params, state, KWPtr<VxImageSource>(new RecordingSource));
    EXPECT_FALSE(orphan.getSourceAtTime(CMTimeMake(2, 1), false, params));
}

} // namespace qvvxelementtimerendertest
