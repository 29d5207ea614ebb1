/*
 * Implements a two-component position channel whose X and Y curves can also be read as the control
 * points of a path. An outline's segments become keyframes one second apart, and the curves'
 * snapshots then become a measured spline that the length and sampling queries share. The latest
 * spline is kept behind an atomic shared pointer, so const readers on several threads can replace
 * it without a lock. An optional matrix changes how distance is measured, while sampled points
 * come back in the channel's own coordinates.
 */
#include <paramlink/QVChannelPosition.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelCurve.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveData.h>
#include <paramlink/QVFactoryIDs.h>
#include <paramlink/QVSplinePath.h>

#include <cfloat>
#include <cmath>

const KWUUID QVChannelPosition::kFactoryID = QVFactoryIDs::kChannelPosition;
const KWUUID QVChannelPosition::kFactoryParentID = QVFactoryIDs::kChannel2D;

QVChannelFactory* getQVChannelPosition_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelPosition>::getInstance();
}

QVChannelPosition::QVChannelPosition(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                     std::uint64_t flags, std::uint32_t components, const QVChannelImpl* impl,
                                     const QVChannelInfo* info)
    : QVChannel2D(getQVChannelPosition_FactoryBase(), name, parent, id, flags, components, impl, info)
{
}

// Lets a derived class hand in its own factory, as QVChannelPositionPercent does; the constructor
// above fixes this class's factory.
QVChannelPosition::QVChannelPosition(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                     std::uint32_t id, std::uint64_t flags, std::uint32_t components,
                                     const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel2D(factory, name, parent, id, flags, components, impl, info)
{
}

QVChannelPosition::QVChannelPosition(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannel2D(factory, name, nullptr, id, 0)
{
}

// _mappedPath is not copied, so the copy measures its own path when first asked.
QVChannelPosition::QVChannelPosition(const QVChannelPosition& other, QVChannelFolder* parent)
    : QVChannel2D(other, parent),
      _showsMotionPath(other._showsMotionPath)
{
}

QVChannelPosition::~QVChannelPosition() = default;

QVChannelBase* QVChannelPosition::clone() const
{
    return new QVChannelPosition(*this, nullptr);
}

void QVChannelPosition::setPosition(const CMTime& t, double x, double y, bool userEdit)
{
    setValue(t, x, y, userEdit);
}

void QVChannelPosition::offsetPosition(double dx, double dy, const CMTime& t, bool userEdit)
{
    // The curves' values, not the chain's: an offset moves the animation the
    // behaviours start from.
    const double x = getX().getCurveValue(t);
    const double y = getY().getCurveValue(t);
    // If a behaviour adds 3 to a curve value of 10, a dx of 5 writes 15, not 18.
    setValue(t, x + dx, y + dy, userEdit);
}

// ---- Paths made from outlines -------------------------------------------------------------

struct QVChannelPosition::MappedPath {
    // Addresses of the two snapshots the path was made from. getShapePath compares them with the
    // current snapshots and does not read through them.
    const QVCurveData* x = nullptr;
    const QVCurveData* y = nullptr;
    // False for a null or identity matrix; the matrix below is then neither filled in nor
    // compared.
    bool mapped = false;
    KWMatrix44Tmpl<double> matrix;
    std::shared_ptr<const QVSplinePath> path;
};

namespace {

std::shared_ptr<QVCurveData> makePathCurve(std::vector<QVKeyframe> keys)
{
    auto data = std::make_shared<QVCurveData>();
    // The limits span the whole double range, so mapped coordinates of any finite size fit between
    // them.
    data->minimum = -DBL_MAX;
    data->maximum = DBL_MAX;
    data->interpolation = kQVInterpolationBezier;
    data->keys = std::move(keys);
    data->rebuildCache();
    return data;
}

KWVector2<double> mapPathPoint(const KWMatrix44Tmpl<double>& m, double px, double py)
{
    // Treats the point as (px, py, 0, 1), which is why the matrix's third column does not appear.
    // The division by w below applies perspective: x = 10 with w = 2 gives 5.
    const double x = m(0, 0) * px + m(0, 1) * py + m(0, 3);
    const double y = m(1, 0) * px + m(1, 1) * py + m(1, 3);
    double w = m(3, 0) * px + m(3, 1) * py + m(3, 3);
    // Keeps the divisor away from zero without changing its side: w = 0 becomes 1e-5, so x = 3
    // maps to 300000 instead of infinity, and w = -1e-7 becomes -1e-5.
    if (std::fabs(w) < 1e-5)
        w = w < 0 ? -1e-5 : 1e-5;
    return {x / w, y / w};
}

} // namespace

void QVChannelPosition::generatePathFromShape(const QVChannelCurve& curve, bool closed, const CMTime& t,
                                              std::uint32_t kind)
{
    // The closed flag matters only to getSegments; no closing key is added here.
    const std::vector<QVCurveSegment> segments = curve.getSegments(t, kind, closed);
    std::vector<QVKeyframe> xs;
    std::vector<QVKeyframe> ys;
    auto key = [](double second, double value) {
        QVKeyframe k;
        k.time = CMTimeMakeWithSeconds(second, 262144);
        k.value = value;
        k.interpolation = kQVInterpolationBezier;
        return k;
    };
    // An outline without segments still gives a one-key path at its first enabled vertex. With no
    // enabled vertex both key lists stay empty, and the curves are set to that.
    if (segments.empty()) {
        const std::vector<std::size_t> enabled = curve.getEnabledVerticesList(t);
        if (!enabled.empty()) {
            double px = 0, py = 0;
            curve.getVertexValue(enabled.front(), t, px, py);
            xs.push_back(key(0, px));
            ys.push_back(key(0, py));
        }
    }
    for (std::size_t s = 0; s < segments.size(); ++s) {
        const QVCurveSegment& seg = segments[s];
        // The first segment alone adds its start point. Later segments start from the key their
        // predecessor left, so three segments make four keys, at 0, 1, 2 and 3 seconds.
        if (s == 0) {
            xs.push_back(key(0, seg.p0.x));
            ys.push_back(key(0, seg.p0.y));
        }
        // Tangents are offsets from their key. Handles a third of a second from both ends make
        // time run linearly along the segment, so the time within it equals the Bezier parameter.
        // For p0.x = 0, c0.x = 10, c1.x = 20 and p1.x = 30, the out tangent is 10 and the next
        // key's in tangent is -10.
        xs.back().outTangentTime = ys.back().outTangentTime = 1.0 / 3.0;
        xs.back().outTangentValue = seg.c0.x - seg.p0.x;
        ys.back().outTangentValue = seg.c0.y - seg.p0.y;
        QVKeyframe kx = key(static_cast<double>(s + 1), seg.p1.x);
        QVKeyframe ky = key(static_cast<double>(s + 1), seg.p1.y);
        kx.inTangentTime = ky.inTangentTime = -1.0 / 3.0;
        kx.inTangentValue = seg.c1.x - seg.p1.x;
        ky.inTangentValue = seg.c1.y - seg.p1.y;
        // A last key without an out tangent would get a default one; the
        // path ends there, so give it a flat one of the same time.
        kx.outTangentTime = ky.outTangentTime = 1.0 / 3.0;
        // Pushed last, so that back() in the next pass is this key and receives that segment's out
        // tangent.
        xs.push_back(kx);
        ys.push_back(ky);
    }
    getX().getCurve()->setKeyframes(std::move(xs));
    getY().getCurve()->setKeyframes(std::move(ys));
}

std::shared_ptr<const QVSplinePath> QVChannelPosition::getShapePath(const KWMatrix44Tmpl<double>* matrix) const
{
    // Each snapshot is taken once and used for both the comparison and the build, so the entry's
    // addresses match the keys its path was made from.
    std::shared_ptr<const QVCurveData> x = getX().getCurve()->snapshot();
    std::shared_ptr<const QVCurveData> y = getY().getCurve()->snapshot();
    const bool mapped = matrix && !matrix->isIdentity();
    std::shared_ptr<const MappedPath> cached = _mappedPath.load(std::memory_order_acquire);
    if (cached && cached->x == x.get() && cached->y == y.get() && cached->mapped == mapped &&
        (!mapped || cached->matrix == *matrix))
        return cached->path;
    // A fresh entry is filled in and then published whole; the old one is left alone because
    // another thread may still be reading it.
    auto entry = std::make_shared<MappedPath>();
    entry->x = x.get();
    entry->y = y.get();
    entry->mapped = mapped;
    if (!mapped) {
        entry->path = std::make_shared<const QVSplinePath>(x, y, nullptr);
    } else {
        entry->matrix = *matrix;
        std::vector<QVKeyframe> mx = x->keys;
        std::vector<QVKeyframe> my = y->keys;
        // X and Y keys are paired by index, because a mapped x depends on both coordinates. Key
        // times and tangent times stay as they are, so a parameter means the same place on the
        // mapped and unmapped paths.
        for (std::size_t k = 0; k < mx.size() && k < my.size(); ++k) {
            const double px = mx[k].value, py = my[k].value;
            const KWVector2<double> p = mapPathPoint(*matrix, px, py);
            // A tangent is an offset and can't be mapped alone: its end point is mapped and the
            // mapped key subtracted. With scale 2 and shift 100, value 10 and tangent 3 become 120
            // and 126, hence tangent 6.
            const KWVector2<double> in = mapPathPoint(*matrix, px + mx[k].inTangentValue, py + my[k].inTangentValue);
            const KWVector2<double> out =
                mapPathPoint(*matrix, px + mx[k].outTangentValue, py + my[k].outTangentValue);
            mx[k].value = p.x;
            my[k].value = p.y;
            mx[k].inTangentValue = in.x - p.x;
            my[k].inTangentValue = in.y - p.y;
            mx[k].outTangentValue = out.x - p.x;
            my[k].outTangentValue = out.y - p.y;
        }
        entry->path = std::make_shared<const QVSplinePath>(makePathCurve(std::move(mx)), makePathCurve(std::move(my)),
                                                           nullptr);
    }
    // Two threads may measure the same state at once; either result will do.
    _mappedPath.store(entry, std::memory_order_release);
    return entry->path;
}

// The time is ignored because the curves' times serve as path parameters here.
double QVChannelPosition::getLength(const CMTime& /*t*/, const KWMatrix44Tmpl<double>* matrix) const
{
    return getShapePath(matrix)->getLength();
}

void QVChannelPosition::getPositionsReparametrizedWithRange(const CMTime& /*t*/, std::size_t count,
                                                            std::vector<double>& x, std::vector<double>& y,
                                                            std::vector<double>& parameters,
                                                            const KWMatrix44Tmpl<double>* matrix) const
{
    x.clear();
    y.clear();
    parameters.clear();
    const std::shared_ptr<const QVSplinePath> measured = getShapePath(matrix);
    // The mapped path sets the spacing and the unmapped one supplies the points. This second
    // request replaces the single kept entry; measured holds its own reference and stays valid.
    const std::shared_ptr<const QVSplinePath> own = matrix && !matrix->isIdentity() ? getShapePath(nullptr) : measured;
    const double length = measured->getLength();
    // The vectors were cleared above, so a path that can't be sampled returns them empty.
    if (count == 0 || !std::isfinite(length) || measured->getEndParameter() <= measured->getStartParameter())
        return;
    count = std::min<std::size_t>(count, std::size_t(1) << 20);
    // The ends meet: the last sample would repeat the first.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, z = 0;
    own->getPoint(own->getStartParameter(), x0, y0, z);
    own->getPoint(own->getEndParameter(), x1, y1, z);
    const bool loop = std::fabs(x0 - x1) < 1e-7 && std::fabs(y0 - y1) < 1e-7;
    // With a count of 4 and a length of 100, an open path gives five samples, at 0, 25, 50, 75 and
    // the end, while a loop gives the first four.
    const std::size_t samples = loop ? count : count + 1;
    x.reserve(samples);
    y.reserve(samples);
    parameters.reserve(samples);
    for (std::size_t k = 0; k < samples; ++k) {
        // The last sample of an open path takes the end parameter directly, so rounding in the
        // length lookup can't leave it short of the end.
        const double p = k == count ? measured->getEndParameter()
                                    : measured->getParameterAtLength(length * static_cast<double>(k) /
                                                                     static_cast<double>(count));
        double px = 0, py = 0;
        own->getPoint(p, px, py, z);
        x.push_back(px);
        y.push_back(py);
        parameters.push_back(p);
    }
}
