// The image-mask render: what it renders at construction and how stretch
// places the source over the masked image.

#include "../CompositorObject/ElementTestSupport.h"
#include "../CompositorObject/QVSceneNodeTestKit.h"
#include "../RenderEngine/FilterSourceTestKit.h"

#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVMaskComp.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVVxFilter.h>
#include <Talvex/Shapes/NbWrapMirror.h>
#include <Talvex/Shapes/NbWrapRepeat.h>
#include <Talvex/Shapes/QVImageMaskRender.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxImageTransform.h>
#include <Vantrix/VxRendererBase.h>
#include <Vantrix/VxSimpleCamera.h>
#include <Vantrix/VxRenderParameters.h>

#include <footloom/FLTestClip.h>
#include <kernwell/KWException.h>
#include <nimbrel/core/NBNode.h>
#include <paramlink/QVFactory.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using elementtest::BoxElement;

namespace {

qvnodetest::TestFactory& renderElementFactory()
{
    static qvnodetest::TestFactory factory(KWUUID{0x05B553B9u, 0x0CA311D7u, 0xB6B70003u, 0x93670732u});
    return factory;
}

// The masked image: a fixed boundary, or none.
class Bounded : public VxImageSource {
public:
    KWPtr<VxImageSource> clone() const override { return KWPtr<VxImageSource>(new Bounded(*this)); }
    bool getBoundary(VxAgent&, KWRect<double>* out) override
    {
        if (!bounded)
            return false;
        *out = rect;
        return true;
    }
    NBRef<NBNode> getNimbrel(VxAgent&) override { return NBMakeRef<NBNode>(); }
    int pixelTransformSupport(const VxRenderParameters&) override { return 6; }
    using VxImageSource::getNimbrel;
    bool bounded = true;
    KWRect<double> rect{0, 0, 60, 80};
};

struct RenderScene {
    QVScene scene{nullptr};
    QVElement* owner = new QVElement(nullptr, KWString("Owner"), 0);
    BoxElement* source = new BoxElement(KWString("Source"), KWRect<double>(10, 20, 30, 40));
    QVImageMask* mask = new QVImageMask(nullptr, KWString("Mask"), 0);

    RenderScene()
    {
        source->setFactory(&renderElementFactory());
        scene.addRootNode(owner);
        scene.addRootNode(source);
        owner->addMaskBefore(mask, nullptr);
    }
};

/// A group that notes whether each build of it renders its full 360-degree
/// view and the camera it is seen through.
class RecordingGroup : public QVGroup {
public:
    RecordingGroup() : QVGroup(nullptr, KWString("Group"), 0) {}
    void buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState& state) override
    {
        seen360.push_back(params.getRenderState().get360());
        cameras.push_back(params.getCamera().get());
        QVGroup::buildRenderGraph(params, builder, state);
    }
    std::vector<bool> seen360;
    std::vector<const VxCamera*> cameras;
};

KWVector3<double> apply(const KWMatrix44Tmpl<double>& m, double x, double y)
{
    return m.transform(KWVector3<double>(x, y, 0));
}

} // namespace

TEST(QVImageMaskRender, AMaskWithoutASourceOfItsOwnShowsItsOwner)
{
    RenderScene s;
    QVImageMaskRender render(s.mask, QVRenderParams(), 1);
    EXPECT_FALSE(render.hasOwnSource());
    EXPECT_EQ(render.getMask(), s.mask);
    EXPECT_EQ(render.pixelTransformSupport(VxRenderParameters()), 6);
}

TEST(QVImageMaskRender, TheMasksOwnRenderHasASourceImage)
{
    // The render a compositor asks the mask for holds the picture of the
    // owner, or of the named source; a mask met again while it is being
    // resolved renders nothing.
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named source" : "owner");
        RenderScene s;
        if (named)
            s.mask->getSourceChannel().getImage().setObjectID(s.source->getInstanceID());
        QVRenderGraphState graphState;
        KWPtr<VxImageSource> image = s.mask->makeRender(QVRenderParams(), graphState, true);
        auto* render = dynamic_cast<QVImageMaskRender*>(image.get());
        ASSERT_TRUE(render);
        EXPECT_TRUE(render->getSourceImage()) << "the mask found its source";
        EXPECT_EQ(render->hasOwnSource(), named);
        QVImageMask::Resolving guard(s.mask);
        KWPtr<VxImageSource> again = s.mask->makeRender(QVRenderParams(), graphState, true);
        EXPECT_FALSE(dynamic_cast<QVImageMaskRender*>(again.get())) << "met again while resolving";
    }
}

TEST(QVImageMaskRender, TheMasksEffectsApplyUnlessAStencilledSourceIsNoElement)
{
    // The mask carries one effect that always makes a filter. A source that
    // is no element (a media item), stencilled and not wrapped, is taken as
    // it renders; every other source is passed through the effect.
    enum Kind { kElement, kMedia };
    struct Case {
        Kind kind;
        bool stencil;
        int wrap;
        bool effects;
    } const cases[] = {
        {kMedia, true, 0, false},  {kMedia, false, 0, true},  {kMedia, true, 1, true},  {kMedia, true, 2, true},
        {kElement, true, 0, true},   {kElement, false, 0, true},  {kElement, true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind == kElement ? "element" : "media item") +
                     (c.stencil ? ", stencil" : ", no stencil") + ", wrap " + std::to_string(c.wrap));
        RenderScene s;
        QVSceneNode* source = s.source;
        if (c.kind == kMedia) {
            auto* footage = new QVFootage(nullptr, "media", 7401);
            static qvnodetest::TestFactory footageFactory(qvChanRefClassID::kFootage);
            footage->setFactory(&footageFactory);
            s.scene.addRootNode(footage);
            auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/mask.mov")));
            clip->setVideo(64, 48, 30, CMTimeMake(1, 30));
            footage->setClip(clip);
            source = footage;
        }
        s.mask->getSourceChannel().getImage().setObjectID(source->getInstanceID());
        s.mask->getStencilChannel().setValue(kCMTimeZero, c.stencil ? 1 : 0);
        s.mask->getSourceChannel().getWrapMode().setValue(kCMTimeZero, c.wrap);
        auto* probe = new filtertest::ProbeEffect();
        probe->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(10, 1)), true);
        ASSERT_TRUE(s.mask->addEffect(probe, nullptr));
        ASSERT_TRUE(s.mask->hasEnabledEffects());

        QVImageMaskRender render(s.mask, QVRenderParams(), 1);
        ASSERT_TRUE(render.hasOwnSource());
        EXPECT_EQ(probe->made, c.effects ? 1 : 0) << "filters asked for";
        if (c.effects) {
            EXPECT_TRUE(dynamic_cast<QVVxFilter*>(render.getSourceImage().get())) << "the effect's filter is the image";
        } else {
            EXPECT_FALSE(dynamic_cast<QVVxFilter*>(render.getSourceImage().get())) << "the source's own render";
        }
    }
}

TEST(QVImageMaskRender, TheMasksEffectsAreChainedFromTheLastOfTheListToTheFirst)
{
    // Four effects in list order: the output's, one that makes no filter, one
    // not active at the render's time (it is never asked) and the one next to
    // the mask. The source's render goes through the last, then the first.
    RenderScene s;
    s.mask->getSourceChannel().getImage().setObjectID(s.source->getInstanceID());
    s.mask->getStencilChannel().setValue(kCMTimeZero, 0);
    auto* output = new filtertest::ProbeEffect();
    auto* idle = new filtertest::ProbeEffect();
    auto* later = new filtertest::ProbeEffect();
    auto* nearest = new filtertest::ProbeEffect();
    idle->makesFilters = false;
    QVEffect* previous = nullptr;
    for (filtertest::ProbeEffect* effect : {output, idle, later, nearest}) {
        effect->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(10, 1)), true);
        ASSERT_TRUE(s.mask->addEffect(effect, previous));
        previous = effect;
    }
    later->getRootChannel()->setTimeExtent(KWTimeRange(CMTimeMake(5, 1), CMTimeMake(5, 1)), true);
    const QVEffectList effects = s.mask->getEffects();
    ASSERT_EQ(effects, (QVEffectList{output, idle, later, nearest}));

    QVImageMaskRender render(s.mask, QVRenderParams(), 1);
    EXPECT_EQ(output->made, 1);
    EXPECT_EQ(idle->made, 1);
    EXPECT_EQ(later->made, 0) << "not active at the render's time";
    EXPECT_EQ(nearest->made, 1);
    auto* outer = dynamic_cast<QVVxFilter*>(render.getSourceImage().get());
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->getEffect(), output);
    auto* inner = dynamic_cast<QVVxFilter*>(outer->getInput());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->getEffect(), nearest);
    EXPECT_FALSE(dynamic_cast<QVVxFilter*>(inner->getInput())) << "the source's own render";
}

TEST(QVImageMaskRender, StretchMovesTheCentreThenScalesAboutTheOrigin)
{
    RenderScene s;
    s.mask->getSourceChannel().getImage().setObjectID(s.source->getInstanceID());
    QVImageMaskRender render(s.mask, QVRenderParams(), 1);
    EXPECT_TRUE(render.hasOwnSource());
    QVMaskComp comp;
    KWPtr<Bounded> input(new Bounded());
    comp.setInput(input.get());
    render.setCompositor(&comp);
    VxRenderParameters p;
    VxAgent agent(p, true);

    EXPECT_TRUE(render.calcStretch(agent).isIdentity()) << "stretch off";
    s.mask->getStretchChannel().setValue(kCMTimeZero, 1);
    struct Case {
        KWRect<double> input;
        double x, y;           // where the mask's (10, 20) corner goes
        double farX, farY;     // and its (40, 60) corner
        const char* what;
    };
    const Case cases[] = {
        {{10, 20, 30, 40}, 10, 20, 40, 60, "equal boundaries: the identity"},
        // Centres (30, 40) and (25, 40): moved by 5, then scaled by 2.
        {{0, 0, 60, 80}, 30, 40, 90, 120, "twice the size"},
        // An empty input axis keeps the mask's scale on that axis.
        {{0, 0, 60, 0}, 30, -20, 90, 20, "no height"},
    };
    for (const Case& c : cases) {
        input->rect = c.input;
        const KWMatrix44Tmpl<double> m = render.calcStretch(agent);
        const KWVector3<double> a = apply(m, 10, 20), b = apply(m, 40, 60);
        EXPECT_NEAR(a.x, c.x, 1e-9) << c.what;
        EXPECT_NEAR(a.y, c.y, 1e-9) << c.what;
        EXPECT_NEAR(b.x, c.farX, 1e-9) << c.what;
        EXPECT_NEAR(b.y, c.farY, 1e-9) << c.what;
    }
    input->bounded = false;
    try {
        render.calcStretch(agent);
        FAIL() << "no input boundary";
    } catch (const KWException& e) {
        EXPECT_NE(std::string(e.what()).find("couldn't get input boundary"), std::string::npos) << e.what();
    }
}

TEST(QVImageMaskRender, TheClampCarriesThePixelAspectAndTheOffsetAndWrappingNeedsACompositor)
{
    // A named source of pixel aspect 2 over an owner of 1, offset by (7, −3)
    // at the render's time, not stencilled: the clamp loads
    // scale(2, 1) · translate(7, 0) · translate(0, −3).
    RenderScene s;
    // A source whose picture is an empty node: only the placement is looked at.
    class Flat : public BoxElement {
    public:
        Flat() : BoxElement(KWString("Flat"), KWRect<double>(10, 20, 30, 40)) {}
        NBRef<NBNode> getNimbrelGraph(const QVRenderParams&, NBRenderer*, KWColorSpaceHandle&,
                                      KWMatrix44Tmpl<double>&) override
        {
            return NBMakeRef<NBNode>();
        }
    };
    auto* flat = new Flat();
    flat->setFactory(&renderElementFactory());
    s.scene.addRootNode(flat);
    s.mask->getSourceChannel().getImage().setObjectID(flat->getInstanceID());
    s.mask->getStencilChannel().setValue(kCMTimeZero, 0);
    flat->setPixelAspectRatio(2.0);
    s.mask->getSourceChannel().getOffset()->setPosition(kCMTimeZero, 7, -3);
    QVImageMaskRender render(s.mask, QVRenderParams(), 1);
    ASSERT_TRUE(render.hasOwnSource());
    for (int wrap : {0, 1, 2}) {
        SCOPED_TRACE(wrap);
        // Wrapping without a compositor that adopted the render is clamped too.
        s.mask->getSourceChannel().getWrapMode().setValue(kCMTimeZero, wrap);
        VxRenderParameters p;
        VxAgent agent(p, true);
        render.getNimbrel(agent);
        ASSERT_NE(agent.transform, nullptr) << "the clamp loads its placement";
        const KWVector3<double> at = apply(*agent.transform, 1, 1);
        EXPECT_NEAR(at.x, 2 * (1 + 7), 1e-9);
        EXPECT_NEAR(at.y, 1 - 3, 1e-9);
    }
    // Adopted by a compositor, wrap modes 1 and 2 tile through a wrap node
    // whose matrix (parameters 1 to 4, one column each) is the planar inverse
    // of the placement: x' = x / 2 − 7, y' = y + 3.
    QVMaskComp comp;
    KWPtr<Bounded> input(new Bounded());
    comp.setInput(input.get());
    render.setCompositor(&comp);
    for (int wrap : {1, 2}) {
        SCOPED_TRACE(wrap);
        s.mask->getSourceChannel().getWrapMode().setValue(kCMTimeZero, wrap);
        VxRenderParameters p;
        VxAgent agent(p, true);
        NBRef<NBNode> node = render.getNimbrel(agent);
        ASSERT_TRUE(node);
        EXPECT_EQ(dynamic_cast<NbWrapRepeat*>(node.get()) != nullptr, wrap == 1);
        EXPECT_EQ(dynamic_cast<NbWrapMirror*>(node.get()) != nullptr, wrap == 2);
        float column0[4] = {}, column3[4] = {};
        node->GetParameter(1, column0);
        node->GetParameter(4, column3);
        EXPECT_FLOAT_EQ(column0[0], 0.5f);
        EXPECT_FLOAT_EQ(column0[1], 0.0f);
        EXPECT_FLOAT_EQ(column3[0], -7.0f);
        EXPECT_FLOAT_EQ(column3[1], 3.0f);
        EXPECT_FLOAT_EQ(column3[3], 1.0f);
    }
    render.setCompositor(nullptr);

    // The same source at the owner's own aspect: no scale, the offset alone.
    flat->setPixelAspectRatio(1.0);
    s.mask->getSourceChannel().getWrapMode().setValue(kCMTimeZero, 0);
    VxRenderParameters p;
    VxAgent agent(p, true);
    render.getNimbrel(agent);
    ASSERT_NE(agent.transform, nullptr);
    const KWVector3<double> at = apply(*agent.transform, 1, 1);
    EXPECT_NEAR(at.x, 8, 1e-9);
    EXPECT_NEAR(at.y, -2, 1e-9);
}

TEST(QVImageMaskRender, AStencilledSourcesPixelsLandOnTheMaskedElementWhereTheSceneHasThem)
{
    // The source at (30, 5) in the scene, the masked owner at (10, -5), the
    // render's pixels doubled: a point p of the source is at p + (30, 5) in
    // the scene, at p + (20, 10) on the owner, and twice that in pixels.
    struct Case {
        double sx, sy, ox, oy;
        bool masked;
        double x, y; // where the source's (1, 2) lands
    } cases[] = {
        {30, 5, 10, -5, true, 42, 24},
        {0, 0, 10, -5, true, -18, 14},
        {30, 5, 0, 0, true, 62, 14},
        {30, 5, 10, -5, false, 62, 14}, // no masked element: the scene's place
    };
    for (const Case& c : cases) {
        RenderScene s;
        s.mask->getSourceChannel().getImage().setObjectID(s.source->getInstanceID());
        s.source->setTranslation(c.sx, c.sy, kCMTimeZero);
        s.owner->setTranslation(c.ox, c.oy, kCMTimeZero);
        QVImageMaskRender render(s.mask, QVRenderParams(), 1);
        QVMaskComp comp;
        if (c.masked)
            comp.setMaskedElement(s.owner);
        render.setCompositor(&comp);
        VxRenderParameters p;
        VxAgent agent(p, true);
        KWMatrix44Tmpl<double> pixels;
        pixels.rightScale(2, 2, 1);
        agent.setPixelTransform(pixels);
        const KWVector3<double> at = apply(render.getStencilWrapPixelXForm(agent), 1, 2);
        EXPECT_NEAR(at.x, c.x, 1e-9) << c.sx << ", " << c.ox << (c.masked ? "" : ", no masked element");
        EXPECT_NEAR(at.y, c.y, 1e-9) << c.sy << ", " << c.oy << (c.masked ? "" : ", no masked element");
    }
}

TEST(QVImageMaskRender, AStencilledElementIsDrawnAsTheSceneDrawsItAndCarriedOntoTheOwner)
{
    // Wrap mode 0 with stencil on draws the element source through a
    // renderer of its own, seen through the render's camera and carried back
    // onto the owner's plane; stencil off or a wrap takes the element's own
    // render.
    struct Case {
        bool stencil;
        int wrap;
        bool camera;
        const char* road; // "projected", "renderer" or "own"
    };
    const Case cases[] = {
        {true, 0, true, "projected"},
        {true, 0, false, "renderer"},
        {false, 0, true, "own"},
        {true, 1, true, "own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.road) + (c.stencil ? " stencil" : "") + " wrap " + std::to_string(c.wrap));
        RenderScene s;
        s.mask->getSourceChannel().getImage().setObjectID(s.source->getInstanceID());
        s.mask->getStencilChannel().setValue(kCMTimeZero, c.stencil ? 1 : 0);
        s.mask->getSourceChannel().getWrapMode().setValue(kCMTimeZero, c.wrap);
        QVRenderParams params;
        KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
        camera->setFilmback(KWVector2<double>(720, 480));
        if (c.camera)
            params.setCamera(camera);
        QVImageMaskRender render(s.mask, params, 1);
        VxImageSource* image = render.getSourceImage().get();
        ASSERT_TRUE(image);
        auto* transform = dynamic_cast<VxImageTransform*>(image);
        auto* renderer = dynamic_cast<VxRendererBase*>(transform ? transform->getInput() : image);
        if (std::string(c.road) == "own") {
            EXPECT_FALSE(dynamic_cast<VxRendererBase*>(image));
            continue;
        }
        ASSERT_TRUE(renderer);
        EXPECT_EQ(transform != nullptr, std::string(c.road) == "projected");
        EXPECT_EQ(renderer->getCamera().get(), c.camera ? camera.get() : nullptr);
    }
}

TEST(QVImageMaskRender, AStencilledTextLayerDrawnInItsOwnSpaceKeepsTheOwnersPixelAspect)
{
    // Stencilled and not wrapped, a text layer that renders locally is
    // widened by the owner's pixel aspect; a flattened one, one that renders
    // in the scene, or any other element is placed as it is.
    static const KWUUID kTextKind{0x3E59CF3Au, 0x534547BCu, 0xA4EB6C6Fu, 0x794D294Eu};
    // The text layer's kind, an element kind as the image reference asks.
    class TextFactory : public QVFactory {
    public:
        TextFactory() : QVFactory(kTextKind, qvChanRefClassID::kElement, 0) {}
        QVFactoryBase* createCopy(QVFactoryBase*, std::uint32_t) override { return nullptr; }
    };
    static TextFactory textFactory;
    class Lettering : public BoxElement {
    public:
        Lettering(bool flat, bool local)
            : BoxElement(KWString("Lettering"), KWRect<double>(10, 20, 30, 40)), flat(flat), local(local)
        {
        }
        bool isFlattened() const override { return flat; }
        bool shouldDoLocalRender() override { return local; }
        bool flat, local;
    };
    // Without an owner the render's own pixel aspect stands in for the
    // owner's.
    struct Case {
        const char* what;
        QVFactory* factory;
        bool flat, local, owned;
        double ownerAspect, renderAspect, scale;
    } const cases[] = {
        {"a text layer drawn in its own space", &textFactory, false, true, true, 2.0, 3.0, 2.0},
        {"a narrower owner", &textFactory, false, true, true, 0.5, 1.0, 0.5},
        {"flattened", &textFactory, true, true, true, 2.0, 1.0, 1.0},
        {"rendered in the scene", &textFactory, false, false, true, 2.0, 1.0, 1.0},
        {"the owner at square pixels", &textFactory, false, true, true, 1.0, 3.0, 1.0},
        {"another kind of element", &renderElementFactory(), false, true, true, 2.0, 1.0, 1.0},
        {"no owner: the render's aspect", &textFactory, false, true, false, 2.0, 3.0, 3.0},
        {"no owner, a square render", &textFactory, false, true, false, 2.0, 1.0, 1.0},
        {"no owner, rendered in the scene", &textFactory, false, false, false, 2.0, 3.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderScene s;
        auto* text = new Lettering(c.flat, c.local);
        text->setFactory(c.factory);
        s.scene.addRootNode(text);
        s.owner->setPixelAspectRatio(c.ownerAspect);
        if (!c.owned) {
            s.owner->removeMask(s.mask);
            s.scene.addRootNode(s.mask);
            ASSERT_EQ(dynamic_cast<QVTransformNode*>(s.mask->getParent()), nullptr);
        }
        s.mask->getSourceChannel().getImage().setObjectID(text->getInstanceID());
        ASSERT_TRUE(s.mask->getStencil());
        ASSERT_EQ(s.mask->getWrapMode(), 0);
        QVRenderParams params;
        params.getRenderState().setPixelAspectRatio(c.renderAspect);
        QVImageMaskRender render(s.mask, params, 1);
        ASSERT_TRUE(render.hasOwnSource());
        VxRenderParameters p;
        VxAgent agent(p, true);
        render.getNimbrel(agent);
        ASSERT_NE(agent.transform, nullptr) << "the stencil clamp loads its placement";
        const KWVector3<double> at = apply(*agent.transform, 3, 5);
        EXPECT_NEAR(at.x, 3 * c.scale, 1e-9);
        EXPECT_NEAR(at.y, 5, 1e-9);
    }
}

TEST(QVImageMaskRender, TheBackProjectionTakesFilmPositionsOntoTheOwnersPlane)
{
    RenderScene s;
    s.owner->setTranslation(30, -20, kCMTimeZero);
    s.owner->setScale(2, 0.5, 1, kCMTimeZero);
    QVImageMaskRender render(s.mask, QVRenderParams(), 1);
    VxSimpleCamera camera;
    camera.setFilmback(KWVector2<double>(720, 480));
    KWMatrix44Tmpl<double> back;
    ASSERT_TRUE(render.calculateBackProjection(&camera, QVRenderState(), back));
    // A point of the owner's plane seen on film comes back where it was.
    KWMatrix44Tmpl<double> t;
    s.owner->getTransformMatrix(&t, QVRenderState());
    const KWMatrix44Tmpl<double> toFilm = camera.worldToFilmMatrix() * t;
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {10.0, 5.0}, {-40.0, 25.0}}) {
        const KWVector4<double> f = toFilm.transform(KWVector4<double>(x, y, 0, 1));
        const KWVector4<double> p = back.transform(KWVector4<double>(f.x / f.w, f.y / f.w, 0, 1));
        EXPECT_NEAR(p.x / p.w, x, 1e-9);
        EXPECT_NEAR(p.y / p.w, y, 1e-9);
    }
    EXPECT_FALSE(render.calculateBackProjection(nullptr, QVRenderState(), back)) << "no camera";
    QVImageMask loose(nullptr, KWString("Loose"), 0);
    QVImageMaskRender without(&loose, QVRenderParams(), 1);
    EXPECT_FALSE(without.calculateBackProjection(&camera, QVRenderState(), back)) << "no owner element";
}

TEST(QVImageMaskRender, AStencilFromA360GroupIsCarriedOntoTheOwnerThroughTheAgentsCamera)
{
    struct Case {
        int dimension;
        int imageSpace;
        bool stencilTransform;
        const char* what;
    };
    const Case cases[] = {
        {QVGroup::kDimension360, 1, true, "360 group, object space: placed when pulled"},
        {QVGroup::kDimension360, 0, false, "360 group, image space 0: the render as it is"},
        {QVGroup::kDimension2D, 1, false, "a flat group takes the ordinary road"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderScene s;
        auto* group = new RecordingGroup();
        group->setFactory(&renderElementFactory());
        s.scene.addRootNode(group);
        group->setDimensionType(c.dimension, false);
        s.mask->getSourceChannel().getImage().setObjectID(group->getInstanceID());
        s.mask->getStencilChannel().setValue(kCMTimeZero, 1);
        s.mask->getSourceChannel().getWrapMode().setValue(kCMTimeZero, 0);
        ASSERT_TRUE(s.mask->getStencil());
        ASSERT_EQ(s.mask->getMaskSource(), static_cast<QVImageNode*>(group));
        s.owner->setTranslation(30, -20, kCMTimeZero);
        s.owner->setScale(2, 0.5, 1, kCMTimeZero);

        QVRenderParams params;
        KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
        camera->setFilmback(KWVector2<double>(720, 480));
        camera->setRotation(KWQuat<double>(std::cos(0.15), 0, std::sin(0.15), 0));
        params.setCamera(camera);
        QVImageMaskRender render(s.mask, params, c.imageSpace);
        const bool is360 = c.dimension == QVGroup::kDimension360;
        ASSERT_EQ(group->seen360.size(), 1u);
        EXPECT_EQ(group->seen360[0], is360) << "the group renders its equirectangular view";
        // A 360 group is seen through a copy of the camera without its
        // rotation; the camera itself is never changed.
        EXPECT_EQ(group->cameras[0] != camera.get(), is360);
        KWQuat<double> turn;
        camera->getRotation(&turn);
        EXPECT_NEAR(turn.w, std::cos(0.15), 1e-12);

        EXPECT_EQ(render.getStencilImage() != nullptr, is360);
        EXPECT_EQ(render.getStencilTransform() != nullptr, c.stencilTransform);
        if (!is360) {
            auto* transform = dynamic_cast<VxImageTransform*>(render.getSourceImage().get());
            ASSERT_TRUE(transform) << "back-projected at once";
            auto* renderer = dynamic_cast<VxRendererBase*>(transform->getInput());
            ASSERT_TRUE(renderer);
            EXPECT_EQ(renderer->getCamera().get(), camera.get());
            continue;
        }
        VxRendererBase* stencil = render.getStencilImage().get();
        EXPECT_FALSE(stencil->getCamera()) << "no camera until pulled";
        if (!c.stencilTransform) {
            EXPECT_EQ(render.getSourceImage().get(), stencil);
            continue;
        }
        VxImageTransform* transform = render.getStencilTransform().get();
        EXPECT_EQ(render.getSourceImage().get(), transform);
        EXPECT_EQ(transform->getInput(), stencil);

        // Pulled: the render looks through a copy of the agent's camera, and
        // the transform takes film positions back onto the owner's plane.
        VxSimpleCamera seen;
        seen.setFilmback(KWVector2<double>(720, 480));
        seen.setTranslation(KWVector3<double>(10, 0, 0));
        VxRenderParameters p;
        p.camera = &seen;
        VxAgent agent(p, true);
        render.getStencilClampNode(agent);
        ASSERT_TRUE(stencil->getCamera());
        EXPECT_NE(stencil->getCamera().get(), &seen);
        KWMatrix44Tmpl<double> back;
        ASSERT_TRUE(render.calculateBackProjection(&seen, QVRenderState(), back));
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(transform->matrix(r, k), back(r, k), 1e-9) << r << ", " << k;
        const KWMatrix44Tmpl<double> copied = stencil->getCamera()->worldToFilmMatrix();
        const KWMatrix44Tmpl<double> original = seen.worldToFilmMatrix();
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(copied(r, k), original(r, k), 1e-9);
    }
}

TEST(QVImageMaskRender, ASourceThatRendersNothingGivesNoNodeUnlessAStretchOutsideACompositorNeedsIt)
{
    // A named source whose render is empty: the placements pull no image and
    // the agent gives no node; only a stretch with no compositor, which
    // measures the source image in place of the masked input, has nothing to
    // measure.
    class Blank : public BoxElement {
    public:
        Blank() : BoxElement(KWString("Blank"), KWRect<double>(10, 20, 30, 40)) {}
        KWPtr<VxImageSource> makeRender(const QVRenderParams&, QVRenderGraphState&, bool) override { return {}; }
    };
    struct Case {
        int wrap;
        bool stencil, stretch, compositor, throws;
        const char* what;
    };
    const Case cases[] = {
        {0, false, false, false, false, "clamp"},
        {0, false, true, false, true, "clamp, stretched outside a compositor"},
        {0, false, true, true, false, "clamp, stretched over the compositor's input"},
        {1, true, true, true, false, "wrap of a stencilled source"},
        {1, false, false, true, false, "wrap"},
        {2, false, true, false, true, "wrap outside a compositor: a stretched clamp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderScene s;
        auto* blank = new Blank();
        blank->setFactory(&renderElementFactory());
        s.scene.addRootNode(blank);
        s.mask->getSourceChannel().getImage().setObjectID(blank->getInstanceID());
        s.mask->getStencilChannel().setValue(kCMTimeZero, c.stencil ? 1 : 0);
        s.mask->getSourceChannel().getWrapMode().setValue(kCMTimeZero, c.wrap);
        s.mask->getStretchChannel().setValue(kCMTimeZero, c.stretch ? 1 : 0);
        QVImageMaskRender render(s.mask, QVRenderParams(), 1);
        ASSERT_TRUE(render.hasOwnSource());
        ASSERT_FALSE(render.getSourceImage());
        QVMaskComp comp;
        KWPtr<Bounded> input(new Bounded());
        comp.setInput(input.get());
        if (c.compositor)
            render.setCompositor(&comp);
        VxRenderParameters p;
        VxAgent agent(p, true);
        if (c.throws) {
            EXPECT_THROW(render.getNimbrel(agent), KWNullPointerException);
        } else {
            EXPECT_FALSE(render.getNimbrel(agent)) << "no node";
        }
    }
    // Neither a source of its own nor an owner: nothing to show, no node.
    QVImageMask loose(nullptr, KWString("Loose"), 0);
    QVImageMaskRender render(&loose, QVRenderParams(), 1);
    VxRenderParameters p;
    VxAgent agent(p, true);
    EXPECT_FALSE(render.getNimbrel(agent));
}
