// The solid scene of 3D text: bevel sizes of the profile cases, which
// glyphs get records, the lights of the group, and how often renderer
// materials are made.

#include "TextLayerFixture.h"

#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXSolidScene.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/Factories/QVLayeredMaterial_Factory.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/CompositorObject/QVFolderElementShadows.h>
#include <Talvex/CompositorObject/QVLightingFolder.h>
#include <Talvex/CompositorObject/QVLightingStyle.h>
#include <Vantrix/VxLightFilter.h>
#include <Vantrix/VxSolidGroup.h>
#include <Letterloom/TXExtrude3DGlyphSequence.h>
#include <paramlink/QVChannelSeed.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelPercent.h>

#include <Vantrix/Vx3DGroupForEquirect.h>
#include <Vantrix/VxAASettings.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxRenderer.h>
#include <Vantrix/VxRendererBase.h>
#include <Vantrix/VxSceneIterator.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <latch>
#include <regex>
#include <string>
#include <thread>

namespace txsolidscene_test {

/// How often `what` begins a line of the dump (after its indent).
int count(const std::string& dump, const std::string& what)
{
    // The match is by prefix: counting "VxLight" also takes a line that begins with a longer name
    // starting with those letters.
    int n = 0;
    std::size_t at = 0;
    while ((at = dump.find(what, at)) != std::string::npos) {
        const std::size_t lineStart = dump.rfind('\n', at);
        const std::size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
        // A match counts when nothing but spaces stands between the start of its line and the
        // match, so "  VxGroup in VxGroup" adds one, not two. On the first line there is no
        // newline to find, and the line then starts at 0.
        if (dump.find_first_not_of(' ', from) == at)
            ++n;
        // The search moves on by the length of `what`, which therefore must not be empty: an empty
        // string would be found at the same place for ever.
        at += what.size();
    }
    return n;
}

// The helpers here turn one layer into something a test can compare. Text dumps serve for counting
// nodes, while tests that need a node's own fields use buildAndLook instead.
class TXTextLayoutSolidSceneTest : public txtest::TextLayerFixture {
protected:
    static std::unique_ptr<TXTextLayout> solidLayer(const char16_t* text)
    {
        std::unique_ptr<TXTextLayout> layer = laidOutLayer(text, "NimbusSans-Bold", 72.0);
        layer->didToggleIs3D(true, false);
        // The layout runs after the switch to 3D, so the text objects the tests read and change
        // belong to a layer that is already solid.
        layer->doLayout(QVRenderState(kCMTimeZero));
        return layer;
    }

    /// The dump of the 3D scene that the layer's solid scene puts into a
    /// fresh builder (the solid renderer's scene below the geode showing it).
    static std::string build(TXTextLayout& layer, bool lighting = true)
    {
        VxGraphBuilder::reserveAutomaticCompositeOrders();
        KWPtr<VxGroup> root(new VxGroup());
        VxAASettings antialiasing;
        VxGraphBuilder builder(root, antialiasing);
        QVRenderParams params;
        params.setTime(kCMTimeZero);
        params.setShowLighting(lighting);
        params.setWorkingColorSpace(KWColorSpaceCache::cgRec709Linear());
        QVRenderGraphState state;
        // The state points at the same builder that is passed beside it. The builder is a local,
        // so neither the state nor anything taken from it may be used after this function returns.
        state.graphBuilder = &builder;
        layer.buildSolidScene(params, &builder, state);
        const std::string all = VxGraphBuilder::dump(*builder.worldRoot());
        // What stands before the renderer's image source is cut off, so the groups around the
        // geode do not enter the counts. The result begins directly with that name, without its
        // indent, and count() still takes it as a line start.
        const std::size_t scene = all.find("VxSolidRendererImageSource");
        // This is an EXPECT because a gtest ASSERT cannot be used in a function that returns a
        // value. On failure the whole dump is printed and the caller gets an empty string, in
        // which each count is 0.
        EXPECT_NE(scene, std::string::npos) << all;
        return scene == std::string::npos ? std::string() : all.substr(scene);
    }
};

/// The solid group under `object` (through the scenes its renderer images
/// show), or null.
const VxSolidGroup* solidGroupIn(const VxSceneObject* object)
{
    if (!object)
        return nullptr;
    // The solid group is tested for before the general group, so the search stops at the outermost
    // one instead of going down into its children.
    if (const auto* solid = dynamic_cast<const VxSolidGroup*>(object))
        return solid;
    // A geode showing a renderer's image is the bridge between the two scenes: the search goes on
    // in the scene which that renderer draws. Its answer is final for this geode, even when it is
    // null.
    if (const auto* geode = dynamic_cast<const VxGeode*>(object))
        if (const auto* renderer = dynamic_cast<const VxRendererBase*>(geode->texture().get()))
            return solidGroupIn(renderer->getScene().get());
    // Children are searched depth first and in order, so with several solid groups in the tree the
    // first one met is returned.
    if (const auto* group = dynamic_cast<const VxGroup*>(object))
        for (const KWPtr<VxSceneObject>& child : group->children())
            if (const VxSolidGroup* found = solidGroupIn(child.get()))
                return found;
    return nullptr;
}

/// Builds the layer's solid scene into a fresh builder with `params` and
/// `state` and hands the solid group and the builder's 3D geode to `look`.
void buildAndLook(TXTextLayout& layer, QVRenderParams params, QVRenderGraphState state,
                  const std::function<void(const VxSolidGroup&, const VxGeode&)>& look)
{
    // `params` and `state` are copies, so the caller's own stay as they were. Time, colour space
    // and builder are set here and replace what the caller put there; the other settings, such as
    // lighting and shadows, come through unchanged.
    VxGraphBuilder::reserveAutomaticCompositeOrders();
    KWPtr<VxGroup> root(new VxGroup());
    VxAASettings antialiasing;
    VxGraphBuilder builder(root, antialiasing);
    params.setTime(kCMTimeZero);
    params.setWorkingColorSpace(KWColorSpaceCache::cgRec709Linear());
    state.graphBuilder = &builder;
    layer.buildSolidScene(params, &builder, state);
    const KWPtr<VxGeode>& geode = builder.get3dGeode();
    // A failed ASSERT leaves just this function. `look` is then not called, but the test that
    // called goes on, with the failure recorded.
    ASSERT_NE(geode, nullptr);
    const VxSolidGroup* group = solidGroupIn(geode.get());
    ASSERT_NE(group, nullptr);
    // Both references live as long as the local builder and root, so `look` must copy what it
    // wants to keep.
    look(*group, *geode);
}

// One row gives the two profile values and the bevel sizes expected from them. Width is the X part
// of a size channel and depth the Y part.
struct BevelCase {
    const char* name;
    int front, back;
    bool frontSequenceOn;
    double frontWidth, frontDepth, backWidth, backDepth;
};

TEST_F(TXTextLayoutSolidSceneTest, BevelSizesFollowTheProfiles)
{
    // The style's sizes: front (3, 2), back (5, 4); a switched-on front
    // sequence channel adds 1 to the width of every glyph.
    const BevelCase cases[] = {
        {"square front: nothing, whatever the size", 0, 3, false, 0, 0, 5, 4},
        {"back 0 follows the front", 2, 0, false, 3, 2, 3, 2},
        {"back 2 is square", 2, 2, false, 3, 2, 0, 0},
        {"own back size", 1, 3, false, 3, 2, 5, 4},
        {"the sequence channel on: the style's size through its nodes", 2, 2, true, 3, 2, 0, 0},
        {"square front with the sequence on: still nothing", 0, 2, true, 0, 0, 0, 0},
    };
    // Each row gets a layer of its own, so neither the enabled channels nor the sizes of one row
    // reach the next.
    for (const BevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TXTextLayout> layer = solidLayer(u"A");
        QV3DExtrusionProperties& p = layer->getStyleList().front()->getExtrusionProperties();
        p.getFrontProfileChannel().setInitialValue(c.front);
        p.getBackProfileChannel().setInitialValue(c.back);
        p.getFrontSizeChannel().getX().setInitialValue(3.0);
        p.getFrontSizeChannel().getY().setInitialValue(2.0);
        p.getBackSizeChannel().getX().setInitialValue(5.0);
        p.getBackSizeChannel().getY().setInitialValue(4.0);
        TXSequenceChannels& channels = layer->getSequenceChannels();
        auto* pair = dynamic_cast<QVChannel2D*>(channels.get3DFolder().getChildWithID(TXSequenceChannels::kFrontEdgeSizeID));
        ASSERT_NE(pair, nullptr);
        // The folder, the pair and its X part are each switched on, and X alone is given a value.
        // The row with profiles 2 and 2 still expects a front of 3 by 2, the style's own size,
        // while the channel holds 1.
        if (c.frontSequenceOn) {
            channels.get3DFolder().enable(true, false);
            pair->enable(true, false);
            pair->getX().enable(true, false);
            pair->getX().setInitialValue(1.0);
        }
        // The value is read before the two calls so that the last check of the loop can show that
        // asking for a size leaves the channel as it was.
        const double storedX = pair->getX().getValueAsDouble(kCMTimeZero);
        // No row expects −1, so an output that getBevelSize left unwritten would fail its
        // comparison, even in the rows that expect 0.
        double fw = -1, fd = -1, bw = -1, bd = -1;
        // The third argument picks the side, 0 for the front and 1 for the back. With front 2 and
        // back 0 both calls give 3 by 2, since the back then takes the front's size; with back 3
        // the second call gives 5 by 4.
        getBevelSize(&fw, &fd, 0, p, 0, channels, kCMTimeZero);
        getBevelSize(&bw, &bd, 1, p, 0, channels, kCMTimeZero);
        EXPECT_DOUBLE_EQ(fw, c.frontWidth);
        EXPECT_DOUBLE_EQ(fd, c.frontDepth);
        EXPECT_DOUBLE_EQ(bw, c.backWidth);
        EXPECT_DOUBLE_EQ(bd, c.backDepth);
        // Nothing is written into the sequence channel.
        EXPECT_DOUBLE_EQ(pair->getX().getValueAsDouble(kCMTimeZero), storedX);
    }
}

TEST_F(TXTextLayoutSolidSceneTest, AGlyphOfOpacityZeroAddsNoRecord)
{
    std::unique_ptr<TXTextLayout> layer = solidLayer(u"AB");
    const std::string both = build(*layer);
    const int groupsWithBoth = count(both, "VxGroup");
    // The field is changed directly on the second text object and no layout runs before the next
    // build, so the two dumps differ by this opacity alone.
    layer->getTextObjects()[1]->opacity = 0.0;
    const std::string one = build(*layer);
    // The glyph's group and the group of its meshes are gone.
    EXPECT_EQ(count(one, "VxGroup"), groupsWithBoth - 2) << one;
    // How many meshes a glyph is made of is not fixed here, so the test asks just for fewer of
    // them.
    EXPECT_LT(count(one, "VxPolyMesh"), count(both, "VxPolyMesh"));
}

TEST_F(TXTextLayoutSolidSceneTest, AGlyphThatDoesNotExtrudeIsNotReportedWhileFontsAreScrolledThrough)
{
    // The watch comes from the colour emoji face: a bitmap glyph without an
    // outline. A report names it once per layer, so the quiet build goes first.
    std::unique_ptr<TXTextLayout> layer = solidLayer(u"A\u231A");
    const std::string message = "cannot build the character U+231A";
    // The flag belongs to the application and not to the layer. It is cleared before anything is
    // checked, so it cannot carry over into the second build or into later tests.
    QVApplication::setUserIsScrollingThroughFonts(true);
    // Each capture of stderr has to be ended by GetCapturedStderr before the next one begins,
    // which is why the two builds are captured in separate pairs.
    testing::internal::CaptureStderr();
    build(*layer);
    const std::string whileScrolling = testing::internal::GetCapturedStderr();
    QVApplication::setUserIsScrollingThroughFonts(false);
    EXPECT_EQ(whileScrolling.find(message), std::string::npos) << whileScrolling;
    testing::internal::CaptureStderr();
    build(*layer);
    const std::string afterwards = testing::internal::GetCapturedStderr();
    EXPECT_NE(afterwards.find(message), std::string::npos) << afterwards;
}

TEST_F(TXTextLayoutSolidSceneTest, WithoutLightingTheGroupHoldsOneWhiteAmbientLight)
{
    std::unique_ptr<TXTextLayout> layer = solidLayer(u"A");
    // A lighting style with several lights is chosen so that the two builds can be told apart:
    // four lights when lit, one when not.
    layer->getStyleList().front()->getExtrusionProperties().getLightingStyleChannel().setInitialValue(2);
    const std::string lit = build(*layer, true);
    const std::string unlit = build(*layer, false);
    EXPECT_EQ(count(lit, "VxLight"), 4) << lit; // lighting style 2 has four lights
    EXPECT_EQ(count(unlit, "VxLight"), 1) << unlit;
    EXPECT_NE(unlit.find("type=0"), std::string::npos) << unlit;
}

TEST_F(TXTextLayoutSolidSceneTest, MaterialsAreMadeOncePerStyleMaterialUnlessSequenced)
{
    // Ten glyphs keep the two ways of making materials far apart: two materials made once give 2
    // lines in the dump, two made for each glyph give 10 × 2 = 20.
    std::unique_ptr<TXTextLayout> layer = solidLayer(u"ABCDEFGHIJ");
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    // A second material beside the style's default one.
    QVMaterialBase* second =
        QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("Second"), QVChannelBase::nextID());
    ASSERT_NE(second, nullptr);
    style->addMaterial(second);
    ASSERT_EQ(style->getNumberOfMaterials(), 2u);
    // The index given with a material is its position in the style, and materialSequenceFolder
    // looks the folder up by the same index further down.
    layer->getSequenceChannels().addMaterialChannels(style->getMaterials()[0], 0);
    layer->getSequenceChannels().addMaterialChannels(second, 1);

    const std::string once = build(*layer);
    EXPECT_EQ(count(once, "VxLayeredMaterial"), 2) << once;

    // With the first material sequenced every glyph makes both anew.
    QVChannelFolder* folder = layer->getSequenceChannels().materialSequenceFolder(0);
    ASSERT_NE(folder, nullptr);
    // Just the first material's folder is switched on. The count of 20 shows that this one switch
    // also makes the second material anew for each glyph.
    folder->enable(true, false);
    ASSERT_TRUE(layer->getSequenceChannels().isMaterialEnabled(0));
    const std::string each = build(*layer);
    EXPECT_EQ(count(each, "VxLayeredMaterial"), 20) << each;
}

/// The equirectangular group under `object` that holds `child`, or null.
const Vx3DGroupForEquirect* equirectHolding(const VxSceneObject* object, const VxSceneObject* child)
{
    // The cast gives null for a null object as well as for anything that is not a group, so no
    // separate null check is needed. Unlike solidGroupIn, this search does not go through a geode
    // into the scene its renderer draws.
    const auto* group = dynamic_cast<const VxGroup*>(object);
    if (!group)
        return nullptr;
    // The group has to hold `child` directly. An equirectangular group with `child` deeper inside
    // is passed over, and the search goes on below it, so the answer is the direct parent.
    if (const auto* equirect = dynamic_cast<const Vx3DGroupForEquirect*>(group))
        for (const KWPtr<VxSceneObject>& c : equirect->children())
            if (c.get() == child)
                return equirect;
    for (const KWPtr<VxSceneObject>& c : group->children())
        if (const Vx3DGroupForEquirect* found = equirectHolding(c.get(), child))
            return found;
    return nullptr;
}

/// Render parameters at time zero, lit, in linear Rec. 709, seen through
/// `camera`.
QVRenderParams litThrough(const KWPtr<VxSimpleCamera>& camera)
{
    QVRenderParams params;
    params.setTime(kCMTimeZero);
    params.setShowLighting(true);
    params.setWorkingColorSpace(KWColorSpaceCache::cgRec709Linear());
    params.setCamera(KWPtr<VxCamera>(camera));
    return params;
}

TEST_F(TXTextLayoutSolidSceneTest, ADropShadowSeenThroughACameraIn360TakesTheScenesFrameSize)
{
    // Two glyphs with one drop shadow, built through a camera inside a 360
    // group of 1000 × 500: the shadow's partition is rendered into an
    // equirectangular image of the frame size of the layer's scene; a layer
    // outside any scene has none to give.
    struct Case {
        const char* what;
        bool inScene;
        int width, height;
    };
    for (const Case& c : {Case{"in a 3840 × 1920 scene", true, 3840, 1920}, Case{"outside a scene", false, 0, 0}}) {
        SCOPED_TRACE(c.what);
        QVDocument document(false);
        QVScene& scene = *document.getScene();
        // The scene gets its size in both rows. The row outside the scene still expects 0 by 0,
        // which shows that the size is taken from the scene the layer belongs to and not from some
        // scene that happens to exist.
        scene.getSettings().width = 3840;
        scene.getSettings().height = 1920;
        std::unique_ptr<TXTextLayout> made = solidLayer(u"AB");
        // The plain pointer serves both rows. In the first the layer is handed over to the scene
        // by release(), and the document, declared earlier, outlives its use here; in the second
        // `made` goes on owning it.
        TXTextLayout* layer = made.get();
        if (c.inScene)
            scene.addNode(made.release(), KWString("Text"), 0, false, nullptr);
        QVChannelFolder& root = *layer->getStyleList().front()->getRootChannel();
        root.getChildWithID(TXTextStyle::kDropShadowFolderID)->enable(true, false);

        VxGraphBuilder::reserveAutomaticCompositeOrders();
        KWPtr<VxGroup> world(new VxGroup());
        VxAASettings antialiasing;
        VxGraphBuilder builder(world, antialiasing);
        KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
        // The size of 1000 by 500 matches neither row's expected size, so a shadow image that took
        // its size from the surrounding group would be noticed.
        KWPtr<Vx3DGroupForEquirect> around(
            new Vx3DGroupForEquirect(KWPtr<const VxCamera>(camera), VxLightSet(), 1000, 500));
        // The group must be current before the solid scene is built, so that the build finds
        // itself inside the 360 group. The matching endInsertingIntoGroup comes before the graph
        // is looked at.
        builder.addGroupAndMakeCurrent(KWPtr<VxGroup>(around));
        QVRenderParams params = litThrough(camera);
        QVRenderGraphState state;
        state.graphBuilder = &builder;
        layer->buildSolidScene(params, &builder, state);
        builder.endInsertingIntoGroup();

        const KWPtr<VxGeode>& geode = builder.get3dGeode();
        ASSERT_TRUE(geode);
        EXPECT_EQ(geode->numFilters(), 1) << "the shadow";
        const Vx3DGroupForEquirect* output = equirectHolding(builder.worldRoot().get(), geode.get());
        ASSERT_NE(output, nullptr);
        // With a shadow the geode does not go straight into the surrounding group: the build makes
        // another equirectangular group for it, and that one carries the scene's frame size.
        EXPECT_NE(output, around.get());
        EXPECT_EQ(output->getRenderer()->getEquirectWidth(), c.width);
        EXPECT_EQ(output->getRenderer()->getEquirectHeight(), c.height);
    }
}

/// Whether `object` holds `child` as one of its own children.
bool holds(const VxSceneObject* object, const VxSceneObject* child)
{
    // Just one level is looked at, and a null object or one that is not a group gives false.
    if (const auto* group = dynamic_cast<const VxGroup*>(object))
        for (const KWPtr<VxSceneObject>& c : group->children())
            if (c.get() == child)
                return true;
    return false;
}

TEST_F(TXTextLayoutSolidSceneTest, PlainTextThroughACameraIn360IsRenderedIntoThe360Group)
{
    // Two glyphs without glow or shadow, built through a camera: inside a
    // 360 group the geode that shows them is a child of that group; in a
    // flat scene it stays where a flat scene puts it, in the partition
    // group, and no equirectangular group appears.
    for (const bool in360 : {true, false}) {
        SCOPED_TRACE(in360 ? "inside a 360 group" : "flat scene");
        std::unique_ptr<TXTextLayout> layer = solidLayer(u"AB");
        VxGraphBuilder::reserveAutomaticCompositeOrders();
        KWPtr<VxGroup> world(new VxGroup());
        VxAASettings antialiasing;
        VxGraphBuilder builder(world, antialiasing);
        KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
        // The group is made in both rows but enters the graph only in the 360 row. In the flat row
        // it must therefore be absent from the dump.
        KWPtr<Vx3DGroupForEquirect> around(
            new Vx3DGroupForEquirect(KWPtr<const VxCamera>(camera), VxLightSet(), 1000, 500));
        if (in360)
            builder.addGroupAndMakeCurrent(KWPtr<VxGroup>(around));
        QVRenderParams params = litThrough(camera);
        QVRenderGraphState state;
        state.graphBuilder = &builder;
        layer->buildSolidScene(params, &builder, state);
        if (in360)
            builder.endInsertingIntoGroup();

        const KWPtr<VxGeode>& geode = builder.get3dGeode();
        ASSERT_TRUE(geode);
        EXPECT_EQ(geode->numFilters(), 0);
        const std::string all = VxGraphBuilder::dump(*builder.worldRoot());
        // Both glyphs share one solid group drawn by one renderer, so neither count grows with the
        // number of glyphs.
        EXPECT_EQ(count(all, "VxSolidRendererImageSource"), 1) << all;
        EXPECT_EQ(count(all, "VxSolidGroup"), 1) << all;
        const Vx3DGroupForEquirect* output = equirectHolding(builder.worldRoot().get(), geode.get());
        if (in360) {
            // Without filters the geode's parent is the very group the test put in, whereas the
            // drop shadow test above expects a different one.
            EXPECT_EQ(output, around.get()) << all;
        } else {
            EXPECT_EQ(output, nullptr) << all;
            EXPECT_TRUE(holds(builder.worldRoot().get(), geode.get())) << all;
            EXPECT_EQ(all.find("Vx3DGroupForEquirect"), std::string::npos) << all;
        }
    }
}

/// What a render thread builds of the layer at a time: the layer's own
/// graph, the way the frame's build asks for it (under the layer's lock).
std::string buildAt(TXTextLayout& layer, const CMTime& time)
{
    // Root, builder, parameters and state are all local to the call, so two threads calling this
    // at once share nothing here but the layer.
    KWPtr<VxGroup> root(new VxGroup());
    VxAASettings antialiasing;
    VxGraphBuilder builder(root, antialiasing);
    QVRenderParams params;
    params.setTime(time);
    params.setWorkingColorSpace(KWColorSpaceCache::cgRec709Linear());
    QVRenderGraphState state;
    state.graphBuilder = &builder;
    layer.makeRenderGraphOfElements(params, builder, state, false);
    // The lighting set-up's lights are new nodes each build: their
    // identifiers are left out.
    return std::regex_replace(VxGraphBuilder::dump(*builder.worldRoot()), std::regex("light=[0-9]+"), "light=#");
}

TEST_F(TXTextLayoutSolidSceneTest, TwoRenderThreadsBuildTheSameLayerAtTwoTimes)
{
    // buildAt does not reserve the composite orders itself, unlike the other build helpers, so it
    // is done once here, before any thread starts.
    VxGraphBuilder::reserveAutomaticCompositeOrders();
    std::unique_ptr<TXTextLayout> layer = solidLayer(u"Solid 3D text");
    // Bevel sizes and depths that differ between the two times.
    QV3DExtrusionProperties& p = layer->getStyleList().front()->getExtrusionProperties();
    const CMTime later = CMTimeMake(1, 1);
    // The bevel width and the depth both go from 1 at time zero to 6 at one second. The casts
    // bring the two channels to the common base type that the list needs.
    for (QVChannel* c : {static_cast<QVChannel*>(&p.getFrontSizeChannel().getX()),
                         static_cast<QVChannel*>(&p.getDepthChannel())}) {
        c->addKeypointAt(kCMTimeZero);
        c->addKeypointAt(later);
        c->setValue(kCMTimeZero, 1.0);
        c->setValue(later, 6.0);
    }
    // These two builds run one after the other on this thread and are the reference for the
    // threaded ones.
    const std::string alone0 = buildAt(*layer, kCMTimeZero);
    const std::string alone1 = buildAt(*layer, later);
    // If the two times gave the same graph, a thread that picked up the other's time would go
    // unnoticed, so the test stops here in that case.
    ASSERT_NE(alone0, alone1);

    std::string built0, built1;
    // Each thread counts the latch down and waits for the other, which lets both builds begin at
    // nearly the same moment instead of one finishing before the other starts.
    std::latch start(2);
    std::thread first([&] {
        start.arrive_and_wait();
        built0 = buildAt(*layer, kCMTimeZero);
    });
    std::thread second([&] {
        start.arrive_and_wait();
        built1 = buildAt(*layer, later);
    });
    // Each string is written by one thread and read after both joins, so the strings need no lock
    // of their own.
    first.join();
    second.join();
    EXPECT_EQ(built0, alone0);
    EXPECT_EQ(built1, alone1);
}

/// The scene's spot light as the solid renderer gets it from the layer's
/// solid scene, for a layer at (−110, 60, 0) turned 30° about y, built in
/// its own space (as when it is drawn into an image for its filters) or not.
VxLight sceneSpotSeenByTheSolids(TXTextLayout& layer, bool ownSpace)
{
    layer.setTranslation(-110.0, 60.0, 0.0, kCMTimeZero);
    layer.setRotation(0.0, M_PI / 6.0, 0.0, kCMTimeZero);
    VxGraphBuilder::reserveAutomaticCompositeOrders();
    KWPtr<VxGroup> root(new VxGroup());
    VxAASettings antialiasing;
    VxGraphBuilder builder(root, antialiasing);
    QVRenderParams params;
    params.setTime(kCMTimeZero);
    params.setShowLighting(true);
    params.setShowShadows(true);
    params.setWorkingColorSpace(KWColorSpaceCache::cgRec709Linear());
    if (ownSpace) {
        // The render state is changed in a local copy and then put back with setState; without
        // that last step the parameters would keep their old origin.
        QVRenderState renderState = params.getRenderState();
        renderState.setLocalOriginNode(&layer);
        params.setState(renderState);
    }
    QVRenderGraphState state;
    state.graphBuilder = &builder;
    VxLight spot;
    spot.type = VxLight::kSpot;
    spot.castsShadows = true;
    spot.position = KWVector3<double>(-200.0, 200.0, 700.0);
    spot.direction = KWVector3<double>(0.0, 0.0, 1.0);
    // The light reaches the build through the graph state's shadow lights and not as a node of the
    // graph, so a spot found below was put there by buildSolidScene.
    state.shadowLights.add(spot);
    layer.buildSolidScene(params, &builder, state);
    VxLight found;
    int spots = 0;
    const KWPtr<VxGeode>& geode = builder.get3dGeode();
    EXPECT_TRUE(geode);
    // Without a geode the image stays null, the cast then gives null as well, and the function
    // returns a default light after recording the failure.
    const KWPtr<VxImageSource> image = geode ? geode->texture() : KWPtr<VxImageSource>();
    const auto* solids = dynamic_cast<const VxRendererBase*>(image.get());
    EXPECT_NE(solids, nullptr);
    if (!solids)
        return VxLight();
    for (VxSceneIterator<VxLight, VxSceneIteratorAlways> it(solids->getScene().get()); it; ++it)
        if (it->type == VxLight::kSpot) {
            // The light is copied out because the scene that holds it goes away with the local
            // builder. Were there several spots, the last would be kept and the count below would
            // fail.
            found = *it;
            ++spots;
        }
    EXPECT_EQ(spots, 1);
    return found;
}

TEST_F(TXTextLayoutSolidSceneTest, SceneLightsStayWhereTheyAreInTheWorldWhenTheLayerIsBuiltInItsOwnSpace)
{
    // In the layer's own space the offset from the layer is (−90, 140, 700), which turned back
    // gives about (−427.94, 140, 561.22). The direction is turned but not moved, so (0, 0, 1)
    // becomes about (−0.5, 0, 0.866). In world space both stay as given.
    struct Case {
        const char* what;
        bool ownSpace;
        KWVector3<double> position, direction;
    } cases[] = {
        // (−200, 200, 700) less the layer's position, turned back by 30°
        // about y: x = −90 cos 30° − 700 sin 30°, z = −90 sin 30° + 700 cos 30°.
        {"in the layer's own space", true, {-90.0 * std::sqrt(0.75) - 350.0, 140.0, -45.0 + 700.0 * std::sqrt(0.75)},
         {-0.5, 0.0, std::sqrt(0.75)}},
        {"in world space", false, {-200.0, 200.0, 700.0}, {0.0, 0.0, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TXTextLayout> layer = solidLayer(u"AB");
        const VxLight spot = sceneSpotSeenByTheSolids(*layer, c.ownSpace);
        EXPECT_TRUE(spot.castsShadows);
        // Positions run to hundreds of units and are allowed a wider error than the directions,
        // whose parts are at most 1.
        EXPECT_NEAR(spot.position.x, c.position.x, 1e-6);
        EXPECT_NEAR(spot.position.y, c.position.y, 1e-6);
        EXPECT_NEAR(spot.position.z, c.position.z, 1e-6);
        EXPECT_NEAR(spot.direction.x, c.direction.x, 1e-9);
        EXPECT_NEAR(spot.direction.y, c.direction.y, 1e-9);
        EXPECT_NEAR(spot.direction.z, c.direction.z, 1e-9);
    }
}

} // namespace txsolidscene_test

namespace txsolidscene_test {

TEST_F(TXTextLayoutSolidSceneTest, TheSolidGroupTakesTheLayersIndexTheGraphsRenderModeAndItsShadowSwitches)
{
    std::unique_ptr<TXTextLayout> layer = solidLayer(u"A");
    auto* shadows = dynamic_cast<QVFolderElementShadows*>(&layer->getElementShadowsFolder());
    ASSERT_NE(shadows, nullptr);
    // The first fields are what a row sets and the last four what the group must hold. Casting and
    // receiving need both their switch and shown shadows, while shadowsOnly follows its switch
    // alone. The graph's value counts just when its flag is set: 7 without the flag gives mode 0.
    const struct {
        const char* what;
        bool graphFlag;
        int graphValue;
        bool showShadows;
        bool cast, receive, only;
        int renderMode;
        bool castShadows, receiveShadows, shadowsOnly;
    } cases[] = {
        {"no flag: mode 0", false, 7, true, false, false, false, 0, false, false, false},
        {"the flag brings its value", true, 7, true, false, false, false, 7, false, false, false},
        {"cast and receive, shadows shown", false, 0, true, true, true, false, 0, true, true, false},
        {"cast and receive, shadows not shown", false, 0, false, true, true, false, 0, false, false, false},
        {"shadows only, shadows not shown", false, 0, false, false, false, true, 0, false, false, true},
        {"receive only, shadows shown", false, 0, true, false, true, true, 0, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One layer serves all rows, so each row writes all three switches, also those that are
        // off. They are set at time zero, the time at which buildAndLook builds.
        shadows->cast().setValue(kCMTimeZero, c.cast ? 1.0 : 0.0);
        shadows->receive().setValue(kCMTimeZero, c.receive ? 1.0 : 0.0);
        shadows->only().setValue(kCMTimeZero, c.only ? 1.0 : 0.0);
        QVRenderParams params;
        params.setShowShadows(c.showShadows);
        QVRenderGraphState state;
        state.graphFlag = c.graphFlag;
        state.graphValue = c.graphValue;
        buildAndLook(*layer, params, state, [&](const VxSolidGroup& group, const VxGeode&) {
            EXPECT_TRUE(group.index().isSet);
            EXPECT_EQ(group.index().value, layer->getInstanceID());
            EXPECT_EQ(group.renderMode, c.renderMode);
            EXPECT_EQ(group.castShadows, c.castShadows);
            EXPECT_EQ(group.receiveShadows, c.receiveShadows);
            EXPECT_EQ(group.shadowsOnly, c.shadowsOnly);
        });
    }
}

TEST_F(TXTextLayoutSolidSceneTest, TheLayersLightingSwitchLightsOrUnlightsTheGroup)
{
    std::unique_ptr<TXTextLayout> layer = solidLayer(u"A");
    auto* lighting = dynamic_cast<QVLightingFolder*>(&layer->getLightingFolder());
    ASSERT_NE(lighting, nullptr);
    // Of the folder's values just 2 switches the lighting off; 0, 1 and 3 leave the group lit. The
    // last row shows that the render parameters can still unlight a layer whose own switch is on.
    const struct {
        int value;
        bool showLighting;
        bool lit;
    } cases[] = {
        {1, true, true}, {2, true, false}, {0, true, true}, {3, true, true}, {1, false, false},
    };
    for (const auto& c : cases) {
        lighting->lighting().setValue(kCMTimeZero, double(c.value));
        // This checks how the layer reads the switch before the group is looked at: 0, 1 and 3 all
        // come out as 1, and 2 stays 2.
        ASSERT_EQ(layer->getObjectLighting(kCMTimeZero), c.value == 2 ? 2 : 1) << c.value;
        QVRenderParams params;
        params.setShowLighting(c.showLighting);
        buildAndLook(*layer, params, QVRenderGraphState(), [&](const VxSolidGroup& group, const VxGeode&) {
            EXPECT_EQ(group.lit, c.lit) << c.value << " " << c.showLighting;
        });
    }
}

TEST_F(TXTextLayoutSolidSceneTest, LitTheGroupTakesTheStylesLightsScaledByItsIntensityWithItsSelfShadows)
{
    std::unique_ptr<TXTextLayout> layer = solidLayer(u"A");
    QV3DExtrusionProperties& p = layer->getStyleList().front()->getExtrusionProperties();
    p.getLightingStyleChannel().setInitialValue(2);
    p.getLightingIntensityChannel().setValue(kCMTimeZero, 0.5);
    p.getSelfShadowsOpacityChannel().setValue(kCMTimeZero, 0.25);
    p.getSelfShadowsSoftnessChannel().setValue(kCMTimeZero, 50.0);
    // The style's set is fetched in the same colour space that buildAndLook gives the build, so
    // the colours can be compared directly.
    const VxLightSet set = QVLightingStyle::getLightSet(2, KWColorSpaceCache::cgRec709Linear());
    ASSERT_EQ(set.lights.size(), 4u);
    const struct {
        const char* what;
        bool selfShadows;
        bool showShadows;
    } cases[] = {
        {"self shadows, shadows shown", true, true},
        {"self shadows, shadows not shown", true, false},
        {"no self shadows", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        p.getSelfShadowsFolder().enable(c.selfShadows, false);
        QVRenderParams params;
        params.setShowLighting(true);
        params.setShowShadows(c.showShadows);
        buildAndLook(*layer, params, QVRenderGraphState(), [&](const VxSolidGroup& group, const VxGeode&) {
            std::vector<const VxLight*> lights;
            for (const KWPtr<VxSceneObject>& child : group.children())
                if (const auto* light = dynamic_cast<const VxLight*>(child.get()))
                    lights.push_back(light);
            // The sizes must agree before the loop, which uses one index for both lists. A failure
            // here leaves just the lambda.
            ASSERT_EQ(lights.size(), set.lights.size());
            for (std::size_t i = 0; i < lights.size(); ++i) {
                const VxLight& source = set.lights[i];
                const VxLight& light = *lights[i];
                SCOPED_TRACE(i);
                EXPECT_EQ(light.type, source.type);
                for (int k = 0; k < 3; ++k)
                    EXPECT_FLOAT_EQ(light.color[k], float(source.color[k] * 0.5));
                // A light keeps its shadows when the folder is on, shadows are shown, the light
                // had them in the style's set, and its type lies from kDirectional to kSpot. The
                // range test relies on the order of the type values.
                const bool keeps = c.selfShadows && c.showShadows && source.type >= VxLight::kDirectional &&
                                   source.type <= VxLight::kSpot && source.castsShadows;
                EXPECT_EQ(light.castsShadows, keeps);
                // The opacity of the self shadows travels as the fourth part of the shadow colour,
                // and it is set even on lights that cast none.
                EXPECT_FLOAT_EQ(light.shadowColor[3], 0.25f);
                // The softness of 50 is a percentage: 0.5 × 20 gives 10.
                EXPECT_DOUBLE_EQ(light.shadowSoftness, 0.5 * 20.0);
                EXPECT_TRUE(light.uniformSoftness);
            }
        });
    }
}

TEST_F(TXTextLayoutSolidSceneTest, HiddenGlyphsLineFeedsAndMissingGlyphsAddNoRecord)
{
    std::unique_ptr<TXTextLayout> layer = solidLayer(u"AB");
    const int groupsWithBoth = count(build(*layer), "VxGroup");
    const struct {
        const char* what;
        std::function<void(TXTextObject&)> change;
    } cases[] = {
        {"hidden", [](TXTextObject& g) { g.visible = false; }},
        {"a line feed", [](TXTextObject& g) { g.uniChar = 10; }},
        {"the missing glyph", [](TXTextObject& g) { g.glyphID = 65535; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TXTextObject& second = *layer->getTextObjects()[1];
        // The second glyph's fields are saved because the same layer serves all three changes.
        const bool visible = second.visible;
        const std::uint16_t character = second.uniChar, glyph = second.glyphID;
        c.change(second);
        const std::string one = build(*layer);
        EXPECT_EQ(count(one, "VxGroup"), groupsWithBoth - 2) << one;
        second.visible = visible;
        second.uniChar = character;
        second.glyphID = glyph;
        // Building again after the restore shows that the glyph comes back, so the next change
        // starts from two glyphs and its difference of 2 is its own.
        EXPECT_EQ(count(build(*layer), "VxGroup"), groupsWithBoth);
    }
}

TEST_F(TXTextLayoutSolidSceneTest, TheGeodeShowingTheSolidsTakesTheLayersIndexAndReflectionFlagsAndNoLightFilterSwitch)
{
    std::unique_ptr<TXTextLayout> layer = solidLayer(u"A");
    QVRenderGraphState state;
    // Both flags are set to false so that finding them true on the geode shows that the graph
    // state's values are not passed on to it.
    state.castsReflection = false;
    state.showsDirectly = false;
    buildAndLook(*layer, QVRenderParams(), state, [&](const VxSolidGroup&, const VxGeode& geode) {
        EXPECT_TRUE(geode.index().isSet);
        EXPECT_EQ(geode.index().value, layer->getInstanceID());
        EXPECT_TRUE(geode.doesReflect) << "set whatever the graph state says";
        EXPECT_TRUE(geode.visibleOutsideReflection);
        EXPECT_FALSE(geode.getLightFilter()->material.receivesShadows);
        EXPECT_FALSE(geode.needsLights());
    });
}

} // namespace txsolidscene_test

namespace txsolidscene_test {

/// The scene objects under `object` that carry a placement jitter, in order.
void jitteredIn(const VxSceneObject* object, std::vector<const VxSceneObject*>& out)
{
    if (!object)
        return;
    // The X jitter alone is the sign of a jittered object. The object is added before its children
    // are visited, so the list follows the order of the glyphs; `out` is added to and not cleared.
    if (object->placementJitterX.isSet)
        out.push_back(object);
    if (const auto* group = dynamic_cast<const VxGroup*>(object))
        for (const KWPtr<VxSceneObject>& child : group->children())
            jitteredIn(child.get(), out);
}

TEST_F(TXTextLayoutSolidSceneTest, EachGlyphIsJitteredByItsOrdinalsHashesOfTheStylesSeedScaledByTheSize)
{
    std::unique_ptr<TXTextLayout> layer = solidLayer(u"AB");
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    // The seed 0 makes the key 0 for both glyphs. Their jitters are still computed from different
    // numbers, since the other two arguments of the hash grow with the ordinal.
    const struct {
        std::uint32_t seed;
    } cases[] = {{7}, {0}, {123456}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        style->getSeedChannel().setValue(kCMTimeZero, double(c.seed));
        ASSERT_EQ(std::uint32_t(style->getSeedChannel().getValueAsInt(kCMTimeZero)), c.seed);
        // 72 points: R = 72 / 48 x 32 = 48.
        const double R = double(style->getSize(kCMTimeZero)) / 48.0 * 32.0;
        ASSERT_DOUBLE_EQ(R, 48.0);
        buildAndLook(*layer, QVRenderParams(), QVRenderGraphState(), [&](const VxSolidGroup& group, const VxGeode&) {
            std::vector<const VxSceneObject*> glyphs;
            jitteredIn(&group, glyphs);
            ASSERT_EQ(glyphs.size(), 2u);
            // Ordinals begin at 1 while the list begins at 0. An ordinal of 0 would make the key
            // and all hash arguments 0, whatever the seed.
            for (std::uint32_t k = 1; k <= 2; ++k) {
                SCOPED_TRACE(k);
                // The product is unsigned 32-bit and wraps on overflow. Seed 7 gives the keys 7
                // and 14.
                const std::uint32_t key = c.seed * k;
                auto h = [&](std::uint32_t a, std::uint32_t b) {
                    // 4294967295 is the largest unsigned 32-bit number, so a 32-bit hash becomes a
                    // fraction from 0 to 1, and R stretches it to 0 to 48.
                    return double(TXExtrude3DGlyphSequence::hash(key, a, b)) / 4294967295.0 * R;
                };
                const VxSceneObject& glyph = *glyphs[k - 1];
                // The six values use the multiples 1 to 12 of the ordinal in pairs. For the second
                // glyph these are (2, 4) and (6, 8) for X, (10, 12) and (14, 16) for Y, and (18,
                // 20) and (22, 24) for Z.
                EXPECT_DOUBLE_EQ(glyph.placementJitterX.value.x, h(k, 2 * k));
                EXPECT_DOUBLE_EQ(glyph.placementJitterX.value.y, h(3 * k, 4 * k));
                EXPECT_DOUBLE_EQ(glyph.placementJitterY.value.x, h(5 * k, 6 * k));
                EXPECT_DOUBLE_EQ(glyph.placementJitterY.value.y, h(7 * k, 8 * k));
                EXPECT_DOUBLE_EQ(glyph.placementJitterZ.value.x, h(9 * k, 10 * k));
                EXPECT_DOUBLE_EQ(glyph.placementJitterZ.value.y, h(11 * k, 12 * k));
                EXPECT_LE(glyph.placementJitterZ.value.y, R);
            }
        });
    }
}

} // namespace txsolidscene_test
