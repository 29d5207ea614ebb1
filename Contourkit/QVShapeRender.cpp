// Drawing a shape into the image graph: the fill, the outline and the
// anti-aliased borders, each a drawing node whose colour comes from the edge
// texture through NbcShapeSoftEdgeClr, composed and cropped into one node.
#include <Contourkit/QVShape.h>
#include <Contourkit/HRotoshapeGradientBlend.h>
#include <Contourkit/NbcShapeAlphaBias.h>
#include <Contourkit/NbcShapeSoftEdgeClr.h>
#include <Contourkit/NbcShapeSoftEdgeFalloff.h>
#include <Contourkit/NbcShapeSoftEdgeSubtractAlpha.h>
#include <Contourkit/QVGradient1D.h>
#include <Contourkit/QVGradientGroupShader.h>
#include <Contourkit/QVGradientRadial.h>
#include <Contourkit/QVChannelShape.h>
#include <Contourkit/QVShapeEdgePolygon.h>
#include <Contourkit/QVShapeEdgeTexture.h>
#include <Contourkit/QVShapeVertexArrayData.h>

#include <nimbrel/core/NBOptions.h>
#include <nimbrel/core/NBRef.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBGLMultiBlend.h>
#include <nimbrel/nodes/NBGLNode.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>

#include <rasterine/RSTesselator.h>
#include <rasterine/GLConstants.h>

#include <cmath>
#include <mutex>

namespace {

using Matrix = KWMatrix44Tmpl<double>;

// One tolerance serves each near-zero test here: scales, radii, the feather, the falloff and the
// stroke opacity's distance from 1.
constexpr double kRenderEps = 0.0000001;
constexpr unsigned kGLTriangles = Rasterine::GLenums::kTriangles;
constexpr unsigned kWindingNonZero = 100131;
// Half the side of the square that getNimbrel crops to: the result spans -1,000,000 to 1,000,000
// on both axes.
constexpr float kCropReach = 1000000.0f;

bool nearOne(double v) { return std::fabs(v - 1.0) < kRenderEps; }

// A clockwise contour counts as complex even when it is convex. That affects the edge passes and
// blending only; the fill geometry tests convex and selfIntersecting itself, so such a contour is
// still drawn as a fan.
bool isComplex(const QVShapeContour& c) { return !c.convex || c.selfIntersecting || !c.counterClockwise; }

// The fill is drawn white and multiplied by the gradient afterwards.
bool gradientPass(const QVShape& shape, const QVShapeRenderParams* p)
{
    // With drawOutline other than 1, shouldDrawSoftEdges returns true at once, so the bracket
    // holds either way and the answer rests on fillMode and fillEnabled both being 1.
    return p->fillMode == 1 && p->fillEnabled == 1 && (p->drawOutline == 1 || shape.shouldDrawSoftEdges(p));
}

NBRef<NBNode> gradientBlend(const NBRef<NBNode>& fill, const NBRef<NBNode>& gradient)
{
    // The fill goes to input 0 and the gradient to input 1. The fill must have been drawn in plain
    // white, which drawCurveToNimbrelNode does under the same gradientPass test.
    NBRef<HRotoshapeGradientBlend> blend = NBMakeRef<HRotoshapeGradientBlend>();
    blend->SetInput(0, fill);
    blend->SetInput(1, gradient);
    return NBRef<NBNode>(blend.get());
}

// The drawing node's edge texture and its sampling set-up (the shader
// samples it; the node's own texturing stays off). The edge caches share one
// node among the renders of every thread and make it pointwise before they
// hand it out; only a node made elsewhere, which no other render holds, is
// marked here.
void setUpEdgeTexture(NBGLNode& g, const NBRef<NBNode>& edge)
{
    // Without an edge texture the input stays unset, but the sampling state below is still
    // written.
    if (edge) {
        g.SetInput(NbcShapeSoftEdgeClr::kEdgeInput, edge);
        if (!(edge->GetFlags(-1) & kNBFlagPointwise))
            edge->SetFlags(-1, kNBFlagPointwise);
    }
    // Linear filtering keeps the falloff smooth between texels. Clamping makes coordinates beyond
    // the texture repeat its border texel instead of wrapping round to the opposite end.
    g.nbglTexParameteri(NBGLNode::kTextureRectangle, NBGLNode::kMinFilter, NBGLNode::kLinear);
    g.nbglTexParameteri(NBGLNode::kTextureRectangle, NBGLNode::kMagFilter, NBGLNode::kLinear);
    g.nbglTexParameteri(NBGLNode::kTextureRectangle, Rasterine::GLenums::kTextureWrapS, NBGLNode::kClampToEdge);
    g.nbglTexParameteri(NBGLNode::kTextureRectangle, Rasterine::GLenums::kTextureWrapT, NBGLNode::kClampToEdge);
    g.nbglActiveTexture(NBGLNode::kTexture0);
}

// Tints a drawing made in white. The callers pass a colour already multiplied by its opacity, so
// k[3] is the opacity itself and must not be applied to the other components again.
NBRef<NBNode> colourNode(const NBRef<NBNode>& input, const float k[4])
{
    NBRef<NbcShapeSoftEdgeClr> clr = NBMakeRef<NbcShapeSoftEdgeClr>();
    clr->SetParameter(0, k[0], k[1], k[2], k[3]);
    clr->SetInput(0, input);
    return NBRef<NBNode>(clr.get());
}

// Input 1 lies over input 0.
NBRef<NBNode> stack(const NBRef<NBNode>& under, const NBRef<NBNode>& over)
{
    // Argument order decides what is visible: the callers swap the two when shapeType is 1, which
    // puts the outline beneath the fill.
    NBRef<NBGLMultiBlend> blend = NBMakeRef<NBGLMultiBlend>();
    blend->SetParameter(0, 9, 0, 0, 0);
    blend->set(0, under, 9, 1.0f, 0);
    blend->set(1, over, 9, 1.0f, 1);
    return NBRef<NBNode>(blend.get());
}

// Adds one interior vertex. Each gets the same texture coordinate, so the shader reads a single
// spot of the edge texture across the whole fill and the colour stays flat; only the edge polygons
// vary it.
void appendVertex(QVShapeVertexArrayData& data, const Matrix& m, double x, double y)
{
    // The matrix is applied here, so the data holds transformed points, and edge polygons added to
    // the same data must end up in that space too. w is kept and not divided out.
    const KWVector4<double> p = m.transform(KWVector4<double>(static_cast<float>(x), static_cast<float>(y), 0, 1));
    data.vertices.Append(
        NBVec4f{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z), static_cast<float>(p.w)});
    const float in = QVShapeVertexArrayData::kInsideTexCoord;
    data.texCoords.Append(NBVec4f{in, in, 0.0f, 1.0f});
}

} // namespace

// The scale is read at time zero, so animation on the channel has no effect here. A missing
// channel counts as 1.0, which leaves sizes unchanged.
double QVShape::initialScale(bool y) const
{
    const QVChannelDouble* c = y ? _initialScaleY : _initialScaleX;
    return c ? c->getValueAsDouble(kCMTimeZero) : 1.0;
}

QVShape::EdgeTextureKernel QVShape::getEdgeTextureKernelType(bool, double feather) const
{
    // The old anti-aliasing switch wins over the kernel choice below. Under it the sign of the
    // feather picks the variant, and a feather of exactly 0 takes the mirrored one.
    if (_useOldAntialiasing && _useOldAntialiasing->getValueAsInt(kCMTimeZero) != 0)
        return feather > 0 ? kKernelInverseSine : kKernelInverseSineMirrored;
    if (_softEdgeKernel && _softEdgeKernel->getValueAsInt(kCMTimeZero) == 2)
        return kKernelSmoothStep;
    return kKernelErfcFilter;
}

NBRef<NBNode> QVShape::getEdgeTextureNimbrelNode(NBRenderer* renderer, EdgeTextureKernel kernel)
{
    // The cast carries the number across, so the two enums must list their kernels with equal
    // values.
    return QVShapeEdgeTexture::getNimbrelNode(renderer, static_cast<QVShapeEdgeTexture::Kernel>(kernel));
}

// Tells whether the fill needs an edge of its own. It does not when a closed shape of type 0 has a
// stroke that hides the edge: width 4 at opacity 1 without write-on gives false, while width 1.5,
// or opacity 0.5, gives true.
bool QVShape::shouldDrawSoftEdges(const QVShapeRenderParams* p) const
{
    // Here the stroke cannot be relied on to cover the fill's edge: there is none, it lies under
    // the fill (type 1), or write-on is in effect.
    if (p->drawOutline != 1 || p->shapeType == 1 || isWriteOnEffectEnabled(p))
        return true;
    if (p->shapeType != 0)
        return false;
    if (p->strokeWidth < 2 || !nearOne(p->strokeOpacity))
        return true;
    if (p->closed != 0)
        return false;
    // An open contour leaves its closing side without a stroke, so that side needs an edge if
    // there is a fill.
    return p->fillEnabled != 0;
}

// Chooses between the thin anti-aliased border and the feathered band, once shouldDrawSoftEdges
// has said that an edge is wanted.
bool QVShape::shouldDrawAntialiasingOnFill(const QVShapeRenderParams* p) const
{
    // With no outline, a feather of about zero means the border and any other radius means the
    // band.
    if (p->drawOutline != 1)
        return p->fillEnabled != 0 && std::fabs(p->softEdgeRadius) < kRenderEps;
    // With an outline on, the radius is not consulted. Each case in which shouldDrawSoftEdges is
    // true for an enabled fill also gives true here, so the feathered band is drawn only when the
    // outline is off. Keep the two methods in step.
    if (p->fillEnabled == 0)
        return false;
    if (isWriteOnEffectEnabled(p) || p->shapeType == 1)
        return true;
    if (p->shapeType == 0 && (p->strokeWidth < 2 || !nearOne(p->strokeOpacity)))
        return true;
    return p->closed == 0;
}

bool QVShape::shouldDrawParticles(const QVShapeRenderState& state) const
{
    if (!_strokeFolder || !_strokeFolder->isEnabled() || !_strokeMode)
        return false;
    // Unlike the settings read at time zero, the stroke mode is read at the render time, so a
    // stroke can change between particles and a drawn line during an animation.
    const std::int32_t mode = _strokeMode->getValueAsInt(state.time);
    return mode == 1 || mode == 2;
}

bool QVShape::shouldDrawOnlyParticles(const QVShapeRenderState& state) const
{
    return shouldDrawParticles(state) && !(_fillFolder && _fillFolder->isEnabled());
}

bool QVShape::shouldDrawFillAndParticles(const QVShapeRenderState& state) const
{
    return shouldDrawParticles(state) && _fillFolder && _fillFolder->isEnabled();
}

NBRef<NBNode> QVShape::getNimbrel(const QVShapeRenderState& state, Matrix& geometryMatrix, Matrix& gradientMatrix,
                                  bool antialias)
{
    // The lock is recursive because the gradient pass below takes it again on the same thread, in
    // getGradientShader.
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    const std::int32_t kind = getInterpolation();
    const bool geometric = kind == kEllipse || kind == kRectangle;
    // One vertex makes no curve, so fewer than two enabled ones give an empty result. Ellipses and
    // rectangles are exempt, since their size comes from radii.
    if (!geometric && _curve->getEnabledVerticesList(state.time).size() < 2)
        return {};
    // This is a reference, so the changes made to P below outlast this block and are seen by the
    // contour builders.
    QVShapeRenderParams& P = getCurrentRenderParams(state);
    P.antialias = (!_disableAntialiasing || _disableAntialiasing->getValueAsInt(kCMTimeZero) != 1) && antialias;
    validateChannels(state, P, false, true);
    // A scale of about zero on either axis flattens the shape to a line or a point, so there is
    // nothing to draw.
    if (std::fabs(P.scaleX) < kRenderEps || std::fabs(P.scaleY) < kRenderEps)
        return {};
    if (geometric) {
        // This must come before the contours are built from P, as it changes the radii they use.
        for (double* r : {&P.ellipseRadiusX, &P.ellipseRadiusY}) {
            if (std::fabs(*r) >= kRenderEps)
                continue;
            // A bare fill with no feather and a zero radius has no area, so nothing is returned.
            // Otherwise the radius becomes 1.0: an ellipse of radii 0 and 50 with an outline is
            // built with 1 and 50.
            if (std::fabs(P.softEdgeRadius) < kRenderEps && P.fillEnabled == 1 && P.drawOutline != 1)
                return {};
            *r = 1.0;
        }
    }
    // The drawing methods work on L, a separate set of parameters. The contours are built through
    // P and then stored in L, and each dirty flag is cleared by hand to mark the stored contour as
    // current.
    QVShapeRenderParams L(P, false);
    L.matrix = geometryMatrix;
    L.renderContour = *getRenderContour(state, P, &geometryMatrix);
    L.contourDirty = false;
    // The reparametrized contour is fetched only for a written-on outline, because
    // drawShapeOutlineToNimbrelNode is the one method here that reads it, and then only for open
    // shapes.
    if (L.drawOutline == 1 && isWriteOnEffectEnabled(&L)) {
        L.reparametrizedContour = *getReparametrizedContour(state, P, nullptr);
        L.reparametrizedDirty = false;
    }
    // The drawing methods choose roundedContour by this same test, roundness above 0 and not an
    // ellipse. If the tests differ, they would draw a contour that was not filled in here.
    if (L.roundness > 0 && kind != kEllipse) {
        L.roundedContour = *getRenderContourWithRoundness(state, P, &geometryMatrix);
        L.roundedDirty = false;
    }
    NBRef<NBNode> node;
    // The gradient pass is tested first because it handles an outline as well; the outline pass
    // composes the fill in its plain colour.
    if (gradientPass(*this, &L))
        node = getSecondPassGradientToNimbrelNode(state, geometryMatrix, gradientMatrix, &L);
    else if (P.drawOutline == 1)
        node = getSecondPassOutlineNimbrelNode(state, geometryMatrix, gradientMatrix, &L);
    else
        node = drawToNimbrelNode(state, geometryMatrix, gradientMatrix, &L);
    if (!node)
        return {};
    NBRef<NBCrop> crop = NBMakeRef<NBCrop>(-kCropReach, -kCropReach, kCropReach, kCropReach);
    crop->SetInput(0, node);
    return NBRef<NBNode>(crop.get());
}

bool QVShape::shouldDrawSecondPassGradientInNimbrel(const QVShapeRenderState&, const QVShapeRenderParams* P) const
{
    return gradientPass(*this, P);
}

QVGradientGroupShader* QVShape::getGradientShader(const KWColorSpaceHandle& space)
{
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    // The shader is made on first need and kept. The shape owns it, so callers must not delete the
    // pointer; without a gradient the result is null, and the gradient pass then gives no node at
    // all.
    if (!_gradientShader && _gradient)
        _gradientShader = std::make_unique<QVGradientGroupShader>(_gradient, space, 1.0);
    return _gradientShader.get();
}

NBRef<NBNode> QVShape::getSecondPassGradientToNimbrelNode(const QVShapeRenderState& state,
                                                          const Matrix& geometryMatrix, const Matrix& gradientMatrix,
                                                          QVShapeRenderParams* P)
{
    QVGradientGroupShader* shader = getGradientShader(state.colorSpace);
    if (!shader)
        return {};
    const double aspect = getPixelAspectRatio();
    // Both gradients get the pixel aspect ratio before the update, so the one that
    // getCurrentGradient returns has it whichever is in use.
    shader->getLinearGradient()->setPixelAspectRatio(aspect);
    shader->getRadialGradient()->setPixelAspectRatio(aspect);
    shader->updateWithXForm(state.time, &gradientMatrix);
    NBRef<NBNode> texture = shader->getCurrentGradient()->getNimbrelGradientTexture(state.colorSpace);
    const bool outlineOn = P->drawOutline == 1;
    const bool fillOn = P->fillEnabled == 1;
    if (outlineOn && fillOn) {
        // Only the fill is multiplied by the gradient; the outline keeps its stroke colour and is
        // stacked afterwards.
        NBRef<NBNode> fill = drawToNimbrelNode(state, geometryMatrix, gradientMatrix, P);
        NBRef<NBNode> outline = getOutlineNimbrelNode(state, geometryMatrix, gradientMatrix, P);
        if (!fill)
            return outline;
        NBRef<NBNode> blended = gradientBlend(fill, texture);
        if (!outline)
            return blended;
        return P->shapeType == 1 ? stack(outline, blended) : stack(blended, outline);
    }
    if (outlineOn)
        return getOutlineNimbrelNode(state, geometryMatrix, gradientMatrix, P);
    if (!fillOn)
        return {};
    // Without an outline the tinted fill is the whole result, and an empty fill stays empty
    // instead of being handed to the blend.
    NBRef<NBNode> fill = drawToNimbrelNode(state, geometryMatrix, gradientMatrix, P);
    return fill ? gradientBlend(fill, texture) : NBRef<NBNode>();
}

// Combines the outline with a fill in its plain colour. If either is missing the other is returned
// alone, so the stack is built only from two real layers.
NBRef<NBNode> QVShape::getSecondPassOutlineNimbrelNode(const QVShapeRenderState& state, const Matrix& geometryMatrix,
                                                       const Matrix& gradientMatrix, QVShapeRenderParams* P)
{
    NBRef<NBNode> outline = getOutlineNimbrelNode(state, geometryMatrix, gradientMatrix, P);
    if (P->fillEnabled != 1)
        return outline;
    NBRef<NBNode> fill = drawToNimbrelNode(state, geometryMatrix, gradientMatrix, P);
    if (!fill)
        return outline;
    if (!outline)
        return fill;
    return P->shapeType == 1 ? stack(outline, fill) : stack(fill, outline);
}

NBRef<NBNode> QVShape::getShapeNimbrelNode(const QVShapeRenderState& state, const Matrix& geometryMatrix,
                                           const Matrix& gradientMatrix, QVShapeRenderParams* P)
{
    return drawToNimbrelNode(state, geometryMatrix, gradientMatrix, P);
}

NBRef<NBNode> QVShape::drawToNimbrelNode(const QVShapeRenderState& state, const Matrix& geometryMatrix,
                                         const Matrix& gradientMatrix, QVShapeRenderParams* P)
{
    const std::int32_t kind = getInterpolation();
    const bool geometric = kind == kEllipse || kind == kRectangle;
    // getNimbrel has made this test already, but getShapeNimbrelNode leads here directly, so it is
    // repeated.
    if (!geometric && _curve->getEnabledVerticesList(state.time).size() < 2)
        return {};
    // A stroke drawn as particles without a fill leaves nothing here.
    if (shouldDrawOnlyParticles(state))
        return {};
    const bool strokeOn = _strokeFolder && _strokeFolder->isEnabled();
    const bool fillOn = _fillFolder && _fillFolder->isEnabled();
    const std::int32_t mode = _strokeMode ? _strokeMode->getValueAsInt(state.time) : 0;
    NBRef<NBNode> n;
    // The order of the cases matters. A closed shape is drawn first of all, mask or not. An open
    // one gives nothing if it is a mask or its drawing is not completed, and is otherwise drawn
    // when the fill folder is enabled.
    if (P->closed != 0) {
        n = drawCurveToNimbrelNode(state, P, geometryMatrix, gradientMatrix, 0);
    } else if (_isMask && _isMask->getValueAsInt(kCMTimeZero) != 0) {
    } else if (_drawingCompleted && _drawingCompleted->getValueAsInt(kCMTimeZero) == 0) {
    } else if (fillOn) {
        n = drawCurveToNimbrelNode(state, P, geometryMatrix, gradientMatrix, 0);
    } else if (mode == 0 && strokeOn) {
        // The outline pass draws such a shape; the fill drawing gives nothing.
        n = drawCurveToNimbrelNode(state, P, geometryMatrix, gradientMatrix, 1);
    }
    if (!n)
        return {};
    const double f = _softEdgeFalloff ? _softEdgeFalloff->getValueAsDouble(state.time) : 0.0;
    // A falloff of zero would give a bias of 2^0 = 1, so no extra node is added.
    if (f > -kRenderEps && f < kRenderEps)
        return n;
    NBRef<NbcShapeAlphaBias> bias = NBMakeRef<NbcShapeAlphaBias>();
    // The bias is 2^(f/100): a falloff of 100 gives 2, 50 gives about 1.41 and -100 gives 0.5. It
    // is positive for any finite falloff.
    bias->SetParameter(0, static_cast<float>(std::exp(f / 100.0 * std::log(2.0))), 0, 0, 0);
    bias->SetInput(0, n);
    return NBRef<NBNode>(bias.get());
}

NBRef<NBNode> QVShape::drawCurveToNimbrelNode(const QVShapeRenderState& state, QVShapeRenderParams* P,
                                                const Matrix& geometryMatrix, const Matrix&, unsigned outlineOnly)
{
    const QVShapeContour& C =
        P->roundness > 0 && getInterpolation() != kEllipse ? P->roundedContour : P->renderContour;
    // Returning before any node is made lets the callers treat an empty reference as no fill.
    if (C.xs.empty() || C.ys.empty() || C.params.empty() || outlineOnly != 0 || P->fillEnabled != 1)
        return {};
    NBRef<NBGLNode> G = NBMakeRef<NBGLNode>();
    setUpEdgeTexture(*G, getEdgeTextureNimbrelNode(state.renderer, getEdgeTextureKernelType(false, P->softEdgeRadius)));
    // Collects the fill's vertices and then those of the edge, and is handed to the node once,
    // near the end.
    QVShapeVertexArrayData D;

    const bool complex = isComplex(C);
    // The colour is multiplied by the opacity: red 0.5 at opacity 0.5 becomes 0.25 with alpha 0.5.
    const float o = static_cast<float>(P->fillOpacity);
    const float K[4] = {static_cast<float>(P->fillColor[0]) * o, static_cast<float>(P->fillColor[1]) * o,
                        static_cast<float>(P->fillColor[2]) * o, o};
    const bool gradient = gradientPass(*this, P);
    // Only a complex contour needs the detour; on a simple one a negative component goes straight
    // into the colour shader. A gradient fill is drawn white anyway.
    const bool negative = complex && (K[0] < 0 || K[1] < 0 || K[2] < 0) && !gradient;
    // A colour with a negative component is drawn white through the
    // falloff shader and multiplied afterwards.
    NBRef<NBNode> shader = negative ? NBRef<NBNode>(NBMakeRef<NbcShapeSoftEdgeFalloff>().get())
                                    : NBRef<NBNode>(NBMakeRef<NbcShapeSoftEdgeClr>().get());
    if (negative || gradient)
        shader->SetParameter(0, 1, 1, 1, 1);
    else
        shader->SetParameter(0, K[0], K[1], K[2], K[3]);
    G->addFragmentShader(shader.get());
    G->nbglClear();

    // Geometry: the closing vertex repeats sample 0.
    const std::size_t n = C.xs.size();
    // For a closed contour of 4 samples n1 is 5, and i % n turns index 4 back into 0. An open
    // contour keeps its own count, so the fan below gets no triangle on the closing side.
    const std::size_t n1 = P->closed != 0 ? n + 1 : n;
    if (state.polygonFill) {
        for (std::size_t i = 0; i < n1; ++i)
            appendVertex(D, geometryMatrix, C.xs[i % n], C.ys[i % n]);
        D.elements.push_back({static_cast<std::uint32_t>(NBGLNode::kPolygon), 0, static_cast<int>(n1)});
    } else if (!C.convex || C.selfIntersecting) {
        // Non-zero tessellation; crossings get new vertices from the combine
        // callback, so figure-eights fill too.
        std::vector<KWVector2<double>> points;
        // The 16 spare places only save reallocation. The vector may grow further, which is
        // harmless because the callbacks use indices and not pointers.
        points.reserve(n1 + 16);
        for (std::size_t i = 0; i < n1; ++i)
            points.emplace_back(static_cast<float>(C.xs[i % n]), static_cast<float>(C.ys[i % n]));
        // The count is fixed before tessellation, as the combine callback appends to points and
        // those additions must not be fed in as contour vertices.
        const std::size_t original = points.size();
        RSTesselator tess;
        tess.setWindingRule(kWindingNonZero);
        // Plain triangles, without fans or strips, let one kGLTriangles element cover all the
        // output.
        tess.setTrianglesOnly(true);
        tess.setVertexCallback([&](int i) {
            if (i >= 0 && static_cast<std::size_t>(i) < points.size())
                appendVertex(D, geometryMatrix, points[i].x, points[i].y);
        });
        // A crossing is stored untransformed, like the contour points, and its index is returned;
        // the vertex callback applies the matrix when the point is used.
        tess.setCombineCallback([&](double x, double y, double) {
            points.emplace_back(x, y);
            return static_cast<int>(points.size() - 1);
        });
        tess.beginPolygon();
        tess.beginContour();
        for (std::size_t i = 0; i < original; ++i)
            tess.addVertex(points[i].x, points[i].y, 0.0, static_cast<int>(i));
        tess.endContour();
        tess.endPolygon();
        if (D.vertices.GetCount() > 0)
            D.elements.push_back({kGLTriangles, 0, static_cast<int>(D.vertices.GetCount())});
    } else {
        // A fan of triangles round the centre of the bounds. It suits convex contours only, since
        // on a concave one triangles could spill outside. A closed square has n1 = 5 and gives 4
        // triangles, so 3 * (5 - 1) = 12 vertices.
        const double cx = C.bounds.x + C.bounds.width / 2, cy = C.bounds.y + C.bounds.height / 2;
        for (std::size_t i = 1; i < n1; ++i) {
            appendVertex(D, geometryMatrix, C.xs[i - 1], C.ys[i - 1]);
            appendVertex(D, geometryMatrix, C.xs[i % n], C.ys[i % n]);
            appendVertex(D, geometryMatrix, cx, cy);
        }
        if (n1 > 1)
            D.elements.push_back({kGLTriangles, 0, static_cast<int>(3 * (n1 - 1))});
    }

    // The edge: the anti-aliased border, or the feathered edge, a band the
    // feather wide outside the contour (inside it for a negative feather).
    NBRef<NBNode> result(G.get());
    if (shouldDrawSoftEdges(P)) {
        if (shouldDrawAntialiasingOnFill(P)) {
            // With anti-aliasing off the fill keeps its hard edge. The feathered band in the other
            // branch does not depend on this flag.
            if (P->antialias) {
                Matrix m = geometryMatrix;
                // The borders are computed with the geometry matrix, so they are later added
                // without one. A complex contour gets a second run with -1; a simple one needs
                // only the first.
                computeAntialiasedBorders(state, P, &C, m, 1, 0.0, true, 1);
                if (complex)
                    computeAntialiasedBorders(state, P, &C, m, 1, 0.0, false, -1);
                result = drawAntialiasedBordersToNimbrelNode(state, P, complex, G, D);
            }
        } else {
            // The band is computed without a matrix, unlike the borders above, so
            // drawSoftEdgesToNimbrelNode passes the matrix on for the vertices.
            computeSoftEdges(state, P, &C, P->softEdgeRadius, false, true, 1);
            if (complex)
                computeSoftEdges(state, P, &C, P->softEdgeRadius, false, false, -1);
            NBRef<NBNode> edge =
                getEdgeTextureNimbrelNode(state.renderer, getEdgeTextureKernelType(false, P->softEdgeRadius));
            result = drawSoftEdgesToNimbrelNode(state, P, complex, G, edge, geometryMatrix, D);
        }
    }
    // This must follow the edge step, which may have added to D. The result may by now be a
    // composed node that holds G; it refers to the same node, so it gets this geometry too.
    drawVertexArrayList(G.get(), D);
    // A colour with a negative component was drawn in white: multiply now.
    if (negative)
        result = colourNode(result, K);
    return result;
}

// Shared by the stroke, the anti-aliased border and the feathered band. Only the sign of width
// matters: zero or more adds the quads to D, and a negative value builds the inward band. A stroke
// returns before that test, and drawing D is left to the caller.
NBRef<NBNode> QVShape::drawOutlinePolygonsToNimbrelNode(const std::vector<QVShapeEdgePolygon>& quads, double width,
                                                        const QVShapeRenderState& state, QVShapeRenderParams* P,
                                                        bool isStroke, bool projective, bool blend,
                                                        NBRef<NBGLNode>& G, NBRef<NBNode>& input,
                                                        const Matrix* matrix, QVShapeVertexArrayData& D)
{
    NBRef<NBNode> result(G.get());
    // An outward edge on a simple contour leaves the blend mode as it is; mode 3 is set only if
    // the contour is complex.
    if (!isStroke && P->fillEnabled != 0) {
        if (width >= 0 && blend)
            G->setBlendMode(3);
    } else {
        G->setBlendMode(3);
        if (isStroke) {
            // Strokes and their fringes get no matrix here, because it was handed to
            // computeOutline or computeOpenStroke.
            fillEdgeVertexArray(quads, nullptr, D, true, false);
            fillEdgeVertexArray(P->antialiasFringePolygons, nullptr, D, false, true);
            return result;
        }
    }
    if (width >= 0) {
        fillEdgeVertexArray(quads, matrix, D, false, projective);
        return result;
    }
    // Inward: the band inside the contour, opaque on it, drawn in a node of
    // its own and taken out of the fill, so the fill fades in over the
    // radius: b × (1 − s.a) through the multi-blend, or, for a colour drawn
    // white (a negative component on a complex contour), the fill's alpha
    // less the band's.
    const float o = static_cast<float>(P->fillOpacity);
    const float K[4] = {static_cast<float>(P->fillColor[0]) * o, static_cast<float>(P->fillColor[1]) * o,
                        static_cast<float>(P->fillColor[2]) * o, o};
    // These choices must match those in drawCurveToNimbrelNode, as the band has to be in the same
    // colour form as the fill it is taken out of.
    const bool gradient = shouldDrawSecondPassGradientInNimbrel(state, P);
    const bool negative = blend && (K[0] < 0 || K[1] < 0 || K[2] < 0) && !gradient;
    NBRef<NBGLNode> F = NBMakeRef<NBGLNode>();
    setUpEdgeTexture(*F, input);
    NBRef<NBNode> band = negative ? NBRef<NBNode>(NBMakeRef<NbcShapeSoftEdgeFalloff>().get())
                                  : NBRef<NBNode>(NBMakeRef<NbcShapeSoftEdgeClr>().get());
    if (negative || gradient)
        band->SetParameter(0, 1, 1, 1, 1);
    else
        band->SetParameter(0, K[0], K[1], K[2], K[3]);
    F->addFragmentShader(band.get());
    F->nbglClear();
    F->setBlendMode(3);
    // The band has vertex data of its own and is drawn at once. Adding it to D would paint it into
    // the fill instead of removing it.
    QVShapeVertexArrayData bandData;
    fillEdgeVertexArray(quads, matrix, bandData, false, false);
    drawVertexArrayList(F.get(), bandData);
    if (negative) {
        // The band is input 0 and the fill input 1. The result is still white, and
        // drawCurveToNimbrelNode tints it afterwards.
        NBRef<NbcShapeSoftEdgeSubtractAlpha> subtract = NBMakeRef<NbcShapeSoftEdgeSubtractAlpha>();
        subtract->SetInput(0, NBRef<NBNode>(F.get()));
        subtract->SetInput(1, NBRef<NBNode>(G.get()));
        return NBRef<NBNode>(subtract.get());
    }
    NBRef<NBGLMultiBlend> composed = NBMakeRef<NBGLMultiBlend>();
    composed->SetParameter(2, 0, 0, 0, 0);
    composed->SetParameter(5, state.blendingGamma, 0, 0, 0);
    composed->set(0, NBRef<NBNode>(G.get()), 9, 1.0f, 0);
    // The band is the upper layer. Where its alpha is 0.25, 0.75 of the fill remains; on the
    // contour the alpha is 1 and nothing does.
    composed->set(1, NBRef<NBNode>(F.get()), 40, 1.0f, 1);
    return NBRef<NBNode>(composed.get());
}

NBRef<NBNode> QVShape::drawAntialiasedBordersToNimbrelNode(const QVShapeRenderState& state, QVShapeRenderParams* P,
                                                           bool complexContour, NBRef<NBGLNode>& G,
                                                           QVShapeVertexArrayData& D)
{
    NBRef<NBNode> none;
    // The 2.0 serves only as a value that is not negative, which selects the outward path. That
    // path does not read the edge texture argument, so an empty one will do.
    return drawOutlinePolygonsToNimbrelNode(P->antialiasBorderPolygons, 2.0, state, P, false, true, complexContour, G,
                                            none, nullptr, D);
}

NBRef<NBNode> QVShape::drawSoftEdgesToNimbrelNode(const QVShapeRenderState& state, QVShapeRenderParams* P,
                                                  bool complexContour, NBRef<NBGLNode>& G, NBRef<NBNode>& edgeTexture,
                                                  const Matrix& matrix, QVShapeVertexArrayData& D)
{
    // The sign of the radius decides whether the band is added outside or taken from the inside,
    // and the inside case needs edgeTexture for its separate node.
    return drawOutlinePolygonsToNimbrelNode(P->softEdgePolygons, P->softEdgeRadius, state, P, false, false,
                                            complexContour, G, edgeTexture, &matrix, D);
}

NBRef<NBNode> QVShape::getOutlineNimbrelNode(const QVShapeRenderState& state, const Matrix& geometryMatrix,
                                             const Matrix&, QVShapeRenderParams* P)
{
    NBRef<NBGLNode> G = NBMakeRef<NBGLNode>();
    // The fixed 1.0 stands in for a feather, so the old anti-aliasing option gives the stroke the
    // unmirrored kernel whatever the shape's own radius is.
    setUpEdgeTexture(*G, getEdgeTextureNimbrelNode(state.renderer, getEdgeTextureKernelType(false, 1.0)));
    const float o = static_cast<float>(P->strokeOpacity);
    const float S[4] = {static_cast<float>(P->strokeColor[0]) * o, static_cast<float>(P->strokeColor[1]) * o,
                        static_cast<float>(P->strokeColor[2]) * o, o};
    // Unlike the fill, a stroke with a negative component is drawn white and tinted afterwards on
    // simple contours too.
    const bool negative = S[0] < 0 || S[1] < 0 || S[2] < 0;
    NBRef<NBNode> shader = negative ? NBRef<NBNode>(NBMakeRef<NbcShapeSoftEdgeFalloff>().get())
                                    : NBRef<NBNode>(NBMakeRef<NbcShapeSoftEdgeClr>().get());
    if (negative)
        shader->SetParameter(0, 1, 1, 1, 1);
    else
        shader->SetParameter(0, S[0], S[1], S[2], S[3]);
    G->addFragmentShader(shader.get());
    G->nbglClear();
    NBRef<NBNode> result = drawShapeOutlineToNimbrelNode(state, P, geometryMatrix, G);
    if (negative)
        result = colourNode(result, S);
    return result;
}

NBRef<NBNode> QVShape::drawShapeOutlineToNimbrelNode(const QVShapeRenderState& state, QVShapeRenderParams* P,
                                                     KWMatrix44Tmpl<double> matrix, NBRef<NBGLNode>& G)
{
    NBRef<NBNode> result(G.get());
    // The rounded contour, else the drawn part of an open written-on
    // outline, else the render contour.
    const bool writeOn = isWriteOnEffectEnabled(P);
    const QVShapeContour& C = P->roundness > 0 && getInterpolation() != kEllipse ? P->roundedContour
                              : P->closed == 0 && writeOn                      ? P->reparametrizedContour
                                                                               : P->renderContour;
    // With no width, no outline or an empty contour, the cleared node comes back with no geometry;
    // it is not a null reference.
    if (P->strokeWidth > 0 && P->drawOutline == 1 && !C.xs.empty()) {
        const bool buildLocal = !matrix.isIdentity();
        // A closed outline with write-on is also built as an open stroke, since it may have two
        // ends.
        if (P->closed != 0 && !writeOn)
            computeOutline(state, P, &C, matrix, static_cast<unsigned>(P->jointType), P->strokeWidth, buildLocal);
        else
            computeOpenStroke(state, P, &C, matrix, static_cast<unsigned>(P->jointType), P->strokeWidth, buildLocal);
        result = drawOutlineToNimbrelNode(state, P, isComplex(C), G);
    }
    return result;
}

NBRef<NBNode> QVShape::drawOutlineToNimbrelNode(const QVShapeRenderState& state, QVShapeRenderParams* P,
                                                bool complexContour, NBRef<NBGLNode>& G)
{
    QVShapeVertexArrayData D;
    NBRef<NBNode> none;
    // The return value can be dropped: for a stroke the call only fills D and hands back G, which
    // is drawn and returned below.
    drawOutlinePolygonsToNimbrelNode(P->outlinePolygons, P->strokeWidth, state, P, true, false, complexContour, G,
                                     none, nullptr, D);
    drawVertexArrayList(G.get(), D);
    return NBRef<NBNode>(G.get());
}
