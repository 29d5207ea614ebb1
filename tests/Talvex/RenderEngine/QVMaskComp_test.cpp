// The mask compositor's records (what each shape mask contributes, the
// values from files it refuses to index with) and the domains of its mask
// nodes.

#include "../CompositorObject/ElementTestSupport.h"
#include "RenderSourceTestKit.h"

#include <Talvex/CompositorObject/QVRotoMask.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/NbMaskCompAdd.h>
#include <Talvex/RenderEngine/NbMaskCompFirstPass.h>
#include <Talvex/RenderEngine/NbMaskCompIntersect.h>
#include <Talvex/RenderEngine/NbMaskCompReplace.h>
#include <Talvex/RenderEngine/NbMaskCompSubtract.h>
#include <Talvex/RenderEngine/NbMaskElem.h>
#include <Talvex/RenderEngine/QVMaskComp.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxEmptyImage.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxImagePolygon.h>
#include <Vantrix/VxAgent.h>

#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPercent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Ten seconds from time zero. The shapes get this extent and their channel values are set at
// kCMTimeZero, its first instant.
const KWTimeRange kExtent{kCMTimeZero, CMTimeMake(10, 1)};

class QVMaskCompTest : public elementtest::ElementFixture {
protected:
    /// A Bézier triangle mask, closed or open.
    QVRotoMask* addMask(QVElement& element, std::int32_t blendMode, bool invert, double opacity, bool closed = true)
    {
        auto* mask = make<QVRotoMask>("QVRotoMask_Factory", "M");
        mask->setTimeExtent(kExtent);
        mask->getInterpolationModeChannel().setValue(kCMTimeZero, QVShape::kBezier);
        // Only the first pair names its type, and the braces after it take theirs from it. With
        // the current vertex count as the index, each point lands behind those already there.
        for (const auto& [x, y] : {std::pair{0.0, 0.0}, {40.0, 0.0}, {0.0, 30.0}})
            mask->addVertex(mask->getNumberOfVertices(), x, y);
        // A null second argument puts the mask at the end of the list, so the masks keep the order
        // of the calls. The record test depends on this when it walks its cases and the records
        // side by side.
        element.addMaskBefore(mask, nullptr);
        mask->getShape().getMaskBlendModeChannel()->setValue(kCMTimeZero, blendMode);
        mask->getShape().getInvertMaskChannel()->setValue(kCMTimeZero, invert ? 1 : 0);
        mask->getOpacityChannel().setValue(kCMTimeZero, opacity);
        mask->getClosedChannel().setValue(kCMTimeZero, closed ? 1 : 0);
        return mask;
    }
};

// Ten masks go on one element and six records are expected. The index k moves on only for cases
// that have a record, so it pairs the nth kept mask with the nth record, and the last size check
// catches a record too many.
TEST_F(QVMaskCompTest, RecordsFollowTheShapeMasks)
{
    scene().getSettings().setFrameRate(25, false);
    scene().setTimeRange(kExtent);
    auto* element = new elementtest::BoxElement(KWString("E"), KWRect<double>(0, 0, 100, 50));
    scene().addRootNode(element);
    element->setTimeExtent(kExtent);
    struct Case {
        std::int32_t blendMode;
        bool invert;
        double opacity;
        bool closed;
        // Expected; blend mode −1: no record.
        std::int32_t recordMode;
        float recordOpacity;
        // Whether the image beside the record must be a VxEmptyImage. It is false in every row, so
        // no kept mask may be given that placeholder.
        bool emptyImage;
        const char* what;
    };
    // Modes 0 to 3 are add, subtract, replace and intersect. 4 is recorded as it stands, while 7
    // and −3 lie outside the table and are recorded as 0. For opacity the distance from zero
    // counts: 0.000005, −0.000005 and 0 leave no record, 0.00002 does. The open outline has full
    // opacity, so its missing record comes from the closed switch alone.
    const Case cases[] = {
        {1, true, 1.0, true, 1, 1.0f, false, "subtract, inverted"},
        {3, false, 0.5, true, 3, 0.5f, false, "intersect at half opacity"},
        {2, false, 1.0, false, -1, 0, false, "an open outline is never an active mask"},
        {1, false, 0.000005, true, -1, 0.0f, false, "faded out: left out entirely"},
        {0, false, -0.000005, true, -1, 0.0f, false, "faded out below zero: left out"},
        {0, false, 0.0, true, -1, 0.0f, false, "opacity 0 itself: left out"},
        {0, false, 0.00002, true, 0, 0.00002f, false, "just above the limit: kept"},
        {7, false, 1.0, true, 0, 1.0f, false, "a blend mode beyond the table acts as add"},
        {-3, false, 1.0, true, 0, 1.0f, false, "a negative blend mode acts as add"},
        {4, false, 1.0, true, 4, 1.0f, false, "blend mode 4 is kept (add)"},
    };
    for (const Case& c : cases)
        addMask(*element, c.blendMode, c.invert, c.opacity, c.closed);
    std::vector<QVSceneNode*> masks;
    element->getMasks(masks);
    QVMaskComp compositor;
    compositor.setRenderParams(QVRenderParams());
    compositor.setMasks(masks, false);
    const auto& records = compositor.getMaskRecords();
    const auto& images = compositor.getMaskImages();
    // Records and images are parallel lists, with index k naming the same mask in both. The test
    // has to stop here if the sizes differ, because images[k] is read below without a check of its
    // own.
    ASSERT_EQ(records.size(), images.size());
    std::size_t k = 0;
    for (const Case& c : cases) {
        if (c.recordMode < 0)
            continue;
        // A fatal check, as the lines below index with k: with one record too few the test ends
        // here instead of reading past the end.
        ASSERT_LT(k, records.size()) << c.what;
        EXPECT_EQ(records[k].blendMode, c.recordMode) << c.what;
        EXPECT_EQ(records[k].invert, c.invert) << c.what;
        EXPECT_FLOAT_EQ(records[k].opacity, c.recordOpacity) << c.what;
        // 3 is the alpha channel, as the weights test below shows. A shape mask is expected to
        // contribute its alpha, not its luminance.
        EXPECT_EQ(records[k].colorChannel, 3) << c.what;
        EXPECT_FALSE(records[k].luminance) << c.what;
        EXPECT_EQ(dynamic_cast<VxEmptyImage*>(images[k].get()) != nullptr, c.emptyImage) << c.what;
        ++k;
    }
    // Reached with k at 6, the number of cases that keep a record. A larger list would mean that a
    // mask meant to be left out got in.
    EXPECT_EQ(k, records.size());
    // A geometric shape is closed whatever its switch says.
    QVRotoMask* ellipse = addMask(*element, 2, false, 1.0, false);
    // Between the two checks only the interpolation mode changes. The closed switch stays at 0, so
    // the different answer can come from nothing but the kind of shape.
    EXPECT_FALSE(ellipse->isActiveAtTime(kCMTimeZero, false, true, true)) << "an open triangle mask";
    ellipse->getInterpolationModeChannel().setValue(kCMTimeZero, QVShape::kEllipse);
    EXPECT_TRUE(ellipse->isActiveAtTime(kCMTimeZero, false, true, true)) << "an ellipse mask";
}

TEST(QVMaskCompWeights, EachColourChannelWeighsItsOwnLane)
{
    // The weights reach the mask nodes as their first parameter; all zero
    // would make every mask cover nothing.
    struct Case {
        std::int32_t channel;
        NBVec4f expected;
        const char* what;
    };
    // Channels 0 to 3 each give weight 1 to one lane and 0 to the others. The luminance weights
    // add up to 1 (0.30 + 0.59 + 0.11), so a white pixel counts fully and a pure green one counts
    // 0.59. An index outside 0 to 4 must fall back to alpha, never to all zeros.
    const Case cases[] = {
        {0, {1, 0, 0, 0}, "red"},
        {1, {0, 1, 0, 0}, "green"},
        {2, {0, 0, 1, 0}, "blue"},
        {3, {0, 0, 0, 1}, "alpha"},
        {4, {0.30f, 0.59f, 0.11f, 0}, "luminance"},
        {5, {0, 0, 0, 1}, "beyond the table: alpha"},
        {-1, {0, 0, 0, 1}, "negative: alpha"},
    };
    for (const Case& c : cases) {
        // Through a runtime value, as the compositor's walk passes it.
        volatile std::int32_t channel = c.channel;
        // The volatile read keeps the compiler from working the call out in advance, so the lookup
        // runs on an index known only at run time.
        const NBVec4f w = QVMaskComp::channelWeights(channel);
        // The lanes x, y, z and w stand for red, green, blue and alpha.
        EXPECT_FLOAT_EQ(w.x, c.expected.x) << c.what;
        EXPECT_FLOAT_EQ(w.y, c.expected.y) << c.what;
        EXPECT_FLOAT_EQ(w.z, c.expected.z) << c.what;
        EXPECT_FLOAT_EQ(w.w, c.expected.w) << c.what;
    }
}

// A shape mask faded out (opacity within 1e-5 of zero) takes no part in the
// stack: an element masked by [faded intersect, add square] and by [add
// square, faded subtract] draws exactly as with the add square alone, on the
// processor and with GL. (Kept in the stack, the faded intersect would clear
// the whole element and the faded subtract, as the bottom mask, would let
// all of it through.)
class QVMaskCompFrameTest : public rendersourcetest::RenderSourceFixture {
protected:
    /// A closed axis-aligned square outline of the given side, centred.
    template <class Shape>
    Shape* square(const char* factory, const char* name, double side)
    {
        auto* shape = make<Shape>(factory, name);
        // The outline is centred on the origin, so a side of 40 gives corners at ±20. In the 80 by
        // 60 frame the origin falls on pixel (40, 30), which the pixel positions in the test below
        // are reckoned from.
        const double h = side / 2;
        for (const auto& [x, y] : {std::pair{-h, -h}, {h, -h}, {h, h}, {-h, h}})
            shape->addVertex(shape->getNumberOfVertices(), x, y);
        // Needed for the masks: an open Bézier outline is never active, so without this the add
        // square would drop out of the stack.
        shape->getClosedChannel().setValue(kCMTimeZero, 1);
        shape->getRootChannel()->setTimeExtent(kExtent);
        return shape;
    }
    QVRotoMask* addMask(QVRotoshape& layer, double side, std::int32_t blendMode, double opacity)
    {
        QVRotoMask* mask = square<QVRotoMask>("QVRotoMask_Factory", "M", side);
        // The new mask goes to the end of the list, which is the bottom of the stack. A test that
        // wants it higher has to move it.
        layer.addMaskBefore(mask, nullptr);
        mask->getShape().getMaskBlendModeChannel()->setValue(kCMTimeZero, blendMode);
        mask->getOpacityChannel().setValue(kCMTimeZero, opacity);
        return mask;
    }
    std::shared_ptr<KWBitmap> renderFrame(bool cpu)
    { return renderSceneFrame(cpu, 80, 60); }
};

// Each pass draws a reference with the add square alone, then adds one faded mask at a time and
// compares whole frames with that reference. Every mask is removed and deleted again, so both the
// next case and the next pass start from a known stack.
TEST_F(QVMaskCompFrameTest, AFadedShapeMaskDrawsAsIfItWereNotThere)
{
    scene().setTimeRange(kExtent);
    QVRotoshape* layer = square<QVRotoshape>("QVRotoshape_Factory", "Layer", 40);
    scene().addRootNode(layer);
    for (bool cpu : {true, false}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        // GL is asked for only when its own pass begins, so the processor pass has already run on
        // a machine that has none.
        if (!cpu)
            requireGL();
        QVRotoMask* add = addMask(*layer, 20, 0, 1.0);
        const std::shared_ptr<KWBitmap> reference = renderFrame(cpu);
        ASSERT_TRUE(reference);
        // The add square: the layer's centre shows, its corner (inside the
        // 40 square, outside the 20 one) does not.
        const std::array<int, 4> centre = rendersourcetest::pixelAt(*reference, 40, 30);
        // The offset is 15 on both axes, beyond the mask's half side of 10 and within the layer's
        // 20. Being the same on both axes, it lies between the two outlines whichever way y runs.
        const std::array<int, 4> corner = rendersourcetest::pixelAt(*reference, 40 - 15, 30 - 15);
        // Pixel (2, 2) is 38 and 28 away from the centre, far outside the layer's 20, so it holds
        // the bare background.
        const std::array<int, 4> background = rendersourcetest::pixelAt(*reference, 2, 2);
        // These two checks give the comparison its meaning. If the layer were missing, or the add
        // square had no effect, the reference could match the later frames without proving
        // anything.
        EXPECT_NE(centre, background) << "the masked layer shows at its centre";
        EXPECT_EQ(corner, background) << "the add square hides the layer's corner";

        // The three modes cover the ways in which a faded mask that was kept could change the
        // picture. A replace above the add square, for one, would drop it from the stack and put
        // almost no coverage in its place.
        struct Case {
            std::int32_t blendMode;
            bool onTop;
            const char* what;
        } cases[] = {{3, true, "a faded intersect above the add square"},
                     {1, false, "a faded subtract below the add square"},
                     {2, true, "a faded replace above the add square"}};
        for (const Case& c : cases) {
            // An opacity of 0.000005 is half the limit. The side of 30 lies between the add
            // square's 20 and the layer's 40, so anything this mask did contribute would reach
            // past the add square and show.
            QVRotoMask* faded = addMask(*layer, 30, c.blendMode, 0.000005);
            if (c.onTop) {
                // addMask left the mask below the add square. Taking it out and putting it in
                // before `add` moves it above, since the first mask in the list is the top of the
                // stack.
                layer->removeMask(faded);
                layer->addMaskBefore(faded, add);
            }
            const std::shared_ptr<KWBitmap> got = renderFrame(cpu);
            ASSERT_TRUE(got) << c.what;
            // Fatal, because the loop below reads both frames at the same coordinates and takes
            // its bounds from `got` alone.
            ASSERT_EQ(got->getWidth(), reference->getWidth());
            ASSERT_EQ(got->getHeight(), reference->getHeight());
            // GL draws the shape from its cached texture the second time,
            // which may round an edge pixel one level apart.
            const int tolerance = cpu ? 0 : 1;
            // The largest difference over all pixels and all four channels is gathered first and
            // checked once, so a mismatch gives one message with its size instead of one for every
            // pixel.
            int largest = 0;
            for (int y = 0; y < got->getHeight(); ++y)
                for (int x = 0; x < got->getWidth(); ++x) {
                    const std::array<int, 4> a = rendersourcetest::pixelAt(*got, x, y);
                    const std::array<int, 4> b = rendersourcetest::pixelAt(*reference, x, y);
                    for (int k = 0; k < 4; ++k)
                        largest = std::max(largest, std::abs(a[k] - b[k]));
                }
            EXPECT_LE(largest, tolerance) << c.what;
            // The pictures are written whenever the variable is set, even to an empty value. The
            // mode and the renderer go into the name, as in faded-mask-3-cpu.png, so the six
            // pictures of a full run do not overwrite each other.
            if (std::getenv("PLEXA_KEEP_PICTURES"))
                KWImageIO::writePNG(*got, KWURL(KWString(::testing::TempDir() + "faded-mask-" +
                                                         std::to_string(c.blendMode) + (cpu ? "-cpu.png" : "-gl.png"))));
            // Removing does not delete the mask, so the test has to. The order matters: deleted
            // first, the mask would still be in the layer's list.
            layer->removeMask(faded);
            delete faded;
        }
        // The GL pass adds a square of its own, so this one has to go before the next reference is
        // drawn.
        layer->removeMask(add);
        delete add;
    }
}

// A source node with a fixed domain.
NBRef<NBNode> over(NBRect r)
{
    // A null rectangle stands for an input that covers nothing. It becomes a plain node with
    // neither inputs nor a domain set, not a missing input.
    if (NBRectIsNull(r))
        return NBMakeRef<NBNode>();
    // The colour plays no part, as the tests using this node read only domains and regions. SetDOD
    // gives it the rectangle they then look for in what is built on top.
    NBRef<NBNode> n = NBMakeRef<NBSolidColor>(1.0f, 1.0f, 1.0f, 1.0f);
    n->SetDOD(r);
    return n;
}

// A node's domain must hold every pixel where its result can be non-zero. Too small a domain would
// cut the picture, and too large a one would cost needless work. Each row builds a fresh node, so
// no input or parameter carries over from the row before.
TEST(QVMaskCompNodes, DomainsFollowWhatEachNodeCanMakeNonZero)
{
    // Rectangles are given by their corners. The two overlap only in part, so the four possible
    // answers all differ: a, b, the union (0, 0) to (20, 20) and the common part (5, 5) to (10,
    // 10). A node that returns the wrong one cannot pass by chance.
    const NBRect a = NBRectMake4i(0, 0, 10, 10);
    const NBRect b = NBRectMake4i(5, 5, 20, 20);
    const NBRect none = NBRectNull();
    const NBRect all = NBRectInfinite();
    const NBRect both = NBRectUnion(a, b);
    const NBRect common = NBRectIntersection(a, b);
    struct Case {
        std::function<NBRef<NBNode>()> make;
        // Whether input 1 is connected. The first pass and the replace take only the mask, so for
        // them d1 is never attached.
        bool second;
        // For the mask nodes d0 is the mask's domain and d1 that of the coverage from below. For
        // the element node d0 is the element's and d1 the coverage's.
        NBRect d0, d1;
        float invert, opacity, mode;
        NBRect expected;
        const char* what;
    };
    const auto first = [] { return NBRef<NBNode>(NBMakeRef<NbMaskCompFirstPass>()); };
    const auto add = [] { return NBRef<NBNode>(NBMakeRef<NbMaskCompAdd>()); };
    const auto sub = [] { return NBRef<NBNode>(NBMakeRef<NbMaskCompSubtract>()); };
    const auto rep = [] { return NBRef<NBNode>(NBMakeRef<NbMaskCompReplace>()); };
    const auto inter = [] { return NBRef<NBNode>(NBMakeRef<NbMaskCompIntersect>()); };
    const auto elem = [] { return NBRef<NBNode>(NBMakeRef<NbMaskElem>()); };
    // Inverting turns the zeros outside a mask into ones, so an inverted add can be non-zero
    // everywhere. A subtract can only lower coverage that is there and stays within b. As the
    // first mask it has nothing below it and starts from full coverage, hence everywhere. The mode
    // arrives as a float and is cut towards zero: −0.9 becomes 0 and acts as add, while −2 and 4
    // match no mode and give nothing.
    const Case cases[] = {
        {first, false, a, none, 0, 1, 0, a, "first add: the mask's"},
        {first, false, a, none, 1, 1, 0, all, "first add inverted: everywhere"},
        {first, false, a, none, 0, 0, 0, none, "first add at zero opacity: nothing"},
        {first, false, a, none, 0, 1, 1, all, "first subtract: everywhere"},
        {first, false, a, none, 1, 1, 1, a, "first subtract inverted: the mask's"},
        {first, false, a, none, 0, 1, 3, a, "first intersect: the mask's"},
        {first, false, a, none, 0, 1, 4, none, "mode value beyond 3: nothing"},
        {first, false, a, none, 0, 1, -0.9f, a, "mode value −0.9 truncates to 0"},
        {first, false, a, none, 0, 1, -2, none, "mode value −2: nothing"},
        {add, true, a, b, 0, 1, 0, both, "add: the union"},
        {add, true, a, b, 1, 1, 0, all, "add inverted: everywhere"},
        {add, true, a, b, 0, 0, 0, b, "add at zero opacity: the coverage's"},
        {add, true, none, b, 0, 1, 0, b, "add of an empty mask"},
        {add, true, a, none, 0, 1, 0, a, "add onto empty coverage"},
        {sub, true, a, b, 0, 1, 1, b, "subtract: the coverage's"},
        {sub, true, a, b, 1, 1, 1, both, "subtract inverted: the union"},
        {sub, true, a, none, 1, 1, 1, a, "subtract inverted from nothing"},
        {rep, false, a, none, 0, 1, 2, a, "replace: the mask's"},
        {rep, false, a, none, 1, 1, 2, all, "replace inverted: everywhere"},
        {rep, false, a, none, 0, 0, 2, none, "replace at zero opacity: nothing"},
        {inter, true, a, b, 0, 1, 3, common, "intersect: the common part"},
        {inter, true, a, b, 1, 1, 3, b, "intersect inverted: the coverage's"},
        {inter, true, a, b, 0, 0, 3, none, "intersect at zero opacity: nothing"},
        {elem, true, a, b, 0, 0, 0, common, "element: the common part"},
        {elem, true, a, none, 0, 0, 0, none, "element without coverage: nothing"},
    };
    NBRef<NBCPURenderer> renderer = NBMakeRef<NBCPURenderer>();
    for (const Case& c : cases) {
        NBRef<NBNode> n = c.make();
        // The named references keep both sources alive through the checks, as SetInput is given
        // bare pointers.
        NBRef<NBNode> in0 = over(c.d0), in1 = over(c.d1);
        n->SetInput(0, in0.get());
        if (c.second)
            n->SetInput(1, in1.get());
        // Parameter 1 carries invert, opacity and mode in that order. Parameter 0, the channel
        // weights, is left alone, so the expected domains must not depend on it.
        n->SetParameter(1, c.invert, c.opacity, c.mode, 0);
        const NBRect got = renderer->GetDOD(n.get());
        EXPECT_EQ(got, NBRectCanonical(c.expected))
            << c.what << ": " << got.x0 << " " << got.y0 << " " << got.x1 << " " << got.y1;
        // The nodes work pixel by pixel: to draw region a they need just region a of input 0. An
        // input index that no node has must ask for nothing.
        EXPECT_EQ(n->GetROI(renderer.get(), 0, a), a) << c.what;
        EXPECT_EQ(n->GetROI(renderer.get(), 2, a), NBRectNull()) << c.what;
    }
    NBRef<NBNode> f = first();
    EXPECT_EQ(f->GetROI(renderer.get(), 1, a), NBRectNull()) << "the first pass reads one input";
}

// ---- The crop side of the compositing, on a processor agent ----------------------------------

/// An image of a fixed domain that may hand a crop polygon up to the agent
/// that pulls it, as a cropped layer or mask does.
class CroppedSource : public VxImageSource {
public:
    CroppedSource(NBRect domain, const KWRect<double>& crop) : domain(domain), crop(crop) {}
    int pixelTransformSupport(const VxRenderParameters&) override { return 6; }
    NBRef<NBNode> getNimbrel(VxAgent& agent) override
    {
        // The crop goes up only if there is one and the agent has a parent. Pulled at the top
        // there is nobody to receive it.
        if (!crop.isEmpty() && agent.parent) {
            VxImagePolygon p;
            p.set(crop, VxImagePolygon::kSoftEdge);
            agent.outCrop(p);
        }
        // The node keeps its full domain even when a crop was handed up. The crop is announced,
        // not applied, so whoever pulls this source has to act on it.
        return over(domain);
    }
    NBRect domain;
    KWRect<double> crop;
};

// The negative size makes the rectangle empty, so a CroppedSource given this one hands nothing up.
const KWRect<double> kNoCrop(0, 0, -1, -1);
const NBRect kElementDomain = NBRectMake4i(0, 0, 100, 100);

// One mask for compositorOver: the domain and the crop go into its CroppedSource, the blend mode
// and invert into its record.
struct PulledMask {
    std::int32_t blendMode;
    bool invert;
    NBRect domain;
    KWRect<double> crop;
};

/// The compositor over an element of kElementDomain (handing up
/// `elementCrop`), with `masks` in mask-list order.
KWPtr<QVMaskComp> compositorOver(const KWRect<double>& elementCrop, const std::vector<PulledMask>& masks)
{
    KWPtr<QVMaskComp> compositor(new QVMaskComp());
    compositor->setRenderParams(QVRenderParams());
    compositor->setInput(new CroppedSource(kElementDomain, elementCrop));
    for (const PulledMask& m : masks) {
        // Fields not set here, such as the opacity and the colour channel, keep the defaults of
        // MaskRecord. Adding the image and its record directly avoids setMasks, so these tests
        // need neither a scene nor shapes.
        QVMaskComp::MaskRecord record;
        record.blendMode = m.blendMode;
        record.invert = m.invert;
        compositor->addMaskImage(KWPtr<VxImageSource>(new CroppedSource(m.domain, m.crop)), record);
    }
    return compositor;
}

class QVMaskCompPullTest : public ::testing::Test {
protected:
    /// The compositor pulled through a processor agent, which keeps the
    /// crop handed up to it in `handedUp`.
    NBRef<NBNode> pull(QVMaskComp& compositor)
    {
        VxRenderParameters vx;
        VxAgent agent(vx, true);
        // The sentry has to be a named local. A temporary would end with this statement, before
        // the pull below has taken place.
        VxAgentRendererSentry sentry(agent, cpu.get());
        NBRef<NBNode> node = agent.getNimbrel(&compositor);
        // Overwritten by every pull, so a test has to read it before it pulls again.
        handedUp = agent.getCrop();
        return node;
    }
    NBRect domain(const NBRef<NBNode>& node) { return node ? cpu->GetDOD(node.get()) : NBRectNull(); }

    NBRef<NBCPURenderer> cpu = NBMakeRef<NBCPURenderer>();
    VxImagePolygon handedUp;
};

// Crops are kept as polygons and applied only where they change pixels;
// what is left over is handed up to the agent instead of being drawn.
TEST_F(QVMaskCompPullTest, CropsAreDeferredDroppedOrHandedUpByWhatTheyChange)
{
    const NBRect whole = kElementDomain;
    struct Case {
        const char* what;
        KWRect<double> elementCrop;
        PulledMask mask;
        // Seen from the graph: if the mask's solid colour is directly the input of the first pass,
        // it was left uncropped. Any other node there means a crop was put in between.
        bool maskCroppedAtOnce;
        KWRect<int> handedUp; // (0, 0, -1, -1): nothing handed up
        bool nothingLeft;     // the result covers nothing
    };
    // Outside its crop a plain add mask is zero, and so is the result, so the crop can wait and be
    // handed up for the whole. Inverted or subtracted, that same outside lets the element through,
    // so the crop must be applied to the mask first. Crops are x, y, width, height: 0 to 30 both
    // ways meets x 20 to 60, y 10 to 50 in x 20 to 30, y 10 to 30, which is {20, 10, 10, 20}.
    const Case cases[] = {
        {"one add mask: its crop is handed up, the mask left uncropped", kNoCrop,
         {0, false, whole, {10, 10, 40, 40}}, false, {10, 10, 40, 40}, false},
        {"an inverted add mask: cropped at once, nothing handed up", kNoCrop,
         {0, true, whole, {10, 10, 40, 40}}, true, {0, 0, -1, -1}, false},
        {"a subtract mask: cropped at once", kNoCrop, {1, false, whole, {10, 10, 40, 40}}, true,
         {0, 0, -1, -1}, false},
        {"a crop holding every domain changes nothing and is dropped", kNoCrop,
         {0, false, whole, {-50, -50, 300, 300}}, false, {0, 0, -1, -1}, false},
        {"the element's crop meets the mask's", {0, 0, 30, 30}, {0, false, whole, {20, 10, 40, 40}}, false,
         {20, 10, 10, 20}, false},
        {"the element's crop and the mask's do not meet", {0, 0, 30, 30}, {0, false, whole, {60, 60, 30, 30}},
         false, {0, 0, -1, -1}, true},
        {"a crop outside the element's domain leaves nothing", kNoCrop,
         {0, false, whole, {200, 200, 10, 10}}, false, {0, 0, -1, -1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KWPtr<QVMaskComp> compositor = compositorOver(c.elementCrop, {c.mask});
        const NBRef<NBNode> node = pull(*compositor);
        ASSERT_TRUE(node);
        // An empty crop is turned into the rectangle the table uses for nothing, so both outcomes
        // go through one comparison.
        const KWRect<int> handed = handedUp.isEmpty() ? KWRect<int>(0, 0, -1, -1) : handedUp.getDOD(0.0);
        EXPECT_TRUE(handed == c.handedUp)
            << handed.x << ", " << handed.y << ", " << handed.width << ", " << handed.height;
        // Only the area is checked, as the corners of an empty rectangle do not matter. Such a row
        // ends here because the graph need not have the shape looked for below.
        if (c.nothingLeft) {
            EXPECT_EQ(NBRectArea(NBRectCanonical(domain(node))), 0);
            continue;
        }
        auto* applied = dynamic_cast<NbMaskElem*>(node.get());
        ASSERT_NE(applied, nullptr) << "the element times the mask";
        auto* first = dynamic_cast<NbMaskCompFirstPass*>(applied->GetInput(1));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(dynamic_cast<NBSolidColor*>(first->GetInput(0)) == nullptr, c.maskCroppedAtOnce)
            << "the mask image under a crop of its own";
    }
}

// Masks [add a, replace r, subtract c] in list order: the subtract at the
// bottom would let the whole element through; the replace above it drops
// it, so only what a and r cover is left.
TEST_F(QVMaskCompPullTest, AReplaceMaskInTheMiddleDropsWhatIsBelowIt)
{
    const NBRect a = NBRectMake4i(0, 0, 20, 20);
    const NBRect r = NBRectMake4i(50, 50, 70, 70);
    const NBRect c = NBRectMake4i(10, 10, 90, 90);
    KWPtr<QVMaskComp> compositor =
        compositorOver(kNoCrop, {{0, false, a, kNoCrop}, {2, false, r, kNoCrop}, {1, false, c, kNoCrop}});
    // The graph is walked from the top down. Input 1 of each node is the coverage from below it,
    // so a comes first, then r, and the chain ends there with no node for c.
    const NBRef<NBNode> node = pull(*compositor);
    auto* applied = dynamic_cast<NbMaskElem*>(node.get());
    ASSERT_NE(applied, nullptr);
    auto* add = dynamic_cast<NbMaskCompAdd*>(applied->GetInput(1));
    ASSERT_NE(add, nullptr) << "the first mask is applied last";
    auto* replace = dynamic_cast<NbMaskCompReplace*>(add->GetInput(1));
    ASSERT_NE(replace, nullptr);
    EXPECT_EQ(replace->GetInput(1), nullptr) << "the replace takes nothing from below";
    // The union is the box around both, (0, 0) to (70, 70). It lies inside the element's 100 by
    // 100, so the element cuts nothing off.
    EXPECT_EQ(domain(node), NBRectCanonical(NBRectUnion(a, r)));

    // Without the replace the subtract's inverse covers everything.
    KWPtr<QVMaskComp> plain = compositorOver(kNoCrop, {{0, false, a, kNoCrop}, {1, false, c, kNoCrop}});
    // As the bottom mask, the subtract has an infinite domain, and adding a leaves it infinite.
    // Only the element's own domain then bounds the result.
    EXPECT_EQ(domain(pull(*plain)), NBRectCanonical(kElementDomain));
}

TEST_F(QVMaskCompPullTest, NoMaskImageGivesAnEmptyNodeAndNoElementNone)
{
    KWPtr<QVMaskComp> compositor = compositorOver(kNoCrop, {});
    const NBRef<NBNode> node = pull(*compositor);
    ASSERT_TRUE(node) << "an empty node, not none";
    EXPECT_TRUE(NBRectIsNull(domain(node)));
    // With no inputs, the node cannot be passing the uncropped element through by mistake.
    EXPECT_EQ(node->GetNumInputs(), 0);

    KWPtr<QVMaskComp> bare(new QVMaskComp());
    bare->setRenderParams(QVRenderParams());
    bare->setInput(new CroppedSource(NBRectNull(), kNoCrop));
    // The mask covers the whole element domain and has a default record, so the empty result can
    // come only from the element.
    bare->addMaskImage(KWPtr<VxImageSource>(new CroppedSource(kElementDomain, kNoCrop)), {});
    EXPECT_EQ(domain(pull(*bare)), NBRectNull()) << "an element of no domain stays empty";
}

} // namespace
