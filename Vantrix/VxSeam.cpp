#include <Vantrix/VxSeam.h>

#include <Vantrix/VxDrawerCollector.h>
#include <Vantrix/VxIntersection.h>
#include <Vantrix/VxPlaneSplit.h>

#include <kernwell/KWException.h>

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

} // namespace

VxSeam::VxSeam(const KWVector2<double>& start, const KWVector2<double>& end, VxDrawer* target, VxDrawer* pivot,
               const KWVector4<double>& depthLine)
    : _start(start), _end(end), _depthLine(depthLine), _target(target), _pivot(pivot)
{
    const KWVector4<double> pa = target ? target->getPlane() : KWVector4<double>();
    const KWVector4<double> pb = pivot ? pivot->getPlane() : KWVector4<double>();
    KWVector3<double> n = seamUnitNormal(pa) + seamUnitNormal(pb);
    n.normalize(1.0000000116860974e-7);
    const double z0 = -(pa.x * start.x + pa.y * start.y + pa.w) / pa.z;
    _plane = KWVector4<double>(n.x, n.y, n.z, -(n.x * start.x + n.y * start.y + n.z * z0));

    const KWVector2<double> seg = end - start;
    const double len = seg.length();
    if (!(len > 0))
        return; // no band without depth of field
    const KWVector2<double> w = seg / (2 * len);
    const KWVector2<double> h(-w.y, w.x);
    const auto add = [this](const KWVector2<double>& p) { _bounds.append(KWVector3<double>(p.x, p.y, 0)); };
    add(start + h * kSeamBandWidth);
    add(end + h * kSeamBandWidth);
    add(end - h * kSeamBandWidth);
    add(start - h * kSeamBandWidth);
    _bounds.projectToPlane(_plane, KWVector3<double>(0, 0, 1));
}

VxSeam::VxSeam(const VxSeam& other)
    : VxDrawer(other), _start(other._start), _end(other._end), _bounds(other._bounds), _plane(other._plane),
      _depthLine(other._depthLine), _target(other._target), _pivot(other._pivot)
{
}

VxSeam::~VxSeam() = default;

void VxSeam::draw(VxBlender&) { throw KWUnsupportedOperationException("not implemented yet"); }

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
    if (_target)
        n.append(_target->name());
    n.append("/", 1);
    if (_pivot)
        n.append(_pivot->name());
    n.append(")", 1);
    return n;
}

void VxSeam::dump(const VxString& prefix)
{
    std::fprintf(stderr, "%sseam\n", prefix.c_str());
    VxString a(prefix), b(prefix);
    a.append("  sa ", 5);
    b.append("  sb ", 5);
    if (_target)
        _target->dump(a);
    if (_pivot)
        _pivot->dump(b);
}

KWBlendMode VxSeam::getBlendMode() { throw KWUnsupportedOperationException("not implemented yet"); }

bool VxSeam::defocus(KWMatrix44Tmpl<double>* matrix, VxDofInfo* info)
{
    if (_target && _target->defocus(matrix, info))
        return true;
    return _pivot && _pivot->defocus(matrix, info);
}

NBNode* VxSeam::getMask() { throw KWUnsupportedOperationException("not implemented yet"); }

bool VxSeam::reset()
{
    const bool had = _mask != nullptr;
    _mask = nullptr;
    return had;
}
