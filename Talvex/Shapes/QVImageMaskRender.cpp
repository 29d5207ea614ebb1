/*
 * Turns a mask's source into an image and, when an agent pulls it, into a render node placed over
 * the masked element. The constructor builds the source image once, with the mask's effects
 * applied if the source is not the mask's own parent. getNimbrel() then picks one of three
 * placements from the wrap mode, the stencil flag and the presence of a compositor. Each of them
 * composes a matrix from aspect, offset or element transforms before pulling the stored image. For
 * a 360-degree stencil part of the work waits for the pull, because it depends on the agent's
 * camera.
 */
#include <Talvex/Shapes/QVImageMaskRender.h>

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/Render360GroupAsEquirectSentry.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/RenderEngine/QVMaskComp.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/Shapes/NbWrapMirror.h>
#include <Talvex/Shapes/NbWrapRepeat.h>

#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVVxFilter.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxImageTransform.h>
#include <Vantrix/VxRendererBase.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxSimpleCamera.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>

#include <kernwell/KWException.h>
#include <nimbrel/core/NBNode.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVFactory.h>

#include <cmath>

QVImageMaskRender::QVImageMaskRender(QVImageMask* mask, const QVRenderParams& params, int imageSpace)
    : QVImageNodeRender(mask, params), _mask(mask), _imageSpace(imageSpace)
{
    if (!mask)
        return;
    QVRenderParams local = params;
    // The source is rendered at its own remapped time. The offset, by contrast, is read later at
    // the time held in _params.
    local.setTime(mask->getMaskSourceTime(params.getTime()));
    QVImageNode* source = mask->getMaskSource();
    _source = source;
    QVImageMask::Resolving guard(mask);
    // With no source, or when the guard is not entered, construction ends here without a source
    // image.
    if (!source || !guard.entered())
        return;

    VxAASettings settings;
    local.getVxAASettings(&settings);
    VxGraphBuilder builder(KWPtr<VxGroup>(new VxGroup()), settings);
    QVRenderGraphState graphState;
    graphState.graphBuilder = &builder;
    auto* owner = dynamic_cast<QVImageNode*>(mask->getParent());
    if (source != owner) {
        _sourceImage = makeImageSource(local);
        // Marks that the placement steps apply. When the source is the mask's parent, getNimbrel()
        // hands the image on without offset, stretch or wrap.
        _ownSource = true;
    } else {
        // The owner as a 360-degree group gives its equirectangular image.
        Render360GroupAsEquirectSentry equirect(source, local);
        _sourceImage = source->makeRenderImageSource(local, graphState, false);
    }
}

QVImageMaskRender::~QVImageMaskRender() = default;

KWPtr<VxImageSource> QVImageMaskRender::makeImageSource(const QVRenderParams& sourceParams)
{
    // Made while the mask is being resolved: the source found before.
    QVImageNode* source = _source;
    if (!source)
        return {};
    // A 360-degree group source renders its equirectangular image, seen
    // without the camera's rotation, for the whole of this source.
    QVRenderParams params(sourceParams);
    Render360GroupAsEquirectSentry equirect(source, params);
    const bool stencil = _mask->getStencil();
    const int wrap = _mask->getWrapMode();
    VxAASettings settings;
    params.getVxAASettings(&settings);
    VxGraphBuilder builder(KWPtr<VxGroup>(new VxGroup()), settings);
    QVRenderGraphState graphState;
    graphState.graphBuilder = &builder;
    auto* element = dynamic_cast<QVElement*>(source);
    // Only an unwrapped stencil whose source is an element goes on to the scene render below. A
    // wrapped stencil takes the plain render, because getWrapNode() brings in the element
    // transforms itself.
    if (wrap != 0 || !stencil || !element) {
        KWPtr<VxImageSource> image = source->makeRender(params, graphState, true);
        // A stencilled picture that is not an element is taken as it is.
        if (wrap == 0 && stencil)
            return image;
        return applyEffects(params, image);
    }

    // The element as the scene draws it, seen through the render's camera,
    // then carried back onto the masked element's plane.
    if (auto* parent = dynamic_cast<QVElement*>(element->getParent()))
        parent->setupGraphBuilder(builder, params);
    element->buildRenderGraph(params, builder, graphState);
    const KWPtr<VxRendererBase> rendered = builder.render();
    if (!rendered)
        throw_KWNullPointerException(false);
    KWPtr<VxImageSource> image(rendered);
    if (params.getRenderState().get360()) {
        // The equirectangular render is carried onto the masked element's
        // plane when pulled, through the camera the agent then sees with.
        _stencilImage = rendered;
        // The transform gets no matrix here; getStencilClampNode() sets it at each pull, once the
        // camera is known. Effects are chained after it, so they work on the placed picture.
        if (_imageSpace == VxImageSource::kImageSpaceObject) {
            auto* transform = new VxImageTransform();
            _stencilTransform = KWPtr<VxImageTransform>(transform);
            transform->setInput(image.get());
            image = KWPtr<VxImageSource>(transform);
        }
        return applyEffects(params, image);
    }
    rendered->setCamera(params.getCamera());
    KWMatrix44Tmpl<double> back;
    // The camera is already known here, so the matrix can be fixed now. If the parent is not an
    // element, another image space is asked for or no inverse exists, the picture stays as the
    // camera sees it.
    if (dynamic_cast<QVElement*>(_mask->getParent()) && _imageSpace == VxImageSource::kImageSpaceObject &&
        params.getCamera() && calculateBackProjection(params.getCamera().get(), params.getRenderState(), back)) {
        auto* transform = new VxImageTransform();
        KWPtr<VxImageSource> placed(transform);
        transform->setMatrix(back);
        transform->setInput(image.get());
        image = placed;
    }
    return applyEffects(params, image);
}

// Chains the active effects, each reading the image made so far. With a list of A then B, B reads
// the picture and A reads B's output, so A's result is returned. An effect that gives no node is
// left out and the chain stays connected.
KWPtr<VxImageSource> QVImageMaskRender::applyEffects(const QVRenderParams& params, KWPtr<VxImageSource> image)
{
    if (!image || !_mask->hasEnabledEffects())
        return image;
    // The last effect of the list reads the picture first.
    const QVEffectList effects = _mask->getEffects();
    for (auto it = effects.rbegin(); it != effects.rend(); ++it) {
        QVEffect* effect = *it;
        if (!effect || !effect->isActiveAtTime(params.getTime(), false, true, true))
            continue;
        KWPtr<QVVxFilter> filter = effect->createNewVantrixNode(params);
        if (!filter)
            continue;
        filter->setInput(image.get());
        image = KWPtr<VxImageSource>(filter);
    }
    return image;
}

// Finds the matrix from film coordinates back to the plane z = 0 of the masked element: the
// element's transform followed by the camera's projection, inverted for that plane. Returns false
// without an owner or camera, or when the plane cannot be inverted.
bool QVImageMaskRender::calculateBackProjection(const VxCamera* camera, const QVRenderState& state,
                                                KWMatrix44Tmpl<double>& out)
{
    auto* owner = _mask ? dynamic_cast<QVElement*>(_mask->getParent()) : nullptr;
    if (!owner || !camera)
        return false;
    // The eye matrix goes into a copy, so the caller's state stays as it was. It must be set
    // before the transform is read, since an element facing the camera is placed by it.
    QVRenderState seen = state;
    seen.setEyeMatrix(camera);
    KWMatrix44Tmpl<double> t;
    owner->getTransformMatrix(&t, seen);
    const KWMatrix44Tmpl<double> p = camera->worldToFilmMatrix() * t;
    return out.planarInverseZ(p, 0.0);
}

int QVImageMaskRender::pixelTransformSupport(const VxRenderParameters&) { return 6; }

// Multiplies on the right, so the shift happens in the source's own units, before whatever m
// already does. With a scale of 2 in m, an offset of 10 moves the result by 20.
void QVImageMaskRender::addOffset(KWMatrix44Tmpl<double>& m) const
{
    double x = 0, y = 0;
    const_cast<QVImageMask*>(_mask)->getSourceChannel().getOffset()->getValue(_params.getTime(), x, y);
    if (x != 0)
        m.rightTranslate(x, 0, 0);
    if (y != 0)
        m.rightTranslate(0, y, 0);
}

// Compares the boundary of the masked input with that of this mask and returns a shift by the
// difference of their centres followed by a scale by the ratio of their sizes. With both centred
// on the origin, an input of 200 by 100 and a mask of 100 by 100 give scales of 2 and 1, taking
// the mask's left side from -50 to -100. Throws when either boundary cannot be had.
KWMatrix44Tmpl<double> QVImageMaskRender::calcStretch(VxAgent& agent)
{
    KWMatrix44Tmpl<double> m;
    if (!_mask || !_mask->getStretch())
        return m;
    // Negative sizes mark the rectangles as empty until a boundary is written into them.
    KWRect<double> a(0, 0, -1, -1), b(0, 0, -1, -1);
    // Outside a compositor the source image stands for the masked input.
    if (!_compositor && !_sourceImage)
        throw_KWNullPointerException(false);
    VxImageSource* inputImage = _compositor ? _compositor->getInput() : _sourceImage.get();
    if (!inputImage || !inputImage->getBoundary(agent, &a))
        KW_THROW(KWException, "QVImageMaskRender::getNimbrel: couldn't get input boundary");
    if (!getBoundary(agent, &b))
        KW_THROW(KWException, "QVImageMaskRender::getNimbrel: couldn't get mask boundary");
    const double dx = (a.x + a.width / 2) - (b.x + b.width / 2);
    const double dy = (a.y + a.height / 2) - (b.y + b.height / 2);
    if (dx != 0)
        m.leftTranslate(dx, 0, 0);
    if (dy != 0)
        m.leftTranslate(0, dy, 0);
    // An empty side has no size to match: that axis keeps its scale.
    const double sx = a.width > 0 && b.width > 0 ? a.width / b.width : 1.0;
    const double sy = a.height > 0 && b.height > 0 ? a.height / b.height : 1.0;
    KWMatrix44Tmpl<double> s;
    s.rightScale(sx, sy, 1);
    // Multiplied on the left after the shift, so the shift is scaled too and the scaling is about
    // the origin, not about a centre.
    if (sx != 1 || sy != 1)
        m.leftMult(s);
    return m;
}

// Builds the matrix from left to right as stretch, pixel aspect and offset, so a source point
// meets them in the opposite order.
NBRef<NBNode> QVImageMaskRender::getClampNode(VxAgent& agent)
{
    KWMatrix44Tmpl<double> m = calcStretch(agent);
    QVImageNode* source = _mask->getMaskSource();
    const double sourceAspect = source ? source->getPixelAspectRatioRN() : 1.0;
    if (auto* owner = dynamic_cast<QVTransformNode*>(_mask->getParent()); owner && source) {
        const double ownerAspect = owner->getPixelAspectRatio();
        // Converts source pixels into the owner's: a source aspect of 2 over an owner aspect of 1
        // doubles x. A zero owner aspect is skipped to avoid dividing by it.
        const double r = ownerAspect != 0 ? sourceAspect / ownerAspect : 1.0;
        if (r != 1)
            m.rightScale(r, 1, 1);
    }
    addOffset(m);
    agent.loadTransform(m);
    return agent.getNimbrel(_sourceImage.get());
}

// No stretch or source aspect is applied here, since the image was already rendered through the
// scene.
NBRef<NBNode> QVImageMaskRender::getStencilClampNode(VxAgent& agent)
{
    KWMatrix44Tmpl<double> m;
    // A text layer drawn in its own space keeps its pixel aspect.
    static constexpr KWUUID kTextLayoutFactoryID{0x3E59CF3Au, 0x534547BCu, 0xA4EB6C6Fu, 0x794D294Eu};
    if (auto* element = dynamic_cast<QVElement*>(_mask->getMaskSource())) {
        const QVFactoryBase* base = element->getFactoryBase();
        const QVFactory* factory = base ? base->getFactory() : nullptr;
        if (factory && factory->isKindOfClass(kTextLayoutFactoryID)) {
            const bool local = !element->isFlattened() && element->shouldDoLocalRender();
            auto* owner = dynamic_cast<QVTransformNode*>(_mask->getParent());
            const double p = owner ? owner->getPixelAspectRatio() : _params.getRenderState().getPixelAspectRatio();
            if (p != 1 && local)
                m.rightScale(p, 1, 1);
        }
    }
    addOffset(m);
    agent.loadTransform(m);
    // A 360-degree source: its render looks through a copy of the agent's
    // camera and is carried back onto the owner's plane from there.
    if (_stencilTransform && _stencilImage && dynamic_cast<QVTransformNode*>(_mask->getParent())) {
        // A fresh camera is made for each pull, so the image does not hold on to the agent's own.
        // Without an agent camera it keeps its default state.
        KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
        if (agent.renderParameters && agent.renderParameters->camera)
            camera->copy(*agent.renderParameters->camera);
        _stencilImage->setCamera(KWPtr<VxCamera>(camera));
        KWMatrix44Tmpl<double> back;
        // Uses the very camera the image was just given; a different one would put the picture in
        // the wrong place. Both must be set before the image is pulled below.
        if (calculateBackProjection(camera.get(), _params.getRenderState(), back))
            _stencilTransform->setMatrix(back);
    }
    return agent.getNimbrel(_sourceImage.get());
}

// Reads from right to left. A factor that does not apply, because the source is no element or
// there is no masked element, stays at its default and changes nothing.
KWMatrix44Tmpl<double> QVImageMaskRender::getStencilWrapPixelXForm(VxAgent& agent)
{
    // Source-element space → scene → the masked element's space → pixels.
    const KWMatrix44Tmpl<double> r = agent.pixelTransform ? *agent.pixelTransform : KWMatrix44Tmpl<double>();
    KWMatrix44Tmpl<double> b, c;
    if (auto* element = dynamic_cast<QVElement*>(_mask->getMaskSource())) {
        // A source facing the camera is placed as the render's camera sees it.
        QVRenderState seen = _params.getRenderState();
        if (const VxCamera* camera = _params.getCamera().get())
            seen.setEyeMatrix(camera);
        element->getTransformMatrix(&b, seen);
    }
    if (QVElement* masked = _compositor ? _compositor->getMaskedElement() : nullptr)
        masked->getInvTransformMatrix(&c, _params.getRenderState());
    return r * c * b;
}

// Wraps the source by pulling it flat in its own space and placing a repeat or mirror node over
// it. The agent's pixel transform goes into that node's matrix instead of into the source.
NBRef<NBNode> QVImageMaskRender::getWrapNode(VxAgent& agent)
{
    const int wrap = _mask->getWrapMode();
    QVImageNode* source = _mask->getMaskSource();
    KWMatrix44Tmpl<double> m = agent.pixelTransform ? *agent.pixelTransform : KWMatrix44Tmpl<double>();
    if (_mask->getStencil()) {
        // The element transforms take the place of the aspect correction used in the other branch.
        m = getStencilWrapPixelXForm(agent);
    } else {
        const double s = source ? source->getPixelAspectRatioRN() : 1.0;
        auto* owner = dynamic_cast<QVTransformNode*>(_mask->getParent());
        const double o = owner ? owner->getPixelAspectRatio() : 1.0;
        if ((s != 1 || o != 1) && o != 0 && s / o != 1)
            m.rightScale(s / o, 1, 1);
    }
    addOffset(m);
    // The wrap node works from the output back to the source: for each output pixel it needs the
    // point on the rectangle's plane, hence the inverse of the placement.
    const KWMatrix44Tmpl<double> n = qvPlanarInverse(m);

    // The changes are made on a copy so that the caller's agent keeps its transform and image
    // space.
    VxAgent copy(agent);
    copy.setPixelTransform(KWMatrix44Tmpl<double>());
    copy.setImageSpace(VxImageSource::kImageSpaceObject);
    copy.setUseSourcePixelSpace(true);
    NBRef<NBNode> node = copy.getNimbrel(_sourceImage.get());
    if (!node)
        return {};
    // Read after the pull, like the pixel transform below, so that both describe the source node
    // just obtained.
    const KWRect<double> r = copy.getBoundary();
    NBRef<NBNode> result;
    const KWMatrix44Tmpl<double> inverse = copy.pixelTransform ? *copy.pixelTransform : KWMatrix44Tmpl<double>();
    // getNimbrel() comes here only with a nonzero mode, so any value other than 2 means repeat.
    if (wrap == 2) {
        NBRef<NbWrapMirror> mirror = NBMakeRef<NbWrapMirror>();
        mirror->SetFlags(0, 2);
        mirror->setMaskRect(r);
        mirror->setMatrix(n);
        mirror->setInvMatrix(inverse);
        result = mirror;
    } else {
        NBRef<NbWrapRepeat> repeat = NBMakeRef<NbWrapRepeat>();
        repeat->SetFlags(0, 2);
        repeat->setMaskRect(r);
        repeat->setMatrix(n);
        repeat->setInvMatrix(inverse);
        result = repeat;
    }
    result->SetInput(0, node.get());
    return result;
}

NBRef<NBNode> QVImageMaskRender::getNimbrel(VxAgent& agent)
{
    // Without a source image the agent gives no node, except where the
    // placement needs the image itself (a stretch outside a compositor).
    if (!_ownSource)
        return agent.getNimbrel(_sourceImage.get());
    const int wrap = _mask->getWrapMode();
    if (wrap == 0 && _mask->getStencil())
        return getStencilClampNode(agent);
    // Wrapping needs a compositor. Without one a wrapped mask falls through to the clamp
    // placement, stencilled or not.
    if (wrap != 0 && _compositor)
        return getWrapNode(agent);
    return getClampNode(agent);
}

// Inverts a matrix as it acts on points with z = 0, by dropping the z row and column and dividing
// the cofactors of the remaining 3 by 3 matrix by its determinant. A scale of 2 with an x shift of
// 10 has determinant 4 and gives a scale of 0.5 and a shift of -5, so x = 20 returns to 5.
KWMatrix44Tmpl<double> qvPlanarInverse(const KWMatrix44Tmpl<double>& m)
{
    // The x, y and homogeneous rows and columns (0, 1, 3).
    static constexpr int k[3] = {0, 1, 3};
    double a[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            a[r][c] = m(k[r], k[c]);
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    KWMatrix44Tmpl<double> n;
    // A zero, infinite or NaN determinant gives back the default matrix, so the caller gets no
    // sign that the inversion failed.
    if (det == 0 || !std::isfinite(det))
        return n;
    const double inv[3][3] = {
        {(a[1][1] * a[2][2] - a[1][2] * a[2][1]) / det, (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det,
         (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det},
        {(a[1][2] * a[2][0] - a[1][0] * a[2][2]) / det, (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det,
         (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det},
        {(a[1][0] * a[2][1] - a[1][1] * a[2][0]) / det, (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det,
         (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det},
    };
    // Clears the default entries first. The z row and column then stay 0, so the result puts every
    // point on z = 0.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            n(r, c) = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            n(k[r], k[c]) = inv[r][c];
    return n;
}
