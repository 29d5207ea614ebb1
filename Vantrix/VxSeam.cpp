/*
 * Draws the narrow band where two intersecting layers swap their depth order. The constructor
 * turns the segment, both planes and the depth line into a band polygon; if that stays empty, draw
 * does nothing. draw takes from mixed the layers composited in both orders and blended across the
 * depth line, and from getMask the area where that result counts. getMask caches its node, so
 * changes to the band or to neighbouring seams show only after reset. The two layers are used
 * through plain pointers and are not released here.
 */
#include <Vantrix/VxSeam.h>

#include <Vantrix/VxBlender.h>
#include <Vantrix/VxDofInfo.h>
#include <Vantrix/VxDrawerCollector.h>
#include <Vantrix/VxEdgeTexture.h>
#include <Vantrix/VxGeometryUtil.h>
#include <Vantrix/VxMaskBlender.h>
#include <Vantrix/VxNbGradientMix.h>
#include <Vantrix/VxNbGradientPlanarMix.h>
#include <Vantrix/VxNbGradientRadialMix.h>
#include <Vantrix/VxNbSeamVoronoi.h>
#include <Vantrix/VxIntersection.h>
#include <Vantrix/VxPlaneSplit.h>

#include <kernwell/KWBlend.h>
#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>

#include <nimbrel/nodes/NBGLNode.h>
#include <nimbrel/nodes/NBStencil.h>

#include <algorithm>
#include <memory>

#include <cmath>
#include <cstdio>

namespace {

// The band's width in pixels without depth of field.
constexpr double kSeamBandWidth = 1.7;

KWVector3<double> seamUnitNormal(const KWVector4<double>& p)
{
    KWVector3<double> n(p.x, p.y, p.z);
    const double len = n.length();
    return len > 0 ? n / len : n;
}

// A plane turned so that its normal faces the eye (c >= 0): a polygon's
// plane follows its winding, which says nothing about its depth order.
KWVector4<double> seamFacingEye(const KWVector4<double>& p) { return p.z < 0 ? p * -1.0 : p; }

// Pieces hang below the drawer they were split from, as in intersect, so drawers with the same
// topmost parent count as one layer. Null gives null.
VxDrawer* seamRoot(VxDrawer* d)
{
    while (d && d->parent())
        d = d->parent();
    return d;
}

} // namespace

VxSeam::VxSeam(const KWVector2<double>& start, const KWVector2<double>& end, VxDrawer* a, VxDrawer* b,
               const KWVector4<double>& depthLine)
    : _start(start), _end(end), _depthLine(depthLine), _a(a), _b(b)
{
    const KWVector4<double> rawA = a ? a->getPlane() : KWVector4<double>();
    const KWVector4<double> rawB = b ? b->getPlane() : KWVector4<double>();
    // The depth line (cut layer A against pivot B) is cA·cB·(zB − zA): its
    // sign follows the planes' windings. Taken as if both faced the eye, it
    // is positive where A lies deeper in z, whichever way the layers face.
    if (rawA.z * rawB.z < 0)
        _depthLine = _depthLine * -1.0;
    const KWVector4<double> pa = seamFacingEye(rawA);
    const KWVector4<double> pb = seamFacingEye(rawB);
    // The sum of two unit vectors points halfway between them; with unequal lengths the longer
    // normal would pull the plane to its side.
    KWVector3<double> n = seamUnitNormal(pa) + seamUnitNormal(pb);
    n.normalize(1.0000000116860974e-7);
    // The seam plane passes through the segment's start on the layer that
    // faces the eye more squarely.
    const KWVector4<double>& ref = std::fabs(pa.z) >= std::fabs(pb.z) ? pa : pb;
    if (ref.z == 0.0 || !(n.z > 0.0))
        return; // both layers edge-on: no band (projecting along z would divide by 0)
    // Solves the reference plane for z at the start point: the plane (0, 0, 1, -5) gives z0 = 5.
    // The last component of _plane then makes that point satisfy its equation.
    const double z0 = -(ref.x * start.x + ref.y * start.y + ref.w) / ref.z;
    _plane = KWVector4<double>(n.x, n.y, n.z, -(n.x * start.x + n.y * start.y + n.z * z0));

    double r0 = 0.0, r1 = 0.0;
    KWMatrix44Tmpl<double> screenToEye;
    VxDofInfo info;
    if (defocus(&screenToEye, &info)) {
        const auto radiusAt = [&](const KWVector2<double>& p) {
            const KWVector4<double> e = screenToEye.transform(KWVector4<double>(p.x, p.y, 0.0, 1.0));
            if (e.w == 0.0)
                return 0.0;
            const double r = info.radius(KWVector3<double>(e.x / e.w, e.y / e.w, e.z / e.w));
            return std::isfinite(r) ? std::max(r, 0.0) : 0.0;
        };
        r0 = radiusAt(start);
        r1 = radiusAt(end);
    }

    const KWVector2<double> seg = end - start;
    const double len = seg.length();
    KWVector2<double> w;
    if (len > 0) {
        // w has length 1/2, so the offsets below are half widths. Without blur, a segment from (0,
        // 0) to (10, 0) has w = (0.5, 0) and h = (0, 0.5), and the corners are (0, 0.85), (10,
        // 0.85), (10, -0.85) and (0, -0.85).
        w = seg / (2 * len);
    } else if (r0 > 0 || r1 > 0) {
        // A segment shrunk to a point still gets a band when there is blur; having no direction of
        // its own, it takes the y axis.
        w = KWVector2<double>(0, 1);
    } else {
        return; // no band
    }
    const KWVector2<double> h(-w.y, w.x);
    const auto add = [this](const KWVector2<double>& p) { _bounds.append(KWVector3<double>(p.x, p.y, 0)); };
    add(start - w * r0 + h * (r0 + kSeamBandWidth));
    add(end + w * r0 + h * (r1 + kSeamBandWidth));
    add(end + w * r0 - h * (r1 + kSeamBandWidth));
    add(start - w * r0 - h * (r0 + kSeamBandWidth));
    // The corners were added with z = 0 and get their depth here, x and y unchanged, so _plane has
    // to be set first.
    _bounds.projectToPlane(_plane, KWVector3<double>(0, 0, 1));
}

// _mask keeps its null default: the destructor releases it, so a pointer copied without a Retain
// would be released twice. The copy builds its own on demand.
VxSeam::VxSeam(const VxSeam& other)
    : VxDrawer(other), _start(other._start), _end(other._end), _bounds(other._bounds), _plane(other._plane),
      _depthLine(other._depthLine), _a(other._a), _b(other._b)
{
}

VxSeam::~VxSeam()
{
    if (_mask)
        _mask->Release();
}

NBRef<NBNode> VxSeam::mixed(VxBlender& blender, const NBRef<NBNode>& base)
{
    // Later draws land on top, so aOnTop draws B first and A last. Both start from the same base;
    // the given blender only supplies new instances and the renderer.
    std::unique_ptr<VxBlender> aOnTop(blender.newInstance());
    std::unique_ptr<VxBlender> bOnTop(blender.newInstance());
    if (base) {
        aOnTop->add(base, static_cast<KWBlendMode>(0), 1.0, false, false, KWPtr<KWBlendOptions>());
        bOnTop->add(base, static_cast<KWBlendMode>(0), 1.0, false, false, KWPtr<KWBlendOptions>());
    }
    if (_b)
        _b->draw(*aOnTop);
    if (_a)
        _a->draw(*aOnTop);
    if (_a)
        _a->draw(*bOnTop);
    if (_b)
        _b->draw(*bOnTop);
    const NBRef<NBNode> first = aOnTop->getOutput();
    const NBRef<NBNode> second = bOnTop->getOutput();

    const double a = _depthLine.x, b = _depthLine.y, c = _depthLine.z, d = _depthLine.w;
    const double norm = std::sqrt(a * a + b * b + c * c);
    const int R = VxEdgeTexture::getDefaultResolution();
    const NBRef<NBNode> kernel = VxEdgeTexture::getNimbrelNode(blender.getRenderer(), 3);

    KWMatrix44Tmpl<double> screenToEye;
    VxDofInfo info;
    if (defocus(&screenToEye, &info) && (info.depthMode == 0 || info.depthMode == 1) && norm > 0) {
        NBRef<VxNbGradientDOFMix> mix;
        if (info.depthMode == 1)
            mix = NBMakeRef<VxNbGradientPlanarMix>();
        else
            mix = NBMakeRef<VxNbGradientRadialMix>();
        mix->SetInputA(first.get());
        mix->SetInputB(second.get());
        mix->SetInputKernel(kernel.get());
        // The depth line is positive where A is deeper, so its negative is positive where A is
        // nearer, the side meant for the first input. Dividing by norm gives unit scale, hence the
        // test for norm above 0.
        mix->SetEq(static_cast<float>(-a / norm), static_cast<float>(-b / norm), static_cast<float>(-c / norm),
                   static_cast<float>(-d / norm));
        mix->SetInfo(info);
        mix->SetScreenToEye(screenToEye);
        mix->SetTextureRange(0.501f, static_cast<float>(R - 0.501), static_cast<float>(R - 1.002), 1.7f);
        return mix;
    }
    // Without depth of field (or with a depth mode the ramps do not know,
    // which would otherwise leave a hole along the seam): a ramp 1.7 pixels
    // wide across the depth line.
    NBRef<VxNbGradientMix> mix = NBMakeRef<VxNbGradientMix>();
    mix->SetInput(0, first);
    mix->SetInput(1, second);
    mix->SetInput(2, kernel);
    // Maps the distance from the depth line to a position in the kernel texture. With c = 0 and R
    // = 256, the line itself lands on 0.5 × 254.998 + 0.501 = 128, and points 0.85 pixels to
    // either side on 0.501 and 255.499, the limits in parameter 1.
    const double s = kSeamBandWidth * norm;
    const double k = R - 1.002;
    if (s > 0)
        mix->SetParameter(0, static_cast<float>(-a / s * k), static_cast<float>(-b / s * k),
                          static_cast<float>(-c / s * k), static_cast<float>((-d / s + 0.5) * k + 0.501));
    else
        mix->SetParameter(0, 0.0f, 0.0f, 0.0f, 0.501f);
    mix->SetParameter(1, 0.501f, static_cast<float>(R - 0.501), 0.0f, 0.0f);
    return mix;
}

void VxSeam::draw(VxBlender& given)
{
    VxBlender* blender = &given;
    // The seam brings its own mask, so it draws into the blender behind a mask blender, not
    // through it.
    if (auto* masked = dynamic_cast<VxMaskBlender*>(blender))
        blender = masked->getParentBlender();
    if (_bounds.size() == 0)
        return;
    const KWBlendMode mode = getBlendMode();
    NBRef<NBNode> mask(getMask());
    if (mode == static_cast<KWBlendMode>(34)) {
        // No single mode adds this pair as a group, so the backdrop goes into both orders and the
        // finished mix takes its place inside the mask.
        const NBRef<NBNode> base = blender->getOutput();
        const NBRef<NBNode> mix = mixed(*blender, base);
        blender->addPatch(mix, mask);
        return;
    }
    // Here the pair can be combined first and added afterwards with one mode, so no base goes in;
    // otherwise the backdrop would count twice.
    const NBRef<NBNode> mix = mixed(*blender, NBRef<NBNode>());
    NBRef<NBStencil> stencil = NBMakeRef<NBStencil>();
    stencil->SetParameter(0, 1, 0, 0, 0);
    stencil->SetParameter(1, 1, 0, 0, 0);
    stencil->SetInput(0, mix);
    stencil->SetInput(1, mask);
    blender->add(stencil, mode, 1.0, false, false, KWPtr<KWBlendOptions>());
}

void VxSeam::setPlane(const KWVector4<double>& plane)
{
    _plane = plane;
    if (_bounds.size() > 0)
        _bounds.projectToPlane(plane, KWVector3<double>(0, 0, 1));
}

void VxSeam::intersect(VxIntersection& intersection)
{
    for (VxShard* shard : intersection.shards) {
        if (!shard)
            continue;
        // The copy keeps the segment, plane and depth line, so the ramp runs on unbroken across
        // the pieces. Only the outline is replaced, and each piece builds its own mask.
        auto* piece = new VxSeam(*this);
        piece->setParent(this);
        if (intersection.collector)
            intersection.collector->add(piece);
        piece->_bounds.vertices().clear();
        for (const KWVector3<double>& p : shard->points)
            piece->_bounds.append(p);
        shard->result = piece;
    }
}

VxString VxSeam::name()
{
    VxString n("VxSeam(");
    if (_a)
        n.append(_a->name());
    n.append("/", 1);
    if (_b)
        n.append(_b->name());
    n.append(")", 1);
    return n;
}

void VxSeam::dump(const VxString& prefix)
{
    std::fprintf(stderr, "%sseam\n", prefix.c_str());
    VxString a(prefix), b(prefix);
    a.append("  sa ", 5);
    b.append("  sb ", 5);
    if (_a)
        _a->dump(a);
    if (_b)
        _b->dump(b);
}

// A missing layer counts as 48. Modes 48 and 5 give 5, two 48s give 48, and 5 with 7 gives 34; 5
// with 5 gives 5 only if KWBlend calls that mode associative, since the layers are grouped before
// the backdrop joins.
KWBlendMode VxSeam::getBlendMode()
{
    const KWBlendMode a = _a ? _a->getBlendMode() : static_cast<KWBlendMode>(48);
    const KWBlendMode b = _b ? _b->getBlendMode() : static_cast<KWBlendMode>(48);
    if (a == static_cast<KWBlendMode>(48))
        return b;
    if (b == static_cast<KWBlendMode>(48) || (a == b && KWBlend::isAssociative(a)))
        return a;
    return static_cast<KWBlendMode>(34);
}

bool VxSeam::defocus(KWMatrix44Tmpl<double>* matrix, VxDofInfo* info)
{
    if (_a && _a->defocus(matrix, info))
        return true;
    return _b && _b->defocus(matrix, info);
}

NBNode* VxSeam::getMask()
{
    if (_mask)
        return _mask;
    NBRef<NBGLNode> band = NBMakeRef<NBGLNode>();
    band->nbglClear();
    band->nblColor4f(1, 1, 1, 1);
    band->nblBegin(NBGLNode::kTriangleFan);
    for (int i = 0; i < _bounds.size(); ++i)
        band->nblVertex2f(static_cast<float>(_bounds.pos()[i].x), static_cast<float>(_bounds.pos()[i].y));
    band->nblEnd();
    NBRef<NBNode> mask = band;
    voronoiCut(mask, _a);
    voronoiCut(mask, _b);
    _mask = mask.get();
    // The local reference ends with this method, so the cache takes its own, which reset or the
    // destructor gives back.
    _mask->Retain();
    return _mask;
}

void VxSeam::voronoiCut(NBRef<NBNode>& mask, VxDrawer* drawer)
{
    VxDrawer* const rootA = seamRoot(_a);
    VxDrawer* const rootB = seamRoot(_b);
    const auto direction = [](const VxSeam* s) {
        KWVector2<double> u = s->_end - s->_start;
        const double len = u.length();
        if (len >= 1e-7)
            u = u / len;
        return u;
    };
    const KWVector2<double> u = direction(this);
    for (VxDrawer* d = drawer; d; d = d->parent()) {
        KWPtrArray<VxSeam>& others = d->getIntersections();
        for (int i = 0; i < others.count(); ++i) {
            VxSeam* q = others[i];
            if (!q || q == this)
                continue;
            // Comparing roots in either order makes pieces count as their layer, so parts of one
            // seam do not cut each other.
            VxDrawer* const qa = seamRoot(q->_a);
            VxDrawer* const qb = seamRoot(q->_b);
            if ((qa == rootA && qb == rootB) || (qa == rootB && qb == rootA))
                continue; // the same two layers: no cut
            if (!vxDoPolygonsOverlap(&_bounds, &q->_bounds))
                continue;
            const KWVector2<double> v = direction(q);
            NBRef<VxNbSeamVoronoi> cut = NBMakeRef<VxNbSeamVoronoi>();
            cut->SetParameter(0, static_cast<float>(_start.x), static_cast<float>(_start.y),
                              static_cast<float>(_end.x), static_cast<float>(_end.y));
            cut->SetParameter(1, static_cast<float>(u.x), static_cast<float>(u.y), static_cast<float>(u.y),
                              static_cast<float>(-u.x));
            cut->SetParameter(2, static_cast<float>(q->_start.x), static_cast<float>(q->_start.y),
                              static_cast<float>(q->_end.x), static_cast<float>(q->_end.y));
            cut->SetParameter(3, static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.y),
                              static_cast<float>(-v.x));
            // Each cut reads the mask built so far, so every overlapping neighbour adds one node
            // to the chain.
            cut->SetInput(0, mask);
            mask = cut;
        }
    }
}

// Call this after the band or neighbouring seams change; the next getMask rebuilds both band and
// cuts.
bool VxSeam::reset()
{
    const bool had = _mask != nullptr;
    if (_mask)
        _mask->Release();
    _mask = nullptr;
    return had;
}
