#include <Letterloom/TXShaderRender.h>

#include <Letterloom/Nodes/NbcTXCurveRender.h>
#include <Letterloom/TXCoreTextGlyph.h>
#include <Letterloom/TXFont.h>
#include <Letterloom/TXGlyphRequest.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWException.h>

#include <nimbrel/nodes/NBGLNode.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using CurveMatrix = KWMatrix44Tmpl<double>;

// m · (x, y, 0, 1).
void curveProject(const CurveMatrix& m, double x, double y, double out[4])
{
    for (int r = 0; r < 4; ++r)
        out[r] = m(r, 0) * x + m(r, 1) * y + m(r, 3);
}

// The inverse of m within the plane z = 0: pixel (x, y, ·, 1) to the plane
// point (x, y, 0, w) that m takes there; false when m flattens the plane or
// is not finite.
bool planarInverse(const CurveMatrix& m, CurveMatrix& out)
{
    CurveMatrix inverse;
    if (!inverse.planarInverseZ(m, 1e-300))
        return false;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(inverse(r, c)))
                return false;
    out = inverse;
    return true;
}

} // namespace

TXShaderRender::TXShaderRender(std::shared_ptr<TXTextObject> object, const QVRenderParams& p)
    : TXTextObjectRender(std::move(object), p)
{
}

TXShaderRender::~TXShaderRender() = default;

KWPtr<VxImageSource> TXShaderRender::clone() const
{
    auto* copy = new TXShaderRender(textObject, params);
    copySettingsTo(*copy);
    copy->drawTriangles = drawTriangles;
    copy->curveNeighbourAA = curveNeighbourAA;
    return KWPtr<VxImageSource>(copy);
}

int TXShaderRender::pixelTransformSupport(const VxRenderParameters&)
{
    return 6;
}

uint64_t TXShaderRender::estimateRenderMemory(std::set<KWHash128>&)
{
    return 0;
}

TXShaderRender::Shading TXShaderRender::shadingOf(int kind, int edgeMode, bool neighbourAA)
{
    Shading s;
    if (kind == 3 && (!neighbourAA || edgeMode == 3))
        return s;
    s.drawn = true;
    s.curve = edgeMode == 4 ? 0.0f : 1.0f;
    if (edgeMode == 4)
        s.sign = kind == 0 ? -1.0f : 1.0f;
    else
        s.sign = kind == 2 || (neighbourAA && edgeMode == 2) ? 1.0f : -1.0f;
    s.aa = kind == 1 || kind == 2 || edgeMode == 4 || (neighbourAA && (edgeMode == 1 || edgeMode == 2)) ? 1.0f : 0.0f;
    return s;
}

int TXShaderRender::obliqueSupersampling(const CurveMatrix& m, double side, double limit)
{
    // The projected origin and unit points, and the angle of the two
    // difference vectors.
    double o[4], x[4], y[4];
    curveProject(m, 0.0, 0.0, o);
    curveProject(m, 1.0, 0.0, x);
    curveProject(m, 0.0, 1.0, y);
    double a[3], b[3];
    for (int k = 0; k < 3; ++k) {
        a[k] = x[k] / x[3] - o[k] / o[3];
        b[k] = y[k] / y[3] - o[k] / o[3];
    }
    const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    const double cosine = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (la * lb);
    if (!std::isfinite(cosine))
        return 0;
    const double angle = std::acos(std::clamp(cosine, -1.0, 1.0));
    const double B = std::min(std::numbers::pi - angle, angle);
    if (!std::isfinite(B) || std::fabs(B) < 1e-7)
        return 0;
    const double s = std::floor(0.5 / B + 1e-7);
    if (s <= 1.0)
        return 1;
    // Finer only as far as the glyph stays within the largest image side.
    const double most = side > 0.0 && std::isfinite(side) ? std::floor(limit / side) : s;
    return static_cast<int>(std::max(1.0, std::min(s, most)));
}

double TXShaderRender::glyphSide(const CurveMatrix& m)
{
    CurveMatrix copy = m;
    const KWRect<double> bounds = textObject->getTextureBounds(params, strokeOutline, strokeWidth, copy, false, false);
    return std::max(bounds.width, bounds.height);
}

TXCoreTextGlyph* TXShaderRender::readyGlyph()
{
    if (!textObject)
        return nullptr;
    TXGlyphRequest request;
    TXCoreTextGlyph* glyph = textObject->getSystemGlyph(params.getTime(), &request);
    curveGlyph = glyph;
    if (!glyph)
        return nullptr;
    glyph->init(0);
    return glyph->pathValid.load() ? glyph : nullptr;
}

bool TXShaderRender::takesCurvePath(const VxAgent& agent)
{
    const KWPtr<QVRenderParams::SharedInfo>& shared = params.getSharedInfo();
    if (!shared)
        throw KWNullPointerException();
    if (shared->parameters.count(kForceCurvePathKey))
        return true;
    if (params.getRenderState().get360())
        return false;
    const CurveMatrix m = agent.pixelTransform ? *agent.pixelTransform : CurveMatrix();
    if (!useCurveShader(m))
        return false;
    // An outline that did not build or tessellate is drawn from textures.
    return readyGlyph() != nullptr;
}

void TXShaderRender::fixPixelTransform(VxAgent& agent, CurveMatrix* m, const VxRenderParameters& parameters)
{
    if (!m || !textObject || !useCurveShader(*m)) {
        TXTextObjectRender::fixPixelTransform(agent, m, parameters);
        return;
    }
    VxImageSource::fixPixelTransform(agent, m, parameters);
    const int s = obliqueSupersampling(*m, glyphSide(*m), TXCoreTextGlyph::kMaxImageSide);
    if (s > 1) {
        CurveMatrix finer;
        finer(0, 0) = s;
        finer(1, 1) = s;
        *m = finer * *m;
    }
}

NBRef<NBNode> TXShaderRender::getNimbrel(VxAgent& agent)
{
    if (agent.renderParameters)
        agent.setActualColorSpace(agent.renderParameters->getWorkingColorSpace());
    if (!takesCurvePath(agent))
        return TXTextObjectRender::getNimbrel(agent);
    const CurveMatrix m = agent.pixelTransform ? *agent.pixelTransform : CurveMatrix();
    // Edge-on, or a projection without axes: nothing to see.
    if (obliqueSupersampling(m, 0.0, TXCoreTextGlyph::kMaxImageSide) == 0)
        return NBRef<NBNode>();
    return getNimbrelShader(agent);
}

NBRef<NBNode> TXShaderRender::getNimbrelShader(VxAgent& agent)
{
    TXCoreTextGlyph* glyph = readyGlyph();
    if (!glyph)
        return NBRef<NBNode>();
    const TXTextStyle* style = textObject->styleRun ? textObject->styleRun->getStyle().get() : nullptr;
    const double size = style ? style->getSize(params.getTime(), 0.0) : 0.0;
    const float c = static_cast<float>(size / TXFontGetPathFontSize());
    if (!(c > 0.0f) || !std::isfinite(c))
        return NBRef<NBNode>();
    const double e = 1.0 / c;

    // R′: pixels back to path units, within the glyph's plane (a pixel's
    // depth is not drawn, so the inverse is taken of the plane's map alone;
    // it is the whole inverse where the pixel transform keeps depth apart);
    // P′: path units to pixels.
    CurveMatrix P = agent.pixelTransform ? *agent.pixelTransform : CurveMatrix();
    CurveMatrix R;
    if (!planarInverse(P, R))
        return NBRef<NBNode>();
    if (e != 1.0)
        for (int k = 0; k < 4; ++k) {
            R(0, k) *= e;
            R(1, k) *= e;
        }
    if (c != 1.0f)
        for (int r = 0; r < 4; ++r) {
            P(r, 0) *= c;
            P(r, 1) *= c;
        }

    NBRef<NBGLNode> node = NBMakeRef<NBGLNode>();
    node->nbglActiveTexture(NBGLNode::kTexture0);
    node->nbglTexParameteri(NBGLNode::kTextureRectangle, NBGLNode::kMinFilter, NBGLNode::kLinear);
    node->nbglTexParameteri(NBGLNode::kTextureRectangle, NBGLNode::kMagFilter, NBGLNode::kLinear);
    NBRef<NbcTXCurveRender> fragment = NBMakeRef<NbcTXCurveRender>();
    node->addFragmentShader(fragment.get());
    node->nbglClear();
    if (!drawTriangles)
        return NBRef<NBNode>(node.get());

    // One primitive of all the triangles: they tile the glyph's frame, so
    // each pixel centre lies in one of them, as when each is its own.
    // Painted as the standard source paints its image: in the attribute's
    // colour when it colours the glyph, else white for the fill above it.
    if (colorize)
        node->nblColor4f(color.getRed(), color.getGreen(), color.getBlue(), 1.0f);
    else
        node->nblColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    node->nblBegin(NBGLNode::kTriangles);
    for (const PTTriangle* t : glyph->triangles()) {
        const Shading s = shadingOf(t->kind, t->shadingKind, curveNeighbourAA);
        if (!s.drawn)
            continue;
        const CurveMatrix C = t->curveMatrix * R;
        double at[3][4];
        bool visible = true;
        for (int k = 0; k < 3 && visible; ++k) {
            curveProject(P, t->v[k].x, t->v[k].y, at[k]);
            // Behind the eye (or on its plane, which lands nowhere).
            visible = at[k][3] > 0.0 && std::isfinite(at[k][0] / at[k][3]) && std::isfinite(at[k][1] / at[k][3]);
        }
        if (!visible)
            continue;
        auto row = [&](int r, int unit) {
            node->nblMultiTexCoord4f(unit, static_cast<float>(C(r, 0)), static_cast<float>(C(r, 1)),
                                     static_cast<float>(C(r, 2)), static_cast<float>(C(r, 3)));
        };
        for (int k = 0; k < 3; ++k) {
            double uv[4];
            curveProject(t->curveMatrix, t->v[k].x, t->v[k].y, uv);
            const double w = at[k][3];
            node->nblMultiTexCoord4f(0, static_cast<float>(uv[0]), static_cast<float>(uv[1]),
                                     static_cast<float>(uv[2]), static_cast<float>(uv[3]));
            node->nblMultiTexCoord4f(1, static_cast<float>(at[k][0] / w), static_cast<float>(at[k][1] / w),
                                     static_cast<float>(at[k][2] / w), 1.0f);
            node->nblMultiTexCoord4f(2, s.curve, s.sign, s.aa, 0.0f);
            row(0, 3);
            row(1, 4);
            row(3, 5);
            node->nblVertex2f(static_cast<float>(at[k][0] / w), static_cast<float>(at[k][1] / w));
        }
    }
    node->nblEnd();
    return NBRef<NBNode>(node.get());
}
