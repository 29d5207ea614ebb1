/*
 * Implements a three-component position channel that also serves as a path in space, where key i
 * sits at i seconds and each control point can carry a binormal. The snapshots of the X, Y and Z
 * curves become one measured spline, shared by the length, distance and orientation queries.
 * Binormals live beside the curves in a table keyed by the X keys' handles, and a changed table is
 * published whole through an atomic pointer. Loading takes two steps: attributes are collected by
 * point index, then tied to handles once the keys have been read.
 */
#include <paramlink/QVChannelPosition3D.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveData.h>
#include <paramlink/QVFactoryIDs.h>
#include <paramlink/QVChannelScope.h>
#include <paramlink/QVSplinePath.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWScope.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

const KWUUID QVChannelPosition3D::kFactoryID = QVFactoryIDs::kChannelPosition3D;
const KWUUID QVChannelPosition3D::kFactoryParentID = QVFactoryIDs::kChannel3D;

namespace {

// The path position's own attribute of the "parameter" element. Saved in
// project files: name and number are frozen (apart from the folder's 130
// and the gradient's 131, 132).
constexpr std::uint32_t kBinormalsAttribute = 133;

const KWScope kPosition3DAttributeScope[] = {
    {"binormals", kQVChannelScopeParameter, kBinormalsAttribute},
    {nullptr, 0, 0},
};

// Shortest text that reads back to the same double.
void appendBinormalNumber(std::string& out, double v)
{
    // The shortest form of a double needs at most 24 characters, as in -2.2250738585072014e-308,
    // so the conversion can't run out of room and its error code is not tested.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, result.ptr);
}

} // namespace

QVChannelFactory* getQVChannelPosition3D_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelPosition3D>::getInstance();
}

QVChannelPosition3D::QVChannelPosition3D(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                         std::uint64_t flags, std::uint32_t components, const QVChannelImpl* impl,
                                         const QVChannelInfo* info)
    : QVChannel3D(getQVChannelPosition3D_FactoryBase(), name, parent, id, flags, components, impl, info)
{
}

QVChannelPosition3D::QVChannelPosition3D(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                         std::uint32_t id, std::uint64_t flags, std::uint32_t components,
                                         const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel3D(factory, name, parent, id, flags, components, impl, info)
{
}

QVChannelPosition3D::QVChannelPosition3D(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannel3D(factory, name, nullptr, id, 0)
{
}

// The copy shares the binormal table instead of duplicating it. setBinormals replaces a channel's
// table and never edits it in place, so a later change to one channel does not reach the other.
// The measured spline is not copied.
QVChannelPosition3D::QVChannelPosition3D(const QVChannelPosition3D& other, QVChannelFolder* parent)
    : QVChannel3D(other, parent),
      _showsMotionPath(other._showsMotionPath),
      _worldCoordinates(other._worldCoordinates),
      _binormals(other._binormals.load(std::memory_order_acquire))
{
}

QVChannelPosition3D::~QVChannelPosition3D() = default;

QVChannelBase* QVChannelPosition3D::clone() const
{
    return new QVChannelPosition3D(*this, nullptr);
}

void QVChannelPosition3D::setPosition(const CMTime& t, double x, double y, double z, bool userEdit)
{
    setValue(t, x, y, z, userEdit);
}

void QVChannelPosition3D::offsetPosition(double dx, double dy, double dz, const CMTime& t, bool userEdit)
{
    // The curves' values, not the chain's: an offset moves the animation the
    // behaviours start from.
    const double x = getX().getCurveValue(t);
    const double y = getY().getCurveValue(t);
    const double z = getZ().getCurveValue(t);
    setValue(t, x + dx, y + dy, z + dz, userEdit);
}

// ---- Parametric paths -----------------------------------------------------------------------------------------

double QVChannelPosition3D::getParametricRange() const
{
    CMTime last = kCMTimeZero;
    // X's last key stands for all three curves: four keys at 0 to 3 seconds give 3.0. A curve
    // without keys gives 0.
    return getX().getCurve()->getKeyframeMaxTime(last) ? CMTimeGetSeconds(last) : 0.0;
}

std::shared_ptr<const QVSplinePath> QVChannelPosition3D::getSplinePath() const
{
    std::shared_ptr<const QVCurveData> x = getX().getCurve()->snapshot();
    std::shared_ptr<const QVCurveData> y = getY().getCurve()->snapshot();
    std::shared_ptr<const QVCurveData> z = getZ().getCurve()->snapshot();
    // The kept path is reused only while all three snapshots are the ones it was built from, so a
    // changed curve is noticed here without a call to reparametrizeChannel.
    std::shared_ptr<const QVSplinePath> path = _splinePath.load(std::memory_order_acquire);
    if (path && path->isBuiltFrom(x.get(), y.get(), z.get()))
        return path;
    // Two threads may measure the same state at once; either result will do.
    path = std::make_shared<const QVSplinePath>(std::move(x), std::move(y), std::move(z));
    _splinePath.store(path, std::memory_order_release);
    return path;
}

double QVChannelPosition3D::getLength(const CMTime& /*t*/) const { return getSplinePath()->getLength(); }

bool QVChannelPosition3D::getPositionReparametrizedWithRange(const CMTime& /*t*/, double distance, double& x,
                                                             double& y, double& z, double& parameter) const
{
    const std::shared_ptr<const QVSplinePath> path = getSplinePath();
    // One control point has no extent to travel along. The outputs are left untouched in that
    // case.
    if (getX().getNumberOfKeyframes() < 2)
        return false;
    // The distance is an arc length, not a fraction. On a path 100 long, -5 gives the start and
    // 130 gives the end.
    parameter = path->getParameterAtLength(std::clamp(distance, 0.0, path->getLength()));
    path->getPoint(parameter, x, y, z);
    return true;
}

void QVChannelPosition3D::reparametrizeChannel()
{
    // Dropping the kept path forces a new measurement, made at once so that the next query finds
    // it ready.
    _splinePath.store(nullptr, std::memory_order_release);
    getSplinePath();
}

bool QVChannelPosition3D::closeParametricCurve()
{
    if (getX().getNumberOfKeyframes() < 2)
        return false;
    // Each result gets its own variable because a single && chain would skip Y and Z after a
    // failure in X, leaving the components out of step.
    const bool x = getX().closeParametricCurve();
    const bool y = getY().closeParametricCurve();
    const bool z = getZ().closeParametricCurve();
    return x && y && z;
}

// Inserts a control point into all three curves and returns its index, or -1 for a non-finite
// argument, before anything is changed. The time only chooses the place: with keys at 0, 1 and 2
// seconds, t = 1.5 gives index 2 and the old key 2 moves to 3 seconds.
int QVChannelPosition3D::insertBezierPoint(const CMTime& t, double x, double y, double z)
{
    const double at = CMTimeGetSeconds(t);
    if (!std::isfinite(at) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return -1;
    // Path parameters are times of this scale (key i at i seconds).
    constexpr CMTimeScale kScale = 262144;
    constexpr std::uint32_t kBezier = 4;
    QVChannel* components[3] = {&getX(), &getY(), &getZ()};
    const double values[3] = {x, y, z};
    int index = -1;
    for (int c = 0; c < 3; ++c) {
        QVCurve* curve = components[c]->getCurve();
        std::vector<QVKeyframe> keys = curve->getKeyframes();
        std::size_t place = 0;
        // The comparison is strict, so a point inserted at the exact time of a key goes before
        // that key.
        while (place < keys.size() && CMTimeGetSeconds(keys[place].time) < at)
            ++place;
        QVKeyframe added;
        // A neighbour supplies the fields not set below; past the end that is the last key.
        if (!keys.empty())
            added = keys[std::min(place, keys.size() - 1)];
        // Clears the handle copied from the neighbour. Binormals are looked up by handle, so a
        // shared one would tie two points to the same entry.
        added.handle = 0;
        added.value = values[c];
        added.interpolation = kBezier;
        added.normal = 0.0;
        // Smooth through the point: the tangents a third of a step along
        // the chord from the point before to the point after it.
        const double before = place > 0 ? keys[place - 1].value : values[c];
        const double after = place < keys.size() ? keys[place].value : values[c];
        // Neighbours at 0 and 12 give a slope of 6 and tangents of -2 and 2, equal and opposite,
        // so the path has no corner here. At either end the missing neighbour is replaced by the
        // point's own value.
        const double slope = (after - before) / 2.0;
        added.inTangentTime = -1.0 / 3.0;
        added.inTangentValue = -slope / 3.0;
        added.outTangentTime = 1.0 / 3.0;
        added.outTangentValue = slope / 3.0;
        keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(place), added);
        // Puts each key back at its index in seconds. The times are whole multiples of the scale,
        // so they are exact and parameter and index stay equal.
        for (std::size_t i = 0; i < keys.size(); ++i)
            keys[i].time = CMTimeMake(static_cast<std::int64_t>(i) * kScale, kScale);
        curve->setKeyframes(std::move(keys));
        index = static_cast<int>(place);
    }
    // Runs after the loop because a path measured earlier would mix curves with and without the
    // new point.
    reparametrizeChannel();
    return index;
}

std::uint64_t QVChannelPosition3D::binormalKey(const CMTime& t) const
{
    const std::vector<QVKeyframe> keys = getX().getCurve()->getKeyframes();
    if (keys.empty())
        return 0;
    const double at = CMTimeGetSeconds(t);
    std::size_t i = 0;
    while (i + 1 < keys.size() && CMTimeGetSeconds(keys[i + 1].time) <= at)
        ++i;
    return keys[i].handle;
}

void QVChannelPosition3D::getBinormals(const CMTime& t, double& x, double& y, double& z) const
{
    // Stays at its default when the point has no entry. The binormal holds from one control point
    // to the next and is not interpolated.
    Binormal b;
    const std::shared_ptr<const BinormalTable> table = _binormals.load(std::memory_order_acquire);
    const auto it = table->find(binormalKey(t));
    if (it != table->end())
        b = it->second;
    x = b.x;
    y = b.y;
    z = b.z;
}

void QVChannelPosition3D::setBinormals(const CMTime& t, double x, double y, double z)
{
    const std::uint64_t key = binormalKey(t);
    // Without a control point there is nothing to attach the vector to, and a non-finite one would
    // spoil the hashes and the orientations.
    if (key == 0 || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return;
    // Works on a copy because readers may be walking the current table, which must not change
    // under them.
    auto table = std::make_shared<BinormalTable>(*_binormals.load(std::memory_order_acquire));
    (*table)[key] = Binormal{x, y, z};
    // The new table is in place before the change is announced, so a hash recomputed in response
    // already sees it.
    _binormals.store(std::move(table), std::memory_order_release);
    // No value announces it: the tree's change count tells the hashes kept
    // of it (a flipped text path turns its glyphs over).
    noteTreeChanged();
}

namespace {

/// The unit direction of a spline at parameter p whose point is known: the
/// chord to a point a ten-thousandth of the range on (back at the end),
/// (1, 0, 0) where the curve does not move.
KWVector3<double> plChordDirection(const QVSplinePath& spline, double p, const KWVector3<double>& point)
{
    const double start = spline.getStartParameter(), end = spline.getEndParameter();
    // A range of 5 gives a step of 0.0005. The floor of 1e-6 keeps very short ranges from stepping
    // by almost nothing.
    const double h = std::max(1e-6, (end - start) * 1e-4);
    const bool back = p + h > end;
    KWVector3<double> q;
    spline.getPoint(back ? std::max(start, p - h) : p + h, q.x, q.y, q.z);
    // The backward case subtracts the other way round, so the result still points towards growing
    // parameters.
    const KWVector3<double> t = back ? KWVector3<double>{point.x - q.x, point.y - q.y, point.z - q.z}
                                     : KWVector3<double>{q.x - point.x, q.y - point.y, q.z - point.z};
    const double n = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
    // Written as a negation so that a NaN length also ends in the fallback.
    if (!(n > 1e-12))
        return {1.0, 0.0, 0.0};
    return {t.x / n, t.y / n, t.z / n};
}

} // namespace

// Computes rotations that turn the x axis along the path at the given distance, and the y axis to
// the side fixed by the binormal. It returns false, with the outputs untouched, when the path has
// no parameter range. When alignToText is false, up keeps the caller's value.
bool QVChannelPosition3D::getOrientations(const CMTime& t, double distance, bool alignToText, KWVector3<double>& up,
                                          bool inside, double& rx, double& ry, double& rz,
                                          KWVector3<double>* tangent) const
{
    const std::shared_ptr<const QVSplinePath> spline = getSplinePath();
    if (!(spline->getEndParameter() > spline->getStartParameter()))
        return false;
    double parameter = 0.0, at[3] = {0, 0, 0}, along[3] = {0, 0, 0};
    spline->getPointAtLength(distance, parameter, at, along);
    // The path's own direction where it has one, else a chord's.
    const double n = std::sqrt(along[0] * along[0] + along[1] * along[1] + along[2] * along[2]);
    KWVector3<double> d = n > 1e-12 && std::isfinite(n)
                              ? KWVector3<double>{along[0] / n, along[1] / n, along[2] / n}
                              : plChordDirection(*spline, parameter, KWVector3<double>{at[0], at[1], at[2]});
    // Reported before the reversal below, so the caller gets the direction of travel even when
    // inside is set.
    if (tangent)
        *tangent = d;
    if (inside)
        d = {-d.x, -d.y, -d.z};
    KWVector3<double> b;
    // The binormal belongs to the control point that t selects; the distance plays no part in the
    // choice.
    getBinormals(t, b.x, b.y, b.z);
    // The common flat case skips the matrix work. For d = (0, 1, 0), rz is a quarter turn and up
    // is (-1, 0, 0).
    if (d.z == 0.0 && b.x == 0.0 && b.y == 0.0 && b.z > 0.0) {
        // The plane's own side: a turn about z alone.
        rx = ry = 0.0;
        rz = std::atan2(d.y, d.x);
        if (alignToText)
            up = {-std::sin(rz), std::cos(rz), 0.0};
        return true;
    }
    // The cross product of binormal and direction. For d = (1, 0, 0), a binormal of (0, 0, 1)
    // gives (0, 1, 0), while (0, 0, -1) gives (0, -1, 0), which turns the content over.
    KWVector3<double> normal{b.y * d.z - b.z * d.y, b.z * d.x - b.x * d.z, b.x * d.y - b.y * d.x};
    const double length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    // A zero binormal, or one parallel to the direction, fixes no side. The rotations then come
    // from the direction alone: rz is its heading and ry its climb, so d = (0.6, 0, 0.8) gives an
    // ry of about -0.927 radians.
    if (!(length > 1e-9) || !std::isfinite(length)) {
        rx = 0.0;
        rz = std::atan2(d.y, d.x);
        ry = d.z == 0.0 ? 0.0 : -std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y));
        if (alignToText)
            up = {-std::sin(rz), std::cos(rz), 0.0};
        return true;
    }
    // Scaled to unit length because a stored binormal need be neither a unit vector nor
    // perpendicular to the path.
    normal = {normal.x / length, normal.y / length, normal.z / length};
    // Direction cross normal completes a right-handed set of perpendicular unit axes, which
    // rotationsOfAxes needs to read a pure rotation.
    const KWVector3<double> third{d.y * normal.z - d.z * normal.y, d.z * normal.x - d.x * normal.z,
                                  d.x * normal.y - d.y * normal.x};
    // Starting values in case the matrix can't be taken apart: rotationsOfAxes then leaves them as
    // they are, a turn about z.
    rx = ry = 0.0;
    rz = std::atan2(d.y, d.x);
    rotationsOfAxes(d, normal, third, rx, ry, rz);
    if (alignToText)
        up = normal;
    return true;
}

void QVChannelPosition3D::calcHashForState(KWSerializerWriteStream& stream, const CMTime& t)
{
    QVChannel3D::calcHashForState(stream, t);
    if (testFlag(kQVChannelFlagNotHashed))
        return;
    // The whole table is written whatever t is, since a changed binormal alters the result without
    // moving any curve value.
    const std::shared_ptr<const BinormalTable> table = _binormals.load(std::memory_order_acquire);
    for (const auto& [key, b] : *table) {
        stream.writeValue(static_cast<std::uint64_t>(key));
        stream.writeValue(b.x);
        stream.writeValue(b.y);
        stream.writeValue(b.z);
    }
}

// ---- Files ----------------------------------------------------------------------------------------------------
//
// "binormals" holds "i x y z;i x y z": control point i (X's key i) and its
// binormal, for the points whose binormal differs from the default, in
// point order. No such point, no attribute: such a path writes what it
// wrote before binormals were kept.

void QVChannelPosition3D::writeAttributes(KWSerializerWriteStream& stream)
{
    QVChannel3D::writeAttributes(stream);
    const std::shared_ptr<const BinormalTable> table = _binormals.load(std::memory_order_acquire);
    if (table->empty())
        return;
    // Walking the keys turns handles back into point indices. Entries whose key no longer exists
    // are never reached and so are not saved.
    const std::vector<QVKeyframe> keys = getX().getCurve()->getKeyframes();
    std::string text;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto it = table->find(keys[i].handle);
        if (it == table->end())
            continue;
        const Binormal& b = it->second;
        // A default-constructed value serves as the reference, so a binormal explicitly set to the
        // default is left out like one never set.
        const Binormal unset;
        if (b.x == unset.x && b.y == unset.y && b.z == unset.z)
            continue;
        if (!text.empty())
            text += ';';
        // Point 0 with (0, 0, -1) and point 2 with (0, 1, 0) give "0 0 0 -1;2 0 1 0".
        text += std::to_string(i);
        for (double v : {b.x, b.y, b.z}) {
            text += ' ';
            appendBinormalNumber(text, v);
        }
    }
    if (text.empty())
        return;
    // A hash stream takes the attribute by number, without the scope that gives it a name in the
    // file.
    if (KWHashWriteStream* hash = stream.asHashWriteStream()) {
        hash->writeAttribute(kBinormalsAttribute, text.c_str());
        return;
    }
    stream.pushScope(kPosition3DAttributeScope);
    stream.writeAttribute(kBinormalsAttribute, text.c_str());
    stream.popScope();
}

void QVChannelPosition3D::readAttributes(KWSerializerReadStream& stream, const KWStreamElement& element)
{
    QVChannel3D::readAttributes(stream, element);
    // Cleared before the lookup, so an element without the attribute can't inherit entries from an
    // earlier read.
    _readBinormals.clear();
    stream.pushScope(kPosition3DAttributeScope);
    const std::string* text = stream.findAttribute(element, kBinormalsAttribute);
    // Popped before the early return below, so the push is matched on both ways out.
    stream.popScope();
    if (text == nullptr)
        return;
    // An entry whose four numbers do not all read, or whose vector is not
    // finite, is dropped (that point keeps the default).
    std::size_t begin = 0;
    while (begin < text->size()) {
        // The last entry has no semicolon and runs to the end of the text; begin then lands past
        // the size and stops the loop.
        std::size_t end = text->find(';', begin);
        if (end == std::string::npos)
            end = text->size();
        const char* p = text->data() + begin;
        const char* last = text->data() + end;
        std::size_t index = 0;
        double v[3] = {};
        bool ok = true;
        while (p < last && *p == ' ')
            ++p;
        // from_chars does not skip spaces, hence the loops before each number. The index is
        // unsigned, so an entry starting with "-1" fails here.
        auto r = std::from_chars(p, last, index);
        ok = r.ec == std::errc();
        p = r.ptr;
        for (int c = 0; ok && c < 3; ++c) {
            while (p < last && *p == ' ')
                ++p;
            auto rv = std::from_chars(p, last, v[c]);
            ok = rv.ec == std::errc() && std::isfinite(v[c]);
            p = rv.ptr;
        }
        while (ok && p < last && *p == ' ')
            ++p;
        // The entry must be used up completely: "2 0 0 1 7" is dropped for its extra number.
        if (ok && p == last)
            _readBinormals.emplace_back(index, Binormal{v[0], v[1], v[2]});
        begin = end + 1;
    }
}

bool QVChannelPosition3D::parseEnd(KWSerializerReadStream& stream)
{
    // The base class goes first, because the handles looked up below belong to the keys it
    // finishes reading.
    const bool ok = QVChannel3D::parseEnd(stream);
    // The keys were read anew (with new handles): the binormals follow the
    // file, and a file without them leaves every point at the default.
    auto table = std::make_shared<BinormalTable>();
    const std::vector<QVKeyframe> keys = getX().getCurve()->getKeyframes();
    // Indices beyond the last key and keys without a handle are skipped. If an index occurs twice,
    // the later entry wins.
    for (const auto& [index, b] : _readBinormals)
        if (index < keys.size() && keys[index].handle != 0)
            (*table)[keys[index].handle] = b;
    _readBinormals.clear();
    _binormals.store(std::move(table), std::memory_order_release);
    return ok;
}

void QVChannelPosition3D::rotationsOfAxes(const KWVector3<double>& a, const KWVector3<double>& b,
                                          const KWVector3<double>& c, double& rx, double& ry, double& rz)
{
    KWMatrix44Tmpl<double> m;
    // The axes become the columns of the matrix, so it takes (1, 0, 0) to a, (0, 1, 0) to b and
    // (0, 0, 1) to c.
    m(0, 0) = a.x, m(1, 0) = a.y, m(2, 0) = a.z;
    m(0, 1) = b.x, m(1, 1) = b.y, m(2, 1) = b.z;
    m(0, 2) = c.x, m(1, 2) = c.y, m(2, 2) = c.z;
    KWMatrix44Parameters<double> params;
    // Set before the call because the same matrix yields different angles under another order.
    params.rotationOrder = kRotationOrderZXY;
    // On failure the three outputs keep what the caller put there, so they must be initialised
    // beforehand.
    if (m.getTransformation(params)) {
        rx = params.rotationX;
        ry = params.rotationY;
        rz = params.rotationZ;
    }
}
