/*
 * Keeps an editable outline as a flat list of channel folders, two per point (X, then Y), and
 * turns it into cubic segments and sampled points on request. Edits find a point by its place in
 * that list, write to its channels and report structural changes through pointsChanged. Queries
 * collect the enabled points at a time, build segments for the wanted kind of curve and evaluate
 * those; a curve parameter is the segment number plus the fraction within it. Saved tangents and
 * the cached summary are checked against a structure counter, so that old entries are not used.
 */
#include <paramlink/QVChannelCurve.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelScope.h>
#include <paramlink/QVChannelVertexFolder.h>
#include <paramlink/QVFactoryIDs.h>

#include <kernwell/KWAlgorithm.h>
#include <kernwell/KWStreamElement.h>

#include <algorithm>
#include <cmath>

const KWUUID QVChannelCurve::kFactoryID = QVFactoryIDs::kChannelCurve;
const KWUUID QVChannelCurve::kFactoryParentID = QVFactoryIDs::kCompoundChannel;

QVChannelFactory* getQVChannelCurve_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelCurve>::getInstance();
}

// Evaluates the cubic with the Bernstein weights of its four control points. The weights add up to
// 1, so u = 0 gives p0 and u = 1 gives p1; at u = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
KWVector2<double> QVCurveSegment::pointAt(double u) const
{
    const double v = 1 - u;
    const double a = v * v * v, b = 3 * v * v * u, c = 3 * v * u * u, d = u * u * u;
    return {a * p0.x + b * c0.x + c * c1.x + d * p1.x, a * p0.y + b * c0.y + c * c1.y + d * p1.y};
}

namespace {

// The point folders of a curve, made again from a project file as its
// "parameter" children come (X, then Y).
class QVCurveVerticesFolder : public QVChannelFolder {
public:
    explicit QVCurveVerticesFolder(QVChannelFolder* parent)
        : QVChannelFolder(nullptr, KWString("Vertices"), parent, QVChannelCurve::kVerticesFolderID, 0)
    {
    }
    QVCurveVerticesFolder(const QVCurveVerticesFolder& other, QVChannelFolder* parent) : QVChannelFolder(other, parent)
    {
    }
    // The copy keeps this type, so a cloned curve can still rebuild its points when it is parsed.
    // It has no parent until the caller adds it to one.
    QVChannelBase* clone() const override { return new QVCurveVerticesFolder(*this, nullptr); }

    // Makes one half of a point. With a null parent the folder stays loose and the caller must
    // insert it, as insertVertex does.
    static QVChannelVertexFolder* makeFolder(QVChannelFolder* parent, bool y, double value)
    {
        auto* folder = new QVChannelVertexFolder(KWString(y ? "Y" : "X"), parent,
                                                 y ? QVChannelCurve::kYFolderID : QVChannelCurve::kXFolderID, value);
        // The switches that belong to the whole point are kept once, in its X folder. Every
        // accessor for them looks there, so a Y folder never has them.
        if (!y) {
            new QVChannelBool(true, KWString("Enabled"), folder, QVChannelCurve::kEnabledID, 0);
            new QVChannelBool(false, KWString("Locked"), folder, QVChannelCurve::kLockedID, 0);
            new QVChannelDouble(0.0, KWString("Bias"), folder, QVChannelCurve::kBiasID, 0);
        }
        return folder;
    }

    bool parseBegin(KWSerializerReadStream& stream) override
    {
        // The existing points must go first: parseElement tells X from Y by the number of
        // children, and leftovers would be mixed with the points being read.
        deleteAllDescendants();
        return QVChannelFolder::parseBegin(stream);
    }
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
    {
        // An even number of children means that an X folder comes next, an odd number its Y: 0
        // gives X, 1 gives Y, 2 gives the X of the second point. The folder is in place before the
        // base class handles the element. Its value of 0 is a placeholder.
        if (element.getTag() == kQVChannelScopeParameter)
            makeFolder(this, getNumberOfChildren() % 2 == 1, 0.0);
        return QVChannelFolder::parseElement(stream, element);
    }
};

// An absolute limit, applied to one component at a time. NaN fails the comparison and so does not
// count as zero.
bool nearlyZero(double v) { return std::fabs(v) < 1e-7; }

// The point of a homogeneous map, divided by a weight kept away from 0.
KWVector2<double> mapPoint(const KWMatrix44Tmpl<double>& m, const KWVector2<double>& p)
{
    // The point is taken to lie at z = 0, which is why the third column of the matrix is left out;
    // the third row would only give a z that nobody uses.
    const double x = m(0, 0) * p.x + m(0, 1) * p.y + m(0, 3);
    const double y = m(1, 0) * p.x + m(1, 1) * p.y + m(1, 3);
    double w = m(3, 0) * p.x + m(3, 1) * p.y + m(3, 3);
    // The sign of w is kept, so a point close to the horizon stays on its side of it; an exact 0
    // counts as positive. With x = 2 and w = 0 the result is 200000 instead of infinity.
    if (std::fabs(w) < 1e-5)
        w = w < 0 ? -1e-5 : 1e-5;
    return {x / w, y / w};
}

// One enabled point with its channels evaluated at a single time. The tangents in and out are
// offsets from p, not positions.
struct CurvePoint {
    KWVector2<double> p, in, out;
};

} // namespace

// ---- Construction -------------------------------------------------------------------

QVChannelCurve::QVChannelCurve(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                               std::uint64_t flags)
    : QVCompoundChannel(factory ? factory : getQVChannelCurve_FactoryBase(), name, parent, id, flags)
{
    // The folder receives this curve as its parent, so it is made in the body, when the base class
    // has been constructed.
    makeVerticesFolder();
}

QVChannelCurve::QVChannelCurve(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVCompoundChannel(factory ? factory : getQVChannelCurve_FactoryBase(), name, id)
{
    makeVerticesFolder();
}

// The two outline settings are read through the getters of the other curve. Its saved tangents are
// not taken over: they are keyed by the addresses of its own point folders and would mean nothing
// here.
QVChannelCurve::QVChannelCurve(const QVChannelCurve& other, QVChannelFolder* parent)
    : QVCompoundChannel(other, parent), _closed(other.isClosed()), _kind(other.getCurveKind())
{
    if (other._vertices)
        _vertices = static_cast<QVChannelFolder*>(other._vertices->clone());
    // A clone comes without a parent and has to be added by hand, whereas makeVerticesFolder
    // passes the parent to the constructor.
    if (_vertices)
        push_back(_vertices);
    else
        makeVerticesFolder();
}

QVChannelCurve::~QVChannelCurve() = default;

void QVChannelCurve::makeVerticesFolder() { _vertices = new QVCurveVerticesFolder(this); }

QVChannelBase* QVChannelCurve::clone() const { return new QVChannelCurve(*this, nullptr); }

// Replaces the points, the outline settings and the flags with those of another curve; a channel
// of another type is left to the base class. Point references taken from this curve earlier are
// invalid afterwards, because the folders they point to are deleted.
bool QVChannelCurve::assign(const QVChannelBase* other)
{
    const auto* curve = dynamic_cast<const QVChannelCurve*>(other);
    if (!curve)
        return QVCompoundChannel::assign(other);
    // Without this test a self-assignment would delete the point list and then try to clone it.
    if (curve == this)
        return true;
    // The point lists may differ in length: take a copy of the other's.
    _savedTangents.clear();
    if (_vertices)
        deleteDescendant(_vertices);
    // The clone replaces the deleted folder under the same member, and must also be added as a
    // child, since it starts without a parent.
    _vertices = static_cast<QVChannelFolder*>(curve->_vertices->clone());
    push_back(_vertices);
    _closed.store(curve->isClosed(), std::memory_order_release);
    _kind.store(curve->getCurveKind(), std::memory_order_release);
    setFlags(curve->getFlags());
    pointsChanged();
    return true;
}

// ---- Points ---------------------------------------------------------------------------

std::size_t QVChannelCurve::getNumberOfVertices() const { return _vertices ? _vertices->getNumberOfChildren() / 2 : 0; }

// Maps a point to its folder in the flat list X0, Y0, X1, Y1 and so on: point 3 has its X at child
// 6 and its Y at child 7. An index past the end gives null, which the setters rely on to ignore
// missing points. The cast requires that nothing but vertex folders is ever put into the list.
QVChannelVertexFolder* QVChannelCurve::folder(std::size_t index, bool y) const
{
    if (index >= getNumberOfVertices())
        return nullptr;
    return static_cast<QVChannelVertexFolder*>(_vertices->getChild(2 * index + (y ? 1 : 0)));
}

// Null can mean either that the point does not exist or that it has no such channel; the callers
// pick the default. The same holds for the locked and bias channels below.
QVChannelBool* QVChannelCurve::enabledChannel(std::size_t index) const
{
    QVChannelVertexFolder* x = folder(index, false);
    return x ? dynamic_cast<QVChannelBool*>(x->getChildWithID(kEnabledID)) : nullptr;
}

QVChannelBool* QVChannelCurve::lockedChannel(std::size_t index) const
{
    QVChannelVertexFolder* x = folder(index, false);
    return x ? dynamic_cast<QVChannelBool*>(x->getChildWithID(kLockedID)) : nullptr;
}

QVChannelDouble* QVChannelCurve::biasChannel(std::size_t index) const
{
    QVChannelVertexFolder* x = folder(index, false);
    return x ? dynamic_cast<QVChannelDouble*>(x->getChildWithID(kBiasID)) : nullptr;
}

// For an index out of range both halves of the result are null.
QVVertex2D QVChannelCurve::getVertex(std::size_t index) const { return {folder(index, false), folder(index, true)}; }

// Unlike the overload without a time, this one clamps: with 4 points, index 9 gives point 3. The
// time has no influence, and an empty curve gives a null vertex.
QVVertex2D QVChannelCurve::getVertex(std::size_t index, const CMTime&) const
{
    const std::size_t count = getNumberOfVertices();
    if (count == 0)
        return {};
    return getVertex(std::min(index, count - 1));
}

bool QVChannelCurve::hasVertex(const QVVertex2D& vertex) const { return getVertexIndex(vertex) >= 0; }

// Both pointers must belong to the same pair, so an X from one point combined with a Y from
// another is not found. Only addresses are compared; the folders themselves are not touched.
int QVChannelCurve::getVertexIndex(const QVVertex2D& vertex) const
{
    if (vertex.isNull() || !_vertices)
        return -1;
    const std::vector<QVChannelBase*>& children = _vertices->getChildren();
    // The bound i + 1 leaves out an X folder whose Y has not been added yet.
    for (std::size_t i = 0; i + 1 < children.size(); i += 2) {
        if (children[i] == vertex.x && children[i + 1] == vertex.y)
            return static_cast<int>(i / 2);
    }
    return -1;
}

int QVChannelCurve::getVertexIndexForChannel(const QVChannelBase* channel) const
{
    if (!channel || !_vertices)
        return -1;
    const std::vector<QVChannelBase*>& children = _vertices->getChildren();
    // A vertex folder or a channel directly in one: pointer comparisons only.
    const QVChannelBase* folder = channel->getParent() == _vertices ? channel : channel->getParent();
    // The short way, for a folder or a channel directly inside one. Halving the child position
    // gives the point: children 4 and 5 both belong to point 2.
    if (folder && folder->getParent() == _vertices) {
        for (std::size_t i = 0; i < children.size(); ++i)
            if (children[i] == folder)
                return static_cast<int>(i / 2);
        return -1;
    }
    // The slow way, for a channel nested more deeply. A channel from outside the point list ends
    // up here too and yields -1.
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (channel == children[i] || channel->isDescendantOf(children[i]))
            return static_cast<int>(i / 2);
    }
    return -1;
}

QVVertex2D QVChannelCurve::getFirstVertex() const { return getVertex(0); }

QVVertex2D QVChannelCurve::getLastVertex() const
{
    // The test for an empty list matters because count - 1 would wrap around to a huge unsigned
    // index.
    const std::size_t count = getNumberOfVertices();
    return count ? getVertex(count - 1) : QVVertex2D{};
}

QVVertex2D QVChannelCurve::appendVertex(const CMTime& t, double x, double y)
{
    return insertVertex(getNumberOfVertices(), t, x, y);
}

// Inserts a point before the one now at index, or at the end when index is too large. The returned
// pointers refer to folders that are held by the point list, and are valid until the point is
// deleted.
QVVertex2D QVChannelCurve::insertVertex(std::size_t index, const CMTime& t, double x, double y)
{
    const std::size_t count = getNumberOfVertices();
    index = std::min(index, count);
    QVChannelVertexFolder* xFolder = QVCurveVerticesFolder::makeFolder(nullptr, false, x);
    QVChannelVertexFolder* yFolder = QVCurveVerticesFolder::makeFolder(nullptr, true, y);
    // The anchor is the X folder of the point that has to move up, so a pair is never split.
    // Inserting at 1 into X0 Y0 X1 Y1 puts the new X before X1.
    QVChannelBase* anchor = index < count ? _vertices->getChild(2 * index) : nullptr;
    if (anchor)
        _vertices->insertDescendantBefore(xFolder, anchor);
    else
        _vertices->push_back(xFolder);
    // Placing Y directly behind its X keeps the alternating order on which all index arithmetic in
    // this class depends.
    _vertices->insertDescendantAfter(yFolder, xFolder);
    (void)t; // a new point starts at its initial value, unkeyed
    pointsChanged();
    return {xFolder, yFolder};
}

QVVertex2D QVChannelCurve::insertVertexAtParameter(const CMTime& t, double x, double y, double parameter)
{
    const std::vector<std::size_t> enabled = getEnabledVerticesList(t);
    // Written as a negation so that NaN is caught as well: NaN appends, and a negative parameter
    // inserts at the front.
    if (!(parameter >= 0))
        return std::isnan(parameter) ? appendVertex(t, x, y) : insertVertex(0, t, x, y);
    const double rank = std::floor(parameter);
    // Compared as a double before the cast below, so that an infinite or very large parameter is
    // never converted to an integer.
    if (rank >= static_cast<double>(enabled.size()))
        return appendVertex(t, x, y);
    return insertVertex(enabled[static_cast<std::size_t>(rank)] + 1, t, x, y);
}

// Returns false for a reference that is not in the list, before anything in it is dereferenced.
bool QVChannelCurve::deleteVertex(const QVVertex2D& vertex)
{
    const int index = getVertexIndex(vertex);
    if (index < 0)
        return false;
    // The map is keyed by the folder address, so the entry goes before the folder does; a later
    // folder could be allocated at the same address.
    _savedTangents.erase(vertex.x);
    _vertices->deleteDescendant(vertex.y);
    _vertices->deleteDescendant(vertex.x);
    pointsChanged();
    return true;
}

void QVChannelCurve::deleteAllVertices()
{
    _savedTangents.clear();
    if (_vertices)
        _vertices->deleteAllDescendants();
    pointsChanged();
}

// Both results start at 0, so a missing point or channel reads as the origin and not as an error.
void QVChannelCurve::getVertexValue(std::size_t index, const CMTime& t, double& x, double& y) const
{
    x = 0;
    y = 0;
    if (const QVChannelVertexFolder* f = folder(index, false); f && f->getValueChannel())
        x = f->getValueChannel()->getValueAsDouble(t);
    if (const QVChannelVertexFolder* f = folder(index, true); f && f->getValueChannel())
        y = f->getValueChannel()->getValueAsDouble(t);
}

void QVChannelCurve::setVertexValue(std::size_t index, const CMTime& t, double x, double y, bool userEdit)
{
    setVertexValueX(index, t, x, userEdit);
    setVertexValueY(index, t, y, userEdit);
}

// A missing point is skipped silently, and the same goes for the Y value and the tangents below.
void QVChannelCurve::setVertexValueX(std::size_t index, const CMTime& t, double x, bool userEdit)
{
    if (QVChannelVertexFolder* f = folder(index, false); f && f->getValueChannel())
        f->getValueChannel()->setValue(t, x, userEdit);
}

void QVChannelCurve::setVertexValueY(std::size_t index, const CMTime& t, double y, bool userEdit)
{
    if (QVChannelVertexFolder* f = folder(index, true); f && f->getValueChannel())
        f->getValueChannel()->setValue(t, y, userEdit);
}

// Gives the tangent as an offset from the point, or (0, 0) if the point does not exist.
void QVChannelCurve::getInputTangent(std::size_t index, const CMTime& t, double& dx, double& dy) const
{
    dx = 0;
    dy = 0;
    if (const QVChannelVertexFolder* f = folder(index, false); f && f->getInTangentChannel())
        dx = f->getInTangentChannel()->getValueAsDouble(t);
    if (const QVChannelVertexFolder* f = folder(index, true); f && f->getInTangentChannel())
        dy = f->getInTangentChannel()->getValueAsDouble(t);
}

void QVChannelCurve::getOutputTangent(std::size_t index, const CMTime& t, double& dx, double& dy) const
{
    dx = 0;
    dy = 0;
    if (const QVChannelVertexFolder* f = folder(index, false); f && f->getOutTangentChannel())
        dx = f->getOutTangentChannel()->getValueAsDouble(t);
    if (const QVChannelVertexFolder* f = folder(index, true); f && f->getOutTangentChannel())
        dy = f->getOutTangentChannel()->getValueAsDouble(t);
}

void QVChannelCurve::setInputTangent(std::size_t index, const CMTime& t, double dx, double dy, bool userEdit)
{
    if (QVChannelVertexFolder* f = folder(index, false); f && f->getInTangentChannel())
        f->getInTangentChannel()->setValue(t, dx, userEdit);
    if (QVChannelVertexFolder* f = folder(index, true); f && f->getInTangentChannel())
        f->getInTangentChannel()->setValue(t, dy, userEdit);
}

void QVChannelCurve::setOutputTangent(std::size_t index, const CMTime& t, double dx, double dy, bool userEdit)
{
    if (QVChannelVertexFolder* f = folder(index, false); f && f->getOutTangentChannel())
        f->getOutTangentChannel()->setValue(t, dx, userEdit);
    if (QVChannelVertexFolder* f = folder(index, true); f && f->getOutTangentChannel())
        f->getOutTangentChannel()->setValue(t, dy, userEdit);
}

// The tangents need no change, since they are relative to the point and move along with it.
void QVChannelCurve::offsetVertex(std::size_t index, const CMTime& t, double dx, double dy)
{
    double x = 0, y = 0;
    getVertexValue(index, t, x, y);
    setVertexValue(index, t, x + dx, y + dy);
}

bool QVChannelCurve::isVertexEnabled(std::size_t index, const CMTime& t) const
{
    const QVChannelBool* enabled = enabledChannel(index);
    // The index is tested separately because a null channel is ambiguous: an existing point
    // without the channel counts as enabled, a missing point does not.
    return index < getNumberOfVertices() && (!enabled || enabled->getValueAsInt(t) != 0);
}

void QVChannelCurve::enableVertex(std::size_t index, const CMTime& t, bool on)
{
    if (QVChannelBool* enabled = enabledChannel(index))
        enabled->setValue(t, on ? 1.0 : 0.0);
}

// The lock is read and written at time zero only, so it has one state for the whole animation. A
// point without the channel is unlocked. The value setters of this class do not consult the lock.
bool QVChannelCurve::isVertexLocked(std::size_t index) const
{
    const QVChannelBool* locked = lockedChannel(index);
    return locked && locked->getValueAsInt(kCMTimeZero) != 0;
}

void QVChannelCurve::lockVertex(std::size_t index, bool on)
{
    if (QVChannelBool* locked = lockedChannel(index))
        locked->setValue(kCMTimeZero, on ? 1.0 : 0.0);
}

double QVChannelCurve::getVertexBias(std::size_t index, const CMTime& t) const
{
    const QVChannelDouble* bias = biasChannel(index);
    return bias ? bias->getValueAsDouble(t) : 0.0;
}

void QVChannelCurve::biasVertex(std::size_t index, const CMTime& t, double bias)
{
    if (QVChannelDouble* channel = biasChannel(index))
        channel->setValue(t, bias);
}

// Reads and writes at the same time t, so on an animated bias the offset is added to the value
// valid at that moment.
void QVChannelCurve::offsetBiasVertex(std::size_t index, const CMTime& t, double offset)
{
    biasVertex(index, t, getVertexBias(index, t) + offset);
}

// Lists the stored indices of the enabled points in ascending order. The position in this list is
// the whole-number curve parameter of the point: with point 1 of four disabled the list is 0, 2,
// 3, and stored point 2 lies at parameter 1.
std::vector<std::size_t> QVChannelCurve::getEnabledVerticesList(const CMTime& t) const
{
    std::vector<std::size_t> list;
    const std::size_t count = getNumberOfVertices();
    list.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (isVertexEnabled(i, t))
            list.push_back(i);
    }
    return list;
}

// True if both tangents are zero within the tolerance. A missing point reads as zeros and
// therefore counts as flattened.
bool QVChannelCurve::isVertexFlattened(std::size_t index, const CMTime& t) const
{
    double ix = 0, iy = 0, ox = 0, oy = 0;
    getInputTangent(index, t, ix, iy);
    getOutputTangent(index, t, ox, oy);
    return nearlyZero(ix) && nearlyZero(iy) && nearlyZero(ox) && nearlyZero(oy);
}

// Disabled points are tested too, and a curve without points is flattened.
bool QVChannelCurve::isFlattened(const CMTime& t) const
{
    for (std::size_t i = 0; i < getNumberOfVertices(); ++i) {
        if (!isVertexFlattened(i, t))
            return false;
    }
    return true;
}

// With zero tangents on both sides, getSegments draws a Bezier piece between two such points as a
// straight line.
void QVChannelCurve::flattenVertex(std::size_t index, const CMTime& t)
{
    setInputTangent(index, t, 0, 0);
    setOutputTangent(index, t, 0, 0);
}

void QVChannelCurve::flatten(const CMTime& t)
{
    for (std::size_t i = 0; i < getNumberOfVertices(); ++i)
        flattenVertex(i, t);
}

bool QVChannelCurve::isVertexhasBehaviorsEnabled(const QVVertex2D& vertex) const
{
    // A point reference is valid while the point exists (as for every
    // query here); no search, since shape behaviours ask per sample.
    return vertex.isNull() || !vertex.x->testFoldFlag(kBehaviorsOffFoldFlag);
}

// The flag is stored the other way round, as behaviours off, so a point whose flag was never set
// has them enabled. Unlike the query above, this method searches for the point first and ignores
// an unknown one.
void QVChannelCurve::enableBehaviorForVertex(const QVVertex2D& vertex, bool on)
{
    if (hasVertex(vertex))
        vertex.x->setFoldFlag(kBehaviorsOffFoldFlag, !on);
}

// ---- Tangent handles -------------------------------------------------------------------

bool QVChannelCurve::areTangentsBroken(std::size_t index) const
{
    // As with the enabled switch, the tangent flags of a point are kept on its X folder alone.
    const QVChannelVertexFolder* x = folder(index, false);
    return x && x->testFoldFlag(kQVFoldFlagTangentsBroken);
}

// Changes the flag only. Joining the tangents again leaves them as they are until alignTangents is
// called or a handle is moved.
void QVChannelCurve::breakTangents(std::size_t index, bool on)
{
    if (QVChannelVertexFolder* x = folder(index, false))
        x->setFoldFlag(kQVFoldFlagTangentsBroken, on);
}

bool QVChannelCurve::areTangentsWeighted(std::size_t index) const
{
    const QVChannelVertexFolder* x = folder(index, false);
    return x && x->testFoldFlag(kQVFoldFlagTangentsWeighted);
}

// The flag decides which length the opposite tangent gets in alignTangents; setting it does not
// change a tangent.
void QVChannelCurve::weightTangents(std::size_t index, bool on)
{
    if (QVChannelVertexFolder* x = folder(index, false))
        x->setFoldFlag(kQVFoldFlagTangentsWeighted, on);
}

// Remembers both tangents of a point as they are at t, replacing an earlier entry for the same
// point.
void QVChannelCurve::saveTangents(std::size_t index, const CMTime& t)
{
    const QVChannelVertexFolder* x = folder(index, false);
    if (!x)
        return;
    SavedTangents saved;
    getInputTangent(index, t, saved.in.x, saved.in.y);
    getOutputTangent(index, t, saved.out.x, saved.out.y);
    // The counter marks the state of the point list for which the entry holds; getSavedTangents
    // refuses the entry once the counter has moved on.
    saved.structure = _structure.load(std::memory_order_acquire);
    _savedTangents[x] = saved;
}

// Fails if nothing was saved for the point or the structure has changed since, and then leaves in
// and out untouched. A missing point is treated like one without an entry.
bool QVChannelCurve::getSavedTangents(std::size_t index, KWVector2<double>& in, KWVector2<double>& out) const
{
    const QVChannelVertexFolder* x = folder(index, false);
    const auto it = x ? _savedTangents.find(x) : _savedTangents.end();
    if (it == _savedTangents.end() || it->second.structure != _structure.load(std::memory_order_acquire))
        return false;
    in = it->second.in;
    out = it->second.out;
    return true;
}

namespace {

// The partner of a moved tangent at a joined point: opposite the moved one,
// as long as it or (weighted) as its own saved or current length.
KWVector2<double> partnerTangent(const KWVector2<double>& moved, const KWVector2<double>& partner,
                                 const KWVector2<double>* savedPartner, bool weighted)
{
    // The moved tangent must not have zero length, as it is the divisor; alignTangents makes sure
    // of that. For a moved tangent (3, 4) of length 5, the unweighted partner is (-3, -4); a
    // weighted one with an own length of 10 is scaled by -2 to (-6, -8).
    const double length = moved.length();
    const double own = weighted ? (savedPartner ? savedPartner->length() : partner.length()) : length;
    return moved * (-own / length);
}

} // namespace

// Turns the opposite tangent into line with the one named by input. It does not look at the broken
// flag, so the caller has to decide whether the tangents are joined.
void QVChannelCurve::alignTangents(std::size_t index, const CMTime& t, bool input)
{
    if (index >= getNumberOfVertices())
        return;
    KWVector2<double> in, out;
    getInputTangent(index, t, in.x, in.y);
    getOutputTangent(index, t, out.x, out.y);
    const KWVector2<double>& master = input ? in : out;
    // A tangent this short has no usable direction, so the partner stays as it is. The negated
    // form stops on NaN as well.
    if (!(master.length() >= 1e-7))
        return;
    KWVector2<double> savedIn, savedOut;
    const bool saved = getSavedTangents(index, savedIn, savedOut);
    // The saved length, if there is one, is that of the opposite side: moving the input tangent
    // uses the saved output tangent.
    const KWVector2<double> partner =
        partnerTangent(master, input ? out : in, saved ? (input ? &savedOut : &savedIn) : nullptr,
                       areTangentsWeighted(index));
    if (input)
        setOutputTangent(index, t, partner.x, partner.y);
    else
        setInputTangent(index, t, partner.x, partner.y);
}

// Takes the handle as a position in curve coordinates and stores it as an offset: for a point at
// (3, 3), a handle at (5, 7) becomes the tangent (2, 4).
void QVChannelCurve::setTangentHandle(std::size_t index, const CMTime& t, double x, double y, bool input,
                                      bool userEdit)
{
    if (index >= getNumberOfVertices())
        return;
    double px = 0, py = 0;
    getVertexValue(index, t, px, py);
    if (input)
        setInputTangent(index, t, x - px, y - py, userEdit);
    else
        setOutputTangent(index, t, x - px, y - py, userEdit);
    // This has to follow the write above, because alignTangents reads the moved tangent back from
    // its channels.
    if (!areTangentsBroken(index))
        alignTangents(index, t, input);
}

// Moves a handle, optionally snapped to multiples of stepDegrees. The constrain and input
// arguments are switches passed as numbers: any value other than 0 means yes.
void QVChannelCurve::setTangents45(std::size_t index, const CMTime& t, double x, double y, double constrain,
                                   double input, double stepDegrees)
{
    if (index >= getNumberOfVertices())
        return;
    const bool in = input != 0.0;
    if (constrain != 0.0) {
        double px = 0, py = 0;
        getVertexValue(index, t, px, py);
        const KWVector2<double> tangent(x - px, y - py);
        const double length = tangent.length();
        if (length >= 1e-7) {
            // Only the direction of the projection is used, and the original length is restored.
            // If (3, 4) is projected to (3.5, 3.5), whose length is about 4.95, it is stretched by
            // 5 / 4.95 to about (3.54, 3.54). If either length is too small, the handle stays
            // where it was asked for.
            const KWVector2<double> direction = KWAlgorithm::projectToAngleStep(tangent, tangent, stepDegrees);
            const double dl = direction.length();
            if (dl >= 1e-7) {
                x = px + direction.x * (length / dl);
                y = py + direction.y * (length / dl);
            }
        }
    }
    setTangentHandle(index, t, x, y, in);
}

// Finds the parameter of the outline nearest to (x, y), and the distance. It measures against the
// chords of the sampled curve first and then refines on the curve itself. Without enabled points
// it returns false and sets nothing; with a single one the answer is parameter 0.
bool QVChannelCurve::getParameterU(const CMTime& t, std::uint32_t kind, bool closed, double x, double y, double& u,
                                   double& distance) const
{
    std::vector<double> params, xs, ys;
    getCurve(t, kind, closed, nullptr, params, xs, ys);
    const std::size_t n = xs.size();
    if (n == 0)
        return false;
    const KWVector2<double> p(x, y);
    // The range for the closed flag asked (not the curve's own state).
    const std::size_t enabled = getEnabledVerticesList(t).size();
    const double maximum = enabled < 2 ? 0 : static_cast<double>(closed ? enabled : enabled - 1);
    // The nearest chord point gives the bracket, with the chords on either
    // side; a golden-section search on the outline itself refines it.
    const std::size_t last = closed && n > 1 ? n : n - 1; // sample index of the end
    // A closed curve is sampled without repeating its first point, so index n stands for the end
    // of the range. With 4 enabled points the last chord runs up to parameter 4 and not back to 0,
    // although it ends at sample 0.
    auto paramAt = [&](std::size_t k) { return k >= n ? maximum : params[k]; };
    double best = (KWVector2<double>(xs[0], ys[0]) - p).length();
    double bestU = params[0];
    double bestLow = params[0], bestHigh = params[0];
    for (std::size_t i = 0; i < last; ++i) {
        const std::size_t j = (i + 1) % n;
        const KWVector2<double> a(xs[i], ys[i]), b(xs[j], ys[j]);
        const double pa = paramAt(i);
        const double pb = paramAt(i + 1);
        const KWVector2<double> ab = b - a;
        const double l2 = ab.dot(ab);
        // Projects p onto the chord, as a fraction of its length. Two samples at the same place
        // would divide by zero, so their fraction is 0; the clamp below keeps the foot between the
        // two ends.
        double s = l2 > 0 ? (p - a).dot(ab) / l2 : 0;
        s = std::clamp(s, 0.0, 1.0);
        const double d = (a + ab * s - p).length();
        if (d < best) {
            best = d;
            bestU = pa + (pb - pa) * s;
            // The bracket reaches one chord further on either side, because the nearest point of
            // the curve may belong to a neighbouring chord. It stops at the ends of the range and
            // does not wrap around on a closed curve.
            bestLow = paramAt(i > 0 ? i - 1 : 0);
            bestHigh = paramAt(std::min(i + 2, last));
        }
    }
    // The bracket is empty if no chord came nearer than the first sample; there is nothing to
    // refine then.
    if (bestHigh > bestLow) {
        auto at = [&](double v) {
            double cx = 0, cy = 0;
            getCurveValueWithParameter(t, kind, closed, v, cx, cy);
            return (KWVector2<double>(cx, cy) - p).length();
        };
        // The reciprocal of the golden ratio, whose square equals 1 minus itself. That lets one
        // probe serve again in the next round: on 0 to 1 the probes are 0.382 and 0.618, and if
        // the range shrinks to 0 to 0.618, then 0.382 is already its upper probe. This matters
        // because each evaluation builds the segments anew.
        const double g = 0.6180339887498949;
        double lo = bestLow, hi = bestHigh;
        double c = hi - g * (hi - lo), d = lo + g * (hi - lo);
        double fc = at(c), fd = at(d);
        // Stops when the bracket is tiny, or after 60 rounds, since at large parameters rounding
        // can keep the width above the limit.
        for (int k = 0; k < 60 && hi - lo > 1e-12; ++k) {
            if (fc < fd) {
                hi = d;
                d = c;
                fd = fc;
                c = hi - g * (hi - lo);
                fc = at(c);
            } else {
                lo = c;
                c = d;
                fc = fd;
                d = lo + g * (hi - lo);
                fd = at(d);
            }
        }
        const double v = (lo + hi) / 2;
        const double fv = at(v);
        if (fv <= best) {
            best = fv;
            bestU = v;
        }
    }
    u = bestU;
    distance = best;
    return true;
}

// ---- Outline state -------------------------------------------------------------------

void QVChannelCurve::closeCurve() { _closed.store(true, std::memory_order_release); }

// Only the segment from the last point back to the first disappears; the points themselves stay.
void QVChannelCurve::openCurve() { _closed.store(false, std::memory_order_release); }

// Opens the outline at a chosen point, which becomes the first one. With 5 points and index 2 the
// new order is 2, 3, 4, 0, 1. Index 0 or one past the end opens the curve without reordering it.
void QVChannelCurve::openCurveAt(std::size_t index)
{
    const std::size_t count = getNumberOfVertices();
    if (index < count && index > 0) {
        // Rotate the pairs so that the point becomes the first.
        std::vector<QVChannelBase*> children = _vertices->getChildren();
        // The loop runs over a copy of the list, since removing a child changes the list itself.
        // The children are only detached here, and are added again below in the new order.
        for (QVChannelBase* child : children)
            _vertices->removeDescendant(child);
        // The shift is twice the index because each point takes up two places.
        std::rotate(children.begin(), children.begin() + static_cast<std::ptrdiff_t>(2 * index), children.end());
        for (QVChannelBase* child : children)
            _vertices->push_back(child);
        pointsChanged();
    }
    openCurve();
}

void QVChannelCurve::refreshAnimation() {}

// What summarize measures in one pass: the hash of the curve and its keyframe count.
struct QVChannelCurve::Summary {
    KWHash128 hash;
    std::size_t keyframes = 0;
};

// Returns the cached hash and keyframe count while neither the value generation nor the structure
// counter has changed, and measures them again otherwise. The mutex guards the four cached
// members, so const queries from several threads can share them.
void QVChannelCurve::summarize(Summary& out) const
{
    const std::uint64_t generation = QVChannel::valueGeneration();
    const std::uint64_t structure = _structure.load(std::memory_order_acquire);
    std::lock_guard<std::mutex> lock(_summaryLock);
    if (_summaryGeneration == generation && _summaryStructure == structure) {
        out.hash = _summaryHash;
        out.keyframes = _summaryKeyframes;
        return;
    }
    // The counters are read before the state: a change published meanwhile
    // raises them, and the next call measures again.
    std::size_t most = 0;
    if (_vertices) {
        // The count is the largest number of keyframes in any single channel, not the sum:
        // channels with 3, 0 and 5 give 5. Enabled, Locked and Bias are not counted.
        for (QVChannelBase* pair : _vertices->getChildren()) {
            auto* f = static_cast<QVChannelVertexFolder*>(pair);
            for (QVChannelDouble* c : {f->getValueChannel(), f->getInTangentChannel(), f->getOutTangentChannel()}) {
                if (c)
                    most = std::max(most, c->getNumberOfKeyframes());
            }
        }
    }
    // getHash is not const, hence the cast. It runs with the lock held, and the mutex is not
    // recursive, so it must never lead back to getAnimationHash or getNumberOfKeyframes of the
    // same curve.
    _summaryHash = const_cast<QVChannelCurve*>(this)->getHash();
    _summaryKeyframes = most;
    _summaryGeneration = generation;
    _summaryStructure = structure;
    out.hash = _summaryHash;
    out.keyframes = most;
}

std::size_t QVChannelCurve::getNumberOfKeyframes() const
{
    Summary summary;
    summarize(summary);
    return summary.keyframes;
}

// Adds a key to the value and both tangents of every point, disabled ones included, but not to
// Enabled, Locked or Bias.
void QVChannelCurve::addKeypointAt(const CMTime& t)
{
    if (!_vertices)
        return;
    for (QVChannelBase* pair : _vertices->getChildren()) {
        auto* f = static_cast<QVChannelVertexFolder*>(pair);
        for (QVChannelDouble* c : {f->getValueChannel(), f->getInTangentChannel(), f->getOutTangentChannel()})
            if (c)
                c->addKeypointAt(t);
    }
}

KWHash128 QVChannelCurve::getAnimationHash() const
{
    Summary summary;
    summarize(summary);
    return summary.hash;
}

bool QVChannelCurve::parseEnd(KWSerializerReadStream& stream)
{
    const bool ok = QVCompoundChannel::parseEnd(stream);
    // Reading may have replaced the point folders, whose addresses are the keys of this map. The
    // clean-up is done even if the base class reports a failure.
    _savedTangents.clear();
    pointsChanged();
    return ok;
}

// ---- Edits of the whole outline --------------------------------------------------------

void QVChannelCurve::reverseWindingOrder()
{
    if (!_vertices)
        return;
    // An entry saved before the reversal would have its input and output sides mixed up.
    _savedTangents.clear();
    std::vector<QVChannelBase*> children = _vertices->getChildren();
    for (QVChannelBase* child : children)
        _vertices->removeDescendant(child);
    // Runs over the pairs from last to first while keeping X before Y within each: X0 Y0 X1 Y1
    // becomes X1 Y1 X0 Y0. The decrement inside the condition lets the unsigned counter stop at 0.
    for (std::size_t i = children.size() / 2; i-- > 0;) {
        for (std::size_t k = 0; k < 2; ++k) {
            auto* f = static_cast<QVChannelVertexFolder*>(children[2 * i + k]);
            // The input tangent becomes the output tangent and the other way
            // round: the channels swap identifiers, names and places.
            QVChannelDouble* in = f->getInTangentChannel();
            QVChannelDouble* out = f->getOutTangentChannel();
            // Exchanging the roles of the channels, and not their values, lets each one keep its
            // keyframes, so the reversal holds at every time.
            if (in && out) {
                // A copy is needed because the name of this channel is overwritten before the
                // other one receives it.
                const KWString inName = in->getName();
                in->setID(QVChannelVertexFolder::kOutTangentID);
                out->setID(QVChannelVertexFolder::kInTangentID);
                in->setName(out->getName());
                out->setName(inName);
                // The channel now serving as input tangent is moved in front of the other, so the
                // order inside the folder stays input, then output.
                f->removeDescendant(out);
                f->insertDescendantBefore(out, in);
            }
            _vertices->push_back(f);
        }
    }
    pointsChanged();
}

// Maps every point, disabled ones too, with its tangents at time t. The matrix acts around the
// pivot: a scale of 2 about (10, 0) takes the point (12, 0) to (14, 0).
void QVChannelCurve::transformCurve(const CMTime& t, const KWMatrix44Tmpl<double>& m, const KWVector2<double>& pivot)
{
    for (std::size_t i = 0; i < getNumberOfVertices(); ++i) {
        double x = 0, y = 0, ix = 0, iy = 0, ox = 0, oy = 0;
        getVertexValue(i, t, x, y);
        getInputTangent(i, t, ix, iy);
        getOutputTangent(i, t, ox, oy);
        const KWVector2<double> p = mapPoint(m, KWVector2<double>(x - pivot.x, y - pivot.y)) + pivot;
        setVertexValue(i, t, p.x, p.y);
        // Tangents are offsets, so only the upper left 2 by 2 part applies to them, without
        // translation or pivot. Under the scale of 2 a tangent (1, 0) becomes (2, 0).
        setInputTangent(i, t, m(0, 0) * ix + m(0, 1) * iy, m(1, 0) * ix + m(1, 1) * iy);
        setOutputTangent(i, t, m(0, 0) * ox + m(0, 1) * oy, m(1, 0) * ox + m(1, 1) * oy);
    }
}

void QVChannelCurve::offsetCurve(const CMTime& t, double dx, double dy)
{
    for (std::size_t i = 0; i < getNumberOfVertices(); ++i)
        offsetVertex(i, t, dx, dy);
}

// Makes the value each channel has at t its default. This covers all channels directly in the
// point folders, so Enabled, Locked and Bias are included; children that are not a QVChannel are
// skipped.
void QVChannelCurve::setDefaultAtCurrentTime(const CMTime& t)
{
    if (!_vertices)
        return;
    for (QVChannelBase* pair : _vertices->getChildren()) {
        for (QVChannelBase* child : static_cast<QVChannelFolder*>(pair)->getChildren()) {
            if (auto* channel = dynamic_cast<QVChannel*>(child))
                channel->setDefaultValue(channel->getCurveValue(t));
        }
    }
}

// ---- Parametric queries ----------------------------------------------------------------

double QVChannelCurve::getVertexParametricValue(std::size_t index, const CMTime& t) const
{
    // Counts the enabled points before index, which turns a stored index into a curve parameter.
    // With point 1 disabled, point 3 lies at parameter 2. An index past the end gives the number
    // of enabled points.
    double rank = 0;
    for (std::size_t i = 0; i < index && i < getNumberOfVertices(); ++i) {
        if (isVertexEnabled(i, t))
            rank += 1;
    }
    return rank;
}

// One unit per segment: 5 enabled points give 0 to 4 when open and 0 to 5 when closed, where 5 is
// the first point again. Fewer than two points have no segment, and the range is 0 to 0.
void QVChannelCurve::getParametricRange(const CMTime& t, double& minimum, double& maximum) const
{
    const std::size_t n = getEnabledVerticesList(t).size();
    minimum = 0;
    if (n < 2)
        maximum = 0;
    else
        maximum = static_cast<double>(isClosed() ? n : n - 1);
}

double QVChannelCurve::getMinParametricValue(const CMTime& t) const
{
    double a = 0, b = 0;
    getParametricRange(t, a, b);
    return a;
}

double QVChannelCurve::getMaxParametricValue(const CMTime& t) const
{
    double a = 0, b = 0;
    getParametricRange(t, a, b);
    return b;
}

std::vector<QVCurveSegment> QVChannelCurve::getSegments(const CMTime& t, std::uint32_t kind) const
{
    return getSegments(t, kind, isClosed());
}

// Builds one cubic per pair of neighbouring enabled points, whatever the kind, so all evaluation
// can go through pointAt. The closed argument counts here and not the state of the curve. Fewer
// than two points give an empty list, which callers must handle.
std::vector<QVCurveSegment> QVChannelCurve::getSegments(const CMTime& t, std::uint32_t kind, bool closed) const
{
    std::vector<CurvePoint> points;
    for (std::size_t i : getEnabledVerticesList(t)) {
        CurvePoint p;
        getVertexValue(i, t, p.p.x, p.p.y);
        getInputTangent(i, t, p.in.x, p.in.y);
        getOutputTangent(i, t, p.out.x, p.out.y);
        points.push_back(p);
    }
    std::vector<QVCurveSegment> segments;
    const std::size_t n = points.size();
    if (n < 2)
        return segments;
    const std::size_t count = closed ? n : n - 1;
    segments.reserve(count);
    // The neighbour of point i (i may run one past either end): cyclic when
    // closed, else the end point reflected through its neighbour.
    auto at = [&](std::ptrdiff_t i) -> KWVector2<double> {
        const auto nn = static_cast<std::ptrdiff_t>(n);
        // The remainder of a negative number is negative in C++, so n is added before a second
        // remainder: for i = -1 and n = 4 this gives -1, then 3, the last point.
        if (closed)
            return points[static_cast<std::size_t>(((i % nn) + nn) % nn)].p;
        // With end points (0, 0) and (1, 2) the imagined neighbour is (-1, -2).
        if (i < 0)
            return points[0].p * 2.0 - points[1].p;
        if (i >= nn)
            return points[n - 1].p * 2.0 - points[n - 2].p;
        return points[static_cast<std::size_t>(i)].p;
    };
    for (std::size_t s = 0; s < count; ++s) {
        const auto i = static_cast<std::ptrdiff_t>(s);
        const CurvePoint& a = points[s];
        // The remainder matters only for the closing segment, whose end is point 0.
        const CurvePoint& b = points[(s + 1) % n];
        QVCurveSegment seg;
        switch (kind) {
        case kKindBezier: {
            // A point without a tangent heads straight for its neighbour, a
            // third of the way: a piece between two such points is the
            // straight line, linear in its parameter.
            const bool noOut = nearlyZero(a.out.x) && nearlyZero(a.out.y);
            const bool noIn = nearlyZero(b.in.x) && nearlyZero(b.in.y);
            seg = {a.p, noOut ? a.p + (b.p - a.p) / 3.0 : a.p + a.out, noIn ? b.p + (a.p - b.p) / 3.0 : b.p + b.in,
                   b.p};
            break;
        }
        case kKindBSpline: {
            // This kind passes through its points: the segment runs from p1 to p2, and each handle
            // is a sixth of the distance between the neighbours on either side. For the values 0,
            // 3, 6, 9 the handles are 3 + 6/6 = 4 and 6 - 6/6 = 5.
            const KWVector2<double> p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
            seg = {p1, p1 + (p2 - p0) / 6.0, p2 - (p3 - p1) / 6.0, p2};
            break;
        }
        case kKindOldBSpline: {
            // The uniform cubic B-spline rewritten as Bezier control points; in general it does
            // not touch its points. The values 0, 6, 0, 0 give 4, 4, 2, 1. At an open end the
            // reflected neighbour 2 b1 - b2 makes the first term (6 b1) / 6, so the curve still
            // starts exactly at its first point.
            const KWVector2<double> b0 = at(i - 1), b1 = at(i), b2 = at(i + 1), b3 = at(i + 2);
            seg = {(b0 + b1 * 4.0 + b2) / 6.0, (b1 * 2.0 + b2) / 3.0, (b1 + b2 * 2.0) / 3.0,
                   (b1 + b2 * 4.0 + b3) / 6.0};
            break;
        }
        // Straight lines, for the linear kind and any unknown one. Handles at the thirds make the
        // position proportional to the parameter.
        default:
            seg = {a.p, a.p + (b.p - a.p) / 3.0, a.p + (b.p - a.p) * (2.0 / 3.0), b.p};
            break;
        }
        segments.push_back(seg);
    }
    return segments;
}

bool QVChannelCurve::getCurveValueWithParameter(const CMTime& t, std::uint32_t kind, double u, double& x,
                                                double& y) const
{
    return getCurveValueWithParameter(t, kind, isClosed(), u, x, y);
}

// Evaluates the outline at parameter u: 1.25 is a quarter of the way along segment 1. A parameter
// outside the range is clamped, also on a closed curve, where it does not wrap around. Without
// enabled points it returns false and leaves x and y alone; a single point is the answer for every
// u.
bool QVChannelCurve::getCurveValueWithParameter(const CMTime& t, std::uint32_t kind, bool closed, double u, double& x,
                                                double& y) const
{
    const std::vector<QVCurveSegment> segments = getSegments(t, kind, closed);
    if (segments.empty()) {
        const std::vector<std::size_t> enabled = getEnabledVerticesList(t);
        if (enabled.empty())
            return false;
        getVertexValue(enabled.front(), t, x, y);
        return true;
    }
    // The negated comparison turns NaN into 0 as well, which keeps the cast to an index below
    // defined.
    if (!(u >= 0))
        u = 0;
    const double last = static_cast<double>(segments.size());
    if (u > last)
        u = last;
    std::size_t s = static_cast<std::size_t>(std::floor(u));
    double f = u - static_cast<double>(s);
    // Reached when u is exactly the end of the range: with 3 segments, u = 3 would name segment 3,
    // so the end of segment 2 is used instead.
    if (s >= segments.size()) {
        s = segments.size() - 1;
        f = 1;
    }
    const KWVector2<double> p = segments[s].pointAt(f);
    x = p.x;
    y = p.y;
    return true;
}

void QVChannelCurve::getCurve(const CMTime& t, std::uint32_t kind, const KWMatrix44Tmpl<double>* matrix,
                              std::vector<double>& parameters, std::vector<double>& x, std::vector<double>& y) const
{
    getCurve(t, kind, isClosed(), matrix, parameters, x, y);
}

// Samples the outline into three lists of equal length, finer where it bends more. The matrix only
// decides how fine the sampling is; the points returned are in the coordinates of the curve and
// are not mapped. One enabled point gives one sample at parameter 0, and none gives empty lists.
void QVChannelCurve::getCurve(const CMTime& t, std::uint32_t kind, bool closed, const KWMatrix44Tmpl<double>* matrix,
                              std::vector<double>& parameters, std::vector<double>& x, std::vector<double>& y) const
{
    parameters.clear();
    x.clear();
    y.clear();
    if (kind != kKindLinear && kind != kKindBezier && kind != kKindOldBSpline && kind != kKindBSpline)
        kind = kKindLinear;
    const std::vector<QVCurveSegment> segments = getSegments(t, kind, closed);
    if (segments.empty()) {
        const std::vector<std::size_t> enabled = getEnabledVerticesList(t);
        if (!enabled.empty()) {
            double px = 0, py = 0;
            getVertexValue(enabled.front(), t, px, py);
            parameters.push_back(0);
            x.push_back(px);
            y.push_back(py);
        }
        return;
    }
    // Pieces per segment so that the chords stay within the tolerance of
    // the mapped outline: a cubic cut into n equal parameter steps deviates
    // from its chords by at most 3/4 · M / n², M the larger second
    // difference of its mapped control points.
    std::vector<std::size_t> pieces(segments.size(), 1);
    double total = 0;
    for (std::size_t s = 0; s < segments.size(); ++s) {
        QVCurveSegment m = segments[s];
        if (matrix) {
            m = {mapPoint(*matrix, m.p0), mapPoint(*matrix, m.c0), mapPoint(*matrix, m.c1), mapPoint(*matrix, m.p1)};
        }
        // Both second differences are 0 for a straight segment with its handles at the thirds,
        // which therefore needs a single piece. A d of 12 times the tolerance gives the square
        // root of 9, so 3 pieces.
        const double d = std::max((m.p0 - m.c0 * 2.0 + m.c1).length(), (m.c0 - m.c1 * 2.0 + m.p1).length());
        double n = std::ceil(std::sqrt(0.75 * d / kChordTolerance));
        // An overflowing or NaN estimate falls back to one piece, and the cap below is applied
        // while n is still a double, so the cast gets a value within range.
        if (!std::isfinite(n) || n < 1)
            n = 1;
        n = std::min(n, static_cast<double>(kMaxSamples));
        pieces[s] = static_cast<std::size_t>(n);
        total += n;
    }
    const double budget = static_cast<double>(kMaxSamples - 1);
    if (total > budget) {
        // Thin out evenly: every segment keeps at least its end points.
        const double scale = (budget - static_cast<double>(segments.size())) / total;
        for (std::size_t& n : pieces)
            n = std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(static_cast<double>(n) * scale)));
    }
    // An open curve has one sample more than it has pieces, namely its end point: 3 segments of 4
    // pieces give 13 samples when open and 12 when closed.
    std::size_t count = closed ? 0 : 1;
    for (std::size_t n : pieces)
        count += n;
    parameters.reserve(count);
    x.reserve(count);
    y.reserve(count);
    for (std::size_t s = 0; s < segments.size(); ++s) {
        const std::size_t n = pieces[s];
        for (std::size_t k = 0; k < n; ++k) {
            // The fraction stays below 1, since the end of a segment is the start of the next and
            // would otherwise appear twice.
            const double u = static_cast<double>(k) / static_cast<double>(n);
            const KWVector2<double> p = segments[s].pointAt(u);
            // Segment number plus fraction, the same scale that getCurveValueWithParameter takes:
            // piece 1 of 4 in segment 2 is 2.25.
            parameters.push_back(static_cast<double>(s) + u);
            x.push_back(p.x);
            y.push_back(p.y);
        }
    }
    // On a closed curve the end is the first sample again, so it is left out, and whoever uses the
    // lists has to join the last sample to the first, as getParameterU does.
    if (!closed) {
        parameters.push_back(static_cast<double>(segments.size()));
        x.push_back(segments.back().p1.x);
        y.push_back(segments.back().p1.y);
    }
}
