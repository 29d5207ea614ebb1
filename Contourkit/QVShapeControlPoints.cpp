// Control-point editing of a shape: adding, moving and deleting points,
// opening and closing the outline, finishing a drawn outline, switching the
// interpolation and working on selections.
#include <Contourkit/QVShape.h>

#include <Contourkit/QVChannelShape.h>
#include <Contourkit/detail/QVShapeStrings.h>

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelButton.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelUint32.h>

#include <kernwell/KWAlgorithm.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>

namespace {

constexpr std::uint64_t kHiddenFlag = 0x2;

// A null channel is skipped, which lets didSetInterpolation pass its channels without testing them
// first.
void showChannel(QVChannelBase* channel, bool shown)
{
    if (!channel)
        return;
    if (shown)
        channel->resetFlag(kHiddenFlag);
    else
        channel->setFlag(kHiddenFlag, true);
}

} // namespace

// The lock covers the change to the curve alone. didAddVertex and setDirty run after this scope
// lets it go, so what they call is not held up by it unless the caller has the lock too.
QVVertex2D QVShape::addVertex(const CMTime& t, double x, double y)
{
    QVVertex2D vertex;
    {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        vertex = _curve->appendVertex(t, x, y);
    }
    didAddVertex(vertex);
    setDirty(true, true);
    return vertex;
}

// The whole run shares one lock and one setDirty, and didAddVertex is not called for these points,
// unlike in addVertex.
void QVShape::addVertices(const CMTime& t, const std::vector<KWVector2<double>>& points)
{
    {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        for (const KWVector2<double>& p : points)
            _curve->appendVertex(t, p.x, p.y);
    }
    setDirty(true, true);
}

QVVertex2D QVShape::insertVertex(std::size_t index, const CMTime& t, double x, double y)
{
    QVVertex2D vertex;
    {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        vertex = _curve->insertVertex(index, t, x, y);
    }
    didAddVertex(vertex);
    setDirty(true, true);
    return vertex;
}

QVVertex2D QVShape::insertVertex(const CMTime& t, double x, double y, double parameter)
{
    QVVertex2D vertex;
    {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        vertex = _curve->insertVertexAtParameter(t, x, y, parameter);
    }
    didAddVertex(vertex);
    setDirty(true, true);
    return vertex;
}

void QVShape::deleteVertex(const QVVertex2D& vertex)
{
    {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        _curve->deleteVertex(vertex);
    }
    setDirty(true, true);
}

// The vertex is the lasting handle and its index is looked up anew, under the lock, because
// inserting or deleting points shifts the indexes. A vertex no longer on the curve changes no
// value, though the shape is still marked dirty. The other per-vertex setters follow the same
// pattern.
void QVShape::setVertexValue(const QVVertex2D& vertex, const CMTime& t, double x, double y, bool userEdit)
{
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    const int index = _curve->getVertexIndex(vertex);
    if (index >= 0)
        _curve->setVertexValue(static_cast<std::size_t>(index), t, x, y, userEdit);
    setDirty(true, false);
}

void QVShape::setVertexValueX(const QVVertex2D& vertex, const CMTime& t, double x)
{
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    const int index = _curve->getVertexIndex(vertex);
    if (index >= 0)
        _curve->setVertexValueX(static_cast<std::size_t>(index), t, x);
    setDirty(true, false);
}

void QVShape::setVertexValueY(const QVVertex2D& vertex, const CMTime& t, double y)
{
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    const int index = _curve->getVertexIndex(vertex);
    if (index >= 0)
        _curve->setVertexValueY(static_cast<std::size_t>(index), t, y);
    setDirty(true, false);
}

void QVShape::setInputTangents(const QVVertex2D& vertex, const CMTime& t, double dx, double dy)
{
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    const int index = _curve->getVertexIndex(vertex);
    if (index >= 0)
        _curve->setInputTangent(static_cast<std::size_t>(index), t, dx, dy);
    setDirty(true, false);
}

void QVShape::setOutputTangents(const QVVertex2D& vertex, const CMTime& t, double dx, double dy)
{
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    const int index = _curve->getVertexIndex(vertex);
    if (index >= 0)
        _curve->setOutputTangent(static_cast<std::size_t>(index), t, dx, dy);
    setDirty(true, false);
}

bool QVShape::isValidVertex(const QVVertex2D& vertex) const { return _curve->hasVertex(vertex); }

// Opens the outline at the item's vertex when the curve still holds it. A null item or a vertex
// that is gone falls back to the plain opening.
void QVShape::openCurve(const QVShapeOnScreenSelection* item)
{
    {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        const int index = item ? _curve->getVertexIndex(item->vertex) : -1;
        if (index >= 0) {
            _curve->openCurveAt(static_cast<std::size_t>(index));
            _curve->refreshAnimation();
        } else {
            _curve->openCurve();
        }
    }
    // The channel is brought in line after the curve itself has been opened. syncCurveClosed works
    // the other way round and makes the curve follow the channel.
    _closed->setValue(kCMTimeZero, 0.0, false);
    setDirty(true, true);
}

void QVShape::closeCurve(const CMTime& t)
{
    {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        _curve->closeCurve();
        // Fewer than three points enclose no area, so there is no winding to correct.
        if (_curve->getNumberOfVertices() >= 3) {
            QVShapeRenderState state(t);
            // The area is taken on a private copy of the parameters marked as closed, because the
            // _closed channel is not set until after this block. A positive area gets reversed, so
            // a closed outline ends up with one consistent winding.
            QVShapeRenderParams params(*_mainParams, false);
            params.closed = 1;
            params.interpolation = getInterpolation();
            if (calculatePolygonArea(state, params, nullptr) > 0)
                _curve->reverseWindingOrder();
        }
    }
    _closed->setValue(kCMTimeZero, 1.0, false);
    setDirty(true, true);
}

// Used when the channel is what changed. Unlike closeCurve it leaves the winding order as it is.
void QVShape::syncCurveClosed()
{
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    if (_closed->getValueAsInt(kCMTimeZero) != 0)
        _curve->closeCurve();
    else
        _curve->openCurve();
    setDirty(true, false);
}

void QVShape::continueCurve() { _drawingCompleted->setValue(kCMTimeZero, 0.0, false); }

// Sets the flag alone; finishCurve also does the recentring, winding and default values that go
// with the end of a drawing.
void QVShape::completeCurve() { _drawingCompleted->setValue(kCMTimeZero, 1.0, false); }

void QVShape::deleteAll()
{
    // Called before the points go, so that it can still look at them.
    didDeleteAll();
    {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        _curve->deleteAllVertices();
    }
    // An emptied curve must not stay closed; this also resets the _closed channel.
    openCurve(nullptr);
    _drawingCompleted->setValue(kCMTimeZero, 0.0, false);
    setDirty(true, true);
}

// Same clearing as deleteAll but without the didDeleteAll call. The shape is marked dirty by
// openCurve, which therefore has to stay.
void QVShape::resetGeometry()
{
    {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        _curve->deleteAllVertices();
    }
    _drawingCompleted->setValue(kCMTimeZero, 0.0, false);
    openCurve(nullptr);
}

// Ends a drawing: marks it complete, optionally moves the outline to its centre, settles winding
// or fill, and stores the result as the curve's default. The steps depend on their order, since
// the defaults have to be taken from the moved and rewound curve.
void QVShape::finishCurve(const CMTime& t, bool recentre)
{
    _drawingCompleted->setValue(kCMTimeZero, 1.0, false);
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    QVShapeRenderState state(t);
    QVShapeRenderParams& params = getCurrentRenderParams(state);
    validateChannels(state, params, false, true);
    // Measured before the curve is offset, because the centre is derived from where the points
    // were drawn.
    const KWRect<double> bounds = calculateBounds(state);
    if (recentre) {
        if (usesIntrinsicTransforms()) {
            _recentreX = 0;
            _recentreY = 0;
        } else {
            // Points drawn from x = 100 with a width of 40 have their centre at 120, so the curve
            // shifts by -120 and the translation is set to 120, keeping the two opposed. A
            // geometric shape or empty bounds leave the curve alone and reuse the stored offsets.
            if (!isGeometricShape() && !bounds.isEmpty()) {
                _recentreX = bounds.x + bounds.width / 2;
                _recentreY = bounds.y + bounds.height / 2;
                _curve->offsetCurve(t, -_recentreX, -_recentreY);
            }
            setShapeTranslation(t, _recentreX, _recentreY);
            _recentred = true;
        }
        // The same winding rule as in closeCurve: with three or more points, a positive area is
        // reversed. An open outline is shown by its stroke, so the fill is turned off and the
        // stroke on.
        if (_closed->getValueAsInt(t) != 0) {
            if (_curve->getNumberOfVertices() >= 3) {
                QVShapeRenderParams winding(params, false);
                winding.closed = 1;
                if (calculatePolygonArea(state, winding, nullptr) > 0)
                    _curve->reverseWindingOrder();
            }
        } else {
            _fillFolder->enable(false, false);
            _strokeFolder->enable(true, false);
        }
    }
    // A Bezier curve that reports itself flattened is handled as linear from here on.
    if (_curve->isFlattened(t) && getInterpolation() == kBezier)
        _interpolation->setInitialValue(kLinear, false);
    // Has to follow the recentring and the reversal, or the default would hold the outline as it
    // was before them.
    _curve->setDefaultAtCurrentTime(t);
    setDirty(true, false);
    update(state, params, false);
}

void QVShape::setInterpolation(std::int32_t value)
{
    // Flattening comes before the switch, so the Bezier outline starts from the flattened curve
    // and not from tangents left over from earlier editing.
    if (value == kBezier) {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        _curve->flatten(kCMTimeZero);
    }
    _interpolation->setValue(kCMTimeZero, value, false);
    didSetInterpolation();
}

// Reads the interpolation back and brings the curve's kind and the visible channels in line with
// it. For an ellipse or rectangle the curve kind is left alone, as the control points are hidden
// then.
void QVShape::didSetInterpolation()
{
    const std::int32_t v = getInterpolation();
    if (v != kEllipse && v != kRectangle)
        _curve->setCurveKind(getCurveKind());
    const bool ellipse = v == kEllipse;
    const bool rectangle = v == kRectangle;
    const bool geometric = ellipse || rectangle;
    showChannel(_closed, !geometric);
    showChannel(_interpolation, !geometric);
    showChannel(_curve, !geometric);
    showChannel(_roundness, !ellipse);
    showChannel(_preserveScale, !ellipse);
    showChannel(_ellipseCurvature, ellipse);
    // One channel serves as the ellipse's radius and the rectangle's size, so both kinds show it,
    // and the rectangle relabels it below.
    showChannel(_ellipseRadius, geometric);
    showChannel(_convertToBezier, geometric);
    if (rectangle) {
        _ellipseRadius->setName(KWString("Shape Size"));
        _ellipseRadius->getX().setName(KWString("Shape Size Width"));
        _ellipseRadius->getY().setName(KWString("Shape Size Height"));
    }
}

// The offset is applied once per item, not once per vertex: a vertex that appears in the list
// twice moves by twice the distance. Callers that want a plain move should pass one item for a
// point.
void QVShape::offsetSelected(const std::vector<QVShapeOnScreenSelection>& list, const CMTime& t, double dx,
                             double dy)
{
    {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        for (const QVShapeOnScreenSelection& item : list) {
            if (item.kind < 1 || item.kind > 3)
                continue;
            const int index = _curve->getVertexIndex(item.vertex);
            if (index >= 0)
                _curve->offsetVertex(static_cast<std::size_t>(index), t, dx, dy);
        }
    }
    setDirty(true, true);
}

void QVShape::deleteSelected(const std::vector<QVShapeOnScreenSelection>& list)
{
    // Has to come before the loop, while the listed vertices are still on the curve.
    didDeleteSelected(list);
    {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        for (const QVShapeOnScreenSelection& item : list)
            _curve->deleteVertex(item.vertex);
    }
    // One point or none cannot form an outline, so the curve is opened and the drawing counts as
    // unfinished again.
    if (_curve->getNumberOfVertices() <= 1) {
        openCurve(nullptr);
        _drawingCompleted->setValue(kCMTimeZero, 0.0, false);
    }
    setDirty(true, true);
}

void QVShape::lockSelected(const std::vector<QVShapeOnScreenSelection>& list, bool lock)
{
    for (const QVShapeOnScreenSelection& item : list) {
        const int index = _curve->getVertexIndex(item.vertex);
        if (item.kind >= 1 && item.kind <= 3 && index >= 0)
            _curve->lockVertex(static_cast<std::size_t>(index), lock);
    }
    setDirty(true, true);
}

// Enabling is set at a time, whereas the lock in lockSelected holds without one.
void QVShape::enableSelected(const std::vector<QVShapeOnScreenSelection>& list, const CMTime& t, bool enable)
{
    {
        std::lock_guard<KWRecursiveMutex> guard(_lock);
        for (const QVShapeOnScreenSelection& item : list) {
            const int index = _curve->getVertexIndex(item.vertex);
            if (item.kind >= 1 && item.kind <= 3 && index >= 0)
                _curve->enableVertex(static_cast<std::size_t>(index), t, enable);
        }
    }
    setDirty(true, true);
}

void QVShape::flattenSelected(const std::vector<QVShapeOnScreenSelection>& list, const CMTime& t)
{
    {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        // An animated outline is keyed at the time first, so that the points
        // left alone keep their shape there.
        if (_curve->hasKeypoints())
            _curve->addKeypointAt(t);
        // Items are not filtered by kind here: one that stands for a tangent flattens its whole
        // point as well.
        for (const QVShapeOnScreenSelection& item : list) {
            const int index = _curve->getVertexIndex(item.vertex);
            if (index >= 0)
                _curve->flattenVertex(static_cast<std::size_t>(index), t);
        }
    }
    // Flattening the last curved point makes the Bezier outline equal to a linear one, so the
    // interpolation follows. A single point left unflattened keeps it Bezier.
    if (_curve->isFlattened(t) && getInterpolation() == kBezier)
        _interpolation->setValue(kCMTimeZero, kLinear, false);
    setDirty(true, true);
}

// Repairs a selection whose vertices have been replaced on the curve: the point now at the
// remembered index takes over, and the user data that went with the old one is cleared. Null
// vertices refer to no point and are left alone.
void QVShape::validateSelection(std::vector<QVShapeOnScreenSelection>& list, const CMTime& t) const
{
    for (QVShapeOnScreenSelection& item : list) {
        if (item.vertex.isNull() || _curve->hasVertex(item.vertex))
            continue;
        item.vertex = _curve->getVertex(item.index, t);
        item.userData = 0;
    }
}

void QVShape::selectAllControlPoints(std::vector<QVShapeOnScreenSelection>& list) const
{
    list.clear();
    for (std::size_t i = 0; i < _curve->getNumberOfVertices(); ++i) {
        QVShapeOnScreenSelection item;
        item.vertex = _curve->getVertex(i);
        item.kind = QVShapeOnScreenSelection::kControlPoint;
        list.push_back(item);
    }
}

// Decides which of a point's two handles a position belongs to, by projecting it on the curve's
// direction there. With the point at (0,0) and direction (1,0), the position (3,4) gives 3 and the
// output tangent, (-3,4) gives -3 and the input one. A vertex not on the curve returns 0 and
// leaves the kind unchanged.
double QVShape::setTangentFlag(QVShapeOnScreenSelection& item, const CMTime& t, double x, double y) const
{
    const int index = _curve->getVertexIndex(item.vertex);
    if (index < 0)
        return 0;
    const std::uint32_t kind = _curve->getCurveKind();
    const double u = _curve->getVertexParametricValue(static_cast<std::size_t>(index), t);
    double tmin = 0, tmax = 0;
    _curve->getParametricRange(t, tmin, tmax);
    KWVector2<double> a, b, p;
    _curve->getCurveValueWithParameter(t, kind, u - 0.05, a.x, a.y);
    _curve->getCurveValueWithParameter(t, kind, u + 0.05, b.x, b.y);
    _curve->getVertexValue(static_cast<std::size_t>(index), t, p.x, p.y);
    KWVector2<double> d;
    // At either end there is no curve on the far side to sample, so the direction comes from one
    // side. Between the ends the difference spans twice the parameter distance and is halved,
    // which keeps the returned value comparable.
    if (std::fabs(u - tmax) < 1e-7)
        d = p - a;
    else if (std::fabs(u - tmin) < 1e-7)
        d = b - p;
    else
        d = (b - a) / 2.0;
    const double s = (KWVector2<double>(x, y) - p).dot(d);
    // The comparison amounts to s >= 0, so a position exactly square to the curve counts as the
    // output tangent.
    item.kind = s >= -s ? QVShapeOnScreenSelection::kOutputTangent : QVShapeOnScreenSelection::kInputTangent;
    return s;
}

// ---- Tangents ------------------------------------------------------------------------------

namespace {

bool actsOnPoint(const QVShapeOnScreenSelection& item)
{
    // Relies on the control point and the two tangent kinds being neighbours in the enum; a kind
    // inserted between them would be accepted too.
    return item.kind >= QVShapeOnScreenSelection::kControlPoint && item.kind <= QVShapeOnScreenSelection::kOutputTangent;
}

bool isControlPoint(const QVShapeOnScreenSelection& item)
{
    return item.kind == QVShapeOnScreenSelection::kControlPoint;
}

// Calls apply(item, index) for every item of the list that `accepts` takes
// and whose vertex the curve still holds.
template <class Accept, class Apply>
void forEachSelectedVertex(const QVChannelShape& curve, const std::vector<QVShapeOnScreenSelection>& list,
                           Accept accepts, Apply apply)
{
    // Takes no lock of its own; callers that change shared curve data under _lock must hold it
    // around the whole loop. The index is looked up per item, so a change made by one apply call
    // does not leave the next with a stale one.
    for (const QVShapeOnScreenSelection& item : list) {
        const int index = curve.getVertexIndex(item.vertex);
        if (accepts(item) && index >= 0)
            apply(item, static_cast<std::size_t>(index));
    }
}

} // namespace

// x and y are where the handle should end, in the curve's space, not an offset from the point.
// Compare handleEnd, which yields the same kind of position.
void QVShape::setTangents(const QVShapeOnScreenSelection& item, const CMTime& t, double x, double y, bool input,
                          bool userEdit)
{
    {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        const int index = _curve->getVertexIndex(item.vertex);
        if (index >= 0)
            _curve->setTangentHandle(static_cast<std::size_t>(index), t, x, y, input, userEdit);
    }
    setDirty(true, true);
}

void QVShape::setTangents45(const QVShapeOnScreenSelection& item, const CMTime& t, double x, double y,
                            bool constrain, bool input, double stepDegrees)
{
    {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        const int index = _curve->getVertexIndex(item.vertex);
        if (index >= 0)
            _curve->setTangents45(static_cast<std::size_t>(index), t, x, y, constrain ? 1.0 : 0.0,
                                  input ? 1.0 : 0.0, stepDegrees);
    }
    setDirty(true, true);
}

void QVShape::breakTangents(const QVShapeOnScreenSelection& item, bool broken)
{
    const int index = _curve->getVertexIndex(item.vertex);
    if (index >= 0)
        _curve->breakTangents(static_cast<std::size_t>(index), broken);
    setDirty(true, true);
}

void QVShape::alignTangents(const QVShapeOnScreenSelection& item, const CMTime& t)
{
    {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        const int index = _curve->getVertexIndex(item.vertex);
        if (index >= 0)
            _curve->alignTangents(static_cast<std::size_t>(index), t,
                                  item.kind == QVShapeOnScreenSelection::kInputTangent);
    }
    setDirty(true, true);
}

void QVShape::weightTangents(const QVShapeOnScreenSelection& item, bool weighted)
{
    const int index = _curve->getVertexIndex(item.vertex);
    if (index >= 0)
        _curve->weightTangents(static_cast<std::size_t>(index), weighted);
}

void QVShape::saveTangents(const QVShapeOnScreenSelection& item, const CMTime& t)
{
    const int index = _curve->getVertexIndex(item.vertex);
    if (index >= 0)
        _curve->saveTangents(static_cast<std::size_t>(index), t);
}

// Finds where on the curve the item was picked: u receives the parameter, v the distance. When the
// curve finds nothing both are 0, which cannot be told from a pick right at parameter 0. Either
// pointer may be null.
void QVShape::getParameterU(const QVShapeOnScreenSelection& item, const CMTime& t, double* u, double* v) const
{
    double pu = 0, distance = 0;
    {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        if (!_curve->getParameterU(t, getCurveKind(), _curve->isClosed(), item.pickX, item.pickY, pu, distance)) {
            pu = 0;
            distance = 0;
        }
    }
    if (u)
        *u = pu;
    if (v)
        *v = distance;
}

// Only control point items count, so a point whose handles are selected along with it is not
// biased again for them. In offsetBiasSelected, where the change is relative, a second pass would
// add the offset twice.
void QVShape::biasSelected(const std::vector<QVShapeOnScreenSelection>& list, const CMTime& t, double bias)
{
    {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        forEachSelectedVertex(*_curve, list, isControlPoint, [&](const QVShapeOnScreenSelection&, std::size_t index) {
            _curve->biasVertex(index, t, bias);
        });
    }
    setDirty(true, true);
}

void QVShape::offsetBiasSelected(const std::vector<QVShapeOnScreenSelection>& list, const CMTime& t, double offset)
{
    {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        forEachSelectedVertex(*_curve, list, isControlPoint, [&](const QVShapeOnScreenSelection&, std::size_t index) {
            _curve->offsetBiasVertex(index, t, offset);
        });
    }
    setDirty(true, true);
}

void QVShape::breakTangentsSelected(const std::vector<QVShapeOnScreenSelection>& list, bool broken)
{
    forEachSelectedVertex(*_curve, list, actsOnPoint, [&](const QVShapeOnScreenSelection&, std::size_t index) {
        _curve->breakTangents(index, broken);
    });
    setDirty(true, true);
}

void QVShape::alignTangentsSelected(const std::vector<QVShapeOnScreenSelection>& list, const CMTime& t)
{
    {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        forEachSelectedVertex(*_curve, list, actsOnPoint, [&](const QVShapeOnScreenSelection& item, std::size_t index) {
            // The flag says whether the input handle was the one selected; a control point item
            // passes false, just as an output tangent does.
            _curve->alignTangents(index, t, item.kind == QVShapeOnScreenSelection::kInputTangent);
        });
    }
    setDirty(true, true);
}

void QVShape::weightTangentsSelected(const std::vector<QVShapeOnScreenSelection>& list, bool weighted)
{
    forEachSelectedVertex(*_curve, list, actsOnPoint, [&](const QVShapeOnScreenSelection&, std::size_t index) {
        _curve->weightTangents(index, weighted);
    });
}

namespace {

// The end of the input or output handle of a point: the point plus the
// tangent.
KWVector2<double> handleEnd(const QVChannelCurve& curve, std::size_t index, const CMTime& t, bool input)
{
    KWVector2<double> p, d;
    curve.getVertexValue(index, t, p.x, p.y);
    if (input)
        curve.getInputTangent(index, t, d.x, d.y);
    else
        curve.getOutputTangent(index, t, d.x, d.y);
    // The curve keeps tangents relative to their point, while setTangentHandle takes a position,
    // hence the sum: point (10,5) with tangent (3,-1) ends at (13,4).
    return p + d;
}

} // namespace

// The first item leads: its handle goes to (x, y), and the handles of the other points move by the
// same distance. If the leader goes from (12,5) to (15,9), the shift is (3,4), and a handle at
// (40,20) ends at (43,24). An empty list or a leader no longer on the curve does nothing.
void QVShape::setTangentsSelected(const std::vector<QVShapeOnScreenSelection>& list, const CMTime& t, double x,
                                  double y, bool input)
{
    if (list.empty())
        return;
    const QVShapeOnScreenSelection& first = list.front();
    const int firstIndex = _curve->getVertexIndex(first.vertex);
    if (firstIndex < 0)
        return;
    KWVector2<double> delta;
    {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        // The old position must be read before the handle is set, or the shift for the others
        // would come out as nothing.
        const KWVector2<double> h = handleEnd(*_curve, static_cast<std::size_t>(firstIndex), t, input);
        delta = KWVector2<double>(x, y) - h;
        _curve->setTangentHandle(static_cast<std::size_t>(firstIndex), t, x, y, input);
    }
    setDirty(true, true);
    for (std::size_t i = 1; i < list.size(); ++i) {
        const QVShapeOnScreenSelection& item = list[i];
        // Further items on the leader's own vertex are passed over; its handle is already in place
        // and would be moved a second time.
        if (!actsOnPoint(item) || item.vertex == first.vertex)
            continue;
        {
            std::lock_guard<KWRecursiveMutex> lock(_lock);
            const int index = _curve->getVertexIndex(item.vertex);
            if (index >= 0) {
                const KWVector2<double> h = handleEnd(*_curve, static_cast<std::size_t>(index), t, input) + delta;
                _curve->setTangentHandle(static_cast<std::size_t>(index), t, h.x, h.y, input);
            }
        }
        setDirty(true, true);
    }
}

// Turns the offset into a target for the first item's handle. setTangentsSelected then works the
// offset out again as its shift, so the remaining points move by (dx, dy) too.
void QVShape::offsetTangentsSelected(const std::vector<QVShapeOnScreenSelection>& list, const CMTime& t, double dx,
                                     double dy, bool input)
{
    if (list.empty())
        return;
    const int index = _curve->getVertexIndex(list.front().vertex);
    if (index < 0)
        return;
    const KWVector2<double> h = handleEnd(*_curve, static_cast<std::size_t>(index), t, input);
    setTangentsSelected(list, t, h.x + dx, h.y + dy, input);
}

// The first item's tangent is set with angle steps and then copied to the other points as a
// direction and length. This differs from setTangentsSelected, where the others keep their own
// tangents and share just the shift.
void QVShape::setTangents45Selected(const std::vector<QVShapeOnScreenSelection>& list, const CMTime& t, double x,
                                    double y, bool constrain, bool input, double stepDegrees)
{
    if (list.empty())
        return;
    const QVShapeOnScreenSelection& first = list.front();
    const int firstIndex = _curve->getVertexIndex(first.vertex);
    if (firstIndex < 0)
        return;
    KWVector2<double> tangent;
    {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        const std::size_t i = static_cast<std::size_t>(firstIndex);
        _curve->setTangents45(i, t, x, y, constrain ? 1.0 : 0.0, input ? 1.0 : 0.0, stepDegrees);
        // Read back instead of being worked out from x and y, since the curve may have turned the
        // handle to an angle step.
        if (input)
            _curve->getInputTangent(i, t, tangent.x, tangent.y);
        else
            _curve->getOutputTangent(i, t, tangent.x, tangent.y);
    }
    setDirty(true, true);
    double angle = std::atan2(tangent.y, tangent.x);
    // A nearly vertical tangent is taken as exactly vertical: (1e-9, -4) gives minus a quarter
    // turn and a length of 4. A zero tangent also lands here, but its length of 0 makes the angle
    // irrelevant.
    if (std::fabs(tangent.x) < 1e-7)
        angle = tangent.y <= 0 ? -M_PI / 2 : M_PI / 2;
    const double length = tangent.length();
    for (std::size_t k = 1; k < list.size(); ++k) {
        const QVShapeOnScreenSelection& item = list[k];
        if (!actsOnPoint(item) || item.vertex == first.vertex)
            continue;
        {
            std::lock_guard<KWRecursiveMutex> lock(_lock);
            const int index = _curve->getVertexIndex(item.vertex);
            if (index >= 0) {
                KWVector2<double> p;
                _curve->getVertexValue(static_cast<std::size_t>(index), t, p.x, p.y);
                // The copied tangent starts at this item's own point: length 4 straight up puts
                // the handle of a point at (20,10) at (20,14).
                _curve->setTangentHandle(static_cast<std::size_t>(index), t, p.x + length * std::cos(angle),
                                         p.y + length * std::sin(angle), input);
            }
        }
        setDirty(true, true);
    }
}

// x and y come in as an offset of the first item's handle and go out as the position it was asked
// to take. On false they are untouched, because the list was empty or its first vertex is gone.
bool QVShape::offsetTangents45Selected(const std::vector<QVShapeOnScreenSelection>& list, const CMTime& t,
                                       double& x, double& y, bool constrain, bool input, double stepDegrees)
{
    if (list.empty())
        return false;
    const int index = _curve->getVertexIndex(list.front().vertex);
    if (index < 0)
        return false;
    KWVector2<double> p, tangent;
    _curve->getVertexValue(static_cast<std::size_t>(index), t, p.x, p.y);
    if (input)
        _curve->getInputTangent(static_cast<std::size_t>(index), t, tangent.x, tangent.y);
    else
        _curve->getOutputTangent(static_cast<std::size_t>(index), t, tangent.x, tangent.y);
    // The offset is added to the present tangent, so the projection works relative to the point.
    // Adding p afterwards gives the position that setTangents45Selected expects.
    const KWVector2<double> projected =
        KWAlgorithm::projectToAngleStep(KWVector2<double>(x, y) + tangent, tangent, stepDegrees);
    x = projected.x + p.x;
    y = projected.y + p.y;
    setTangents45Selected(list, t, x, y, constrain, input, stepDegrees);
    return true;
}

void QVShape::transformShape(const CMTime& t, const KWMatrix44Tmpl<double>& matrix, const KWVector2<double>& pivot)
{
    {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        _curve->transformCurve(t, matrix, pivot);
    }
    setDirty(true, true);
}

void QVShape::offsetShape(const CMTime& t, double dx, double dy)
{
    {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        _curve->offsetCurve(t, dx, dy);
    }
    setDirty(true, true);
}

// ---- Transform box ---------------------------------------------------------------------------

namespace {

using BoxPoint = KWVector2<double>;

// A positive angle turns x towards y: (1,0) about the origin by a quarter turn gives (0,1).
BoxPoint rotateAbout(const BoxPoint& p, const BoxPoint& pivot, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    const BoxPoint d = p - pivot;
    return {pivot.x + c * d.x - s * d.y, pivot.y + s * d.x + c * d.y};
}

} // namespace

// The order is top left, top right, bottom left, bottom right, with y growing upwards. The box
// channels are read and written at time zero whatever time is being edited; _boxTime remembers
// which time the box belongs to.
void QVShape::getBoxCorners(KWVector2<double> corners[4]) const
{
    for (int i = 0; i < 4; ++i)
        _boxCorners[i]->getValue(kCMTimeZero, corners[i].x, corners[i].y);
}

KWVector2<double> QVShape::getBoxPivot() const
{
    KWVector2<double> p;
    _boxPivot->getValue(kCMTimeZero, p.x, p.y);
    return p;
}

double QVShape::getBoxRotation() const { return _boxRotation->getValueAsDouble(kCMTimeZero); }

// The corners are stored as they appear, already turned by _boxRotation, so code that measures the
// box along its own edges has to turn them back first.
void QVShape::setBoxCorners(const KWVector2<double> corners[4], const KWVector2<double>& pivot)
{
    for (int i = 0; i < 4; ++i)
        _boxCorners[i]->setPosition(kCMTimeZero, corners[i].x, corners[i].y, false);
    _boxPivot->setPosition(kCMTimeZero, pivot.x, pivot.y, false);
}

// Lays an upright box around the selected control points at time t. Points (0,0) and (10,4) give a
// top left of (0,4), a bottom right of (10,0) and a pivot of (5,2). The list must hold at least
// one control point still on the curve, because the limits start from the extremes.
void QVShape::computeTransformBox(const std::vector<QVShapeOnScreenSelection>& list, const CMTime& t)
{
    double minX = DBL_MAX, minY = DBL_MAX, maxX = -DBL_MAX, maxY = -DBL_MAX;
    for (const QVShapeOnScreenSelection& item : list) {
        const int index = _curve->getVertexIndex(item.vertex);
        if (item.kind != QVShapeOnScreenSelection::kControlPoint || index < 0)
            continue;
        double x = 0, y = 0;
        _curve->getVertexValue(static_cast<std::size_t>(index), t, x, y);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    _boxTime = t;
    const BoxPoint corners[4] = {{minX, maxY}, {maxX, maxY}, {minX, minY}, {maxX, minY}};
    setBoxCorners(corners, BoxPoint(minX + (maxX - minX) / 2, minY + (maxY - minY) / 2));
    // The new box is upright, so an angle left from an earlier one must go, or the next drag would
    // turn the corners back by it.
    _boxRotation->setValue(kCMTimeZero, 0.0, false);
    _aspectRatio = 1;
}

void QVShape::resetTransformBox()
{
    for (QVChannelPosition* c : _boxCorners)
        c->reset();
    _boxRotation->reset();
    _boxPivot->reset();
    // Not equal to an ordinary time, so canUseCurrentBox refuses the box until it is computed
    // again. With the base cleared as well, deformVertices has no points to move.
    _boxTime = kCMTimeNegativeInfinity;
    _deformationBase.clear();
}

bool QVShape::canUseCurrentBox(const CMTime& t) const { return CMTimeCompare(_boxTime, t) == 0; }

// Measures the upright extent of four corners in whatever order they come. Outputs passed as null
// are skipped, which updateTransformBox uses when it needs just the centre.
void QVShape::getBoxLimits(const KWVector2<double> corners[4], double* width, double* height, double* centreX,
                           double* centreY)
{
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, corners[i].x);
        maxX = std::max(maxX, corners[i].x);
        minY = std::min(minY, corners[i].y);
        maxY = std::max(maxY, corners[i].y);
    }
    if (width)
        *width = std::fabs(maxX - minX);
    if (height)
        *height = std::fabs(maxY - minY);
    if (centreX)
        *centreX = minX + (maxX - minX) / 2;
    if (centreY)
        *centreY = minY + (maxY - minY) / 2;
}

// Applies one step of a drag to the box. Except for the rotation handle, the box is turned upright
// about its old pivot, changed there, and turned back before it is stored. `aspect` keeps the
// proportions, or snaps a rotation; `centre` resizes about the middle; `cornerOnly` moves a
// dragged corner by itself.
void QVShape::updateTransformBox(const KWVector2<double>& current, const KWVector2<double>& previous, int handle,
                                 bool aspect, bool centre, bool cornerOnly)
{
    enum { TL = 0, TR = 1, BL = 2, BR = 3 };
    BoxPoint c[4];
    getBoxCorners(c);
    const BoxPoint pivot0 = getBoxPivot();
    BoxPoint pivot = pivot0;
    const double theta = getBoxRotation();
    BoxPoint cur = current, prev = previous;
    if (handle != kRotation) {
        // In the upright frame dx changes the width and dy the height, whatever the box's
        // rotation. The pointer positions have to be turned with the corners for that to hold.
        for (BoxPoint& p : c)
            p = rotateAbout(p, pivot0, -theta);
        cur = rotateAbout(cur, pivot0, -theta);
        prev = rotateAbout(prev, pivot0, -theta);
    }
    double dx = cur.x - prev.x, dy = cur.y - prev.y;
    double width = 0, height = 0;
    getBoxLimits(c, &width, &height, &_boxCentreX, &_boxCentreY);
    const double left = std::min({c[0].x, c[1].x, c[2].x, c[3].x});
    const double right = std::max({c[0].x, c[1].x, c[2].x, c[3].x});
    const double bottom = std::min({c[0].y, c[1].y, c[2].y, c[3].y});
    const double top = std::max({c[0].y, c[1].y, c[2].y, c[3].y});
    // Ratio and factors are captured on the first step with `aspect` set and kept until it is
    // dropped. Taking them anew at each step would let rounding add up over a long drag.
    if (aspect && !_aspectLock) {
        _aspectLock = true;
        // A box without width or height locks with ratio and factors 1.
        if (width < 1e-7 || height < 1e-7) {
            _aspectRatio = 1;
            std::fill(std::begin(_lockFactors), std::end(_lockFactors), 1.0);
        } else {
            _aspectRatio = width / height;
            // Two factors per corner, x then y, telling how much of a drag the corner follows. In
            // a plain rectangle all eight are 1; a corner pulled halfway in across the width has
            // 0.5 for x. fx and fy below depend on this layout.
            const double f[8] = {std::fabs(right - c[TL].x) / width, std::fabs(c[TL].y - bottom) / height,
                                 std::fabs(c[TR].x - left) / width,  std::fabs(c[TR].y - bottom) / height,
                                 std::fabs(right - c[BL].x) / width, std::fabs(top - c[BL].y) / height,
                                 std::fabs(c[BR].x - left) / width,  std::fabs(top - c[BR].y) / height};
            std::copy(std::begin(f), std::end(f), std::begin(_lockFactors));
        }
    } else if (!aspect) {
        _aspectLock = false;
        _aspectRatio = 1;
        std::fill(std::begin(_lockFactors), std::end(_lockFactors), 1.0);
    }
    const double ratio = _aspectRatio;
    auto fx = [this](int corner) { return _lockFactors[2 * corner]; };
    auto fy = [this](int corner) { return _lockFactors[2 * corner + 1]; };

    // A corner drag: the dragged corner, the corner sharing its horizontal
    // edge, the one sharing its vertical edge, the opposite one.
    auto cornerDrag = [&](int dragged, int sameRow, int sameColumn, int opposite, bool negativeSlope) {
        // The larger movement leads and the other follows from the ratio. With a ratio of 2,
        // dragging the bottom right corner by (10,-1) becomes (10,-5), so 200 by 100 grows to 210
        // by 105. The slope is negative for top left and bottom right, where growing takes
        // opposite signs in x and y.
        if (aspect) {
            if (std::fabs(dx) <= std::fabs(dy))
                dx = negativeSlope ? -dy * ratio : dy * ratio;
            else
                dy = negativeSlope ? -dx / ratio : dx / ratio;
        }
        if (cornerOnly) {
            c[dragged] += BoxPoint(dx, dy);
        } else if (aspect) {
            // With all factors at 1 this equals the plain case below: the neighbours follow on one
            // axis and the opposite corner stays. Other factors spread the drag so that a
            // distorted box keeps its form.
            c[dragged] += BoxPoint(fx(dragged) * dx, fy(dragged) * dy);
            c[sameRow] += BoxPoint((1 - fx(sameRow)) * dx, fy(sameRow) * dy);
            c[sameColumn] += BoxPoint(fx(sameColumn) * dx, (1 - fy(sameColumn)) * dy);
            c[opposite] += BoxPoint((1 - fx(opposite)) * dx, (1 - fy(opposite)) * dy);
        } else {
            // The neighbours follow on the axis they share with the dragged corner, which keeps an
            // upright box rectangular.
            c[dragged] += BoxPoint(dx, dy);
            c[sameColumn].x += dx;
            c[sameRow].y += dy;
        }
        // Moving one corner shifts the middle of the box by half the drag, and the pivot goes
        // along by as much.
        if (!centre)
            pivot += BoxPoint(dx / 2, dy / 2);
    };
    // An edge drag along y (top or bottom) or x (left or right).
    auto edgeDrag = [&](int a, int b, int oppositeA, int oppositeB, bool vertical, double sign) {
        const double d = vertical ? dy : dx;
        // About the centre both edges move, so the size changes by twice the drag and the other
        // axis has to be widened twice to match.
        const int passes = centre ? 2 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            if (aspect) {
                // Growing the box one way widens it the other, both sides.
                const double shift = vertical ? ratio * d * sign / 2 : d * sign / ratio / 2;
                // With a ratio of 2, raising the top edge by 10 gives a shift of 10 on both sides:
                // 20 wider for 10 higher. `sign` makes an outward drag positive, so lowering the
                // bottom edge widens the box as well.
                for (int k = 0; k < 4; ++k) {
                    const bool low = vertical ? (k == TL || k == BL) : (k == BL || k == BR);
                    (vertical ? c[k].x : c[k].y) += low ? -shift : shift;
                }
            }
        }
        (vertical ? c[a].y : c[a].x) += d;
        (vertical ? c[b].y : c[b].x) += d;
        // The opposite edge mirrors the drag and the middle stays put; otherwise the pivot follows
        // by half.
        if (centre) {
            (vertical ? c[oppositeA].y : c[oppositeA].x) -= d;
            (vertical ? c[oppositeB].y : c[oppositeB].x) -= d;
        } else {
            (vertical ? pivot.y : pivot.x) += d / 2;
        }
    };

    switch (handle) {
    case kTopLeft:
        cornerDrag(TL, TR, BL, BR, true);
        break;
    case kTopRight:
        cornerDrag(TR, TL, BR, BL, false);
        break;
    case kBottomRight:
        cornerDrag(BR, BL, TR, TL, true);
        break;
    case kBottomLeft:
        cornerDrag(BL, BR, TL, TR, false);
        break;
    case kTop:
        edgeDrag(TL, TR, BL, BR, true, 1);
        break;
    case kBottom:
        edgeDrag(BL, BR, TL, TR, true, -1);
        break;
    case kRight:
        edgeDrag(TR, BR, TL, BL, false, 1);
        break;
    case kLeft:
        edgeDrag(TL, BL, TR, BR, false, -1);
        break;
    case kRotation: {
        // The turn from the box's direction to the pointer, seen from the
        // pivot; nothing on the pivot itself.
        const BoxPoint reference(50 * std::cos(theta), 50 * std::sin(theta));
        const BoxPoint toPointer = current - pivot0;
        const double lengths = reference.length() * toPointer.length();
        if (toPointer.length() < 1e-7 || !(lengths > 0))
            return;
        // The cross product over both lengths is the sine of the turn, so one step turns by at
        // most a quarter turn either way. Rounding can carry the quotient just past 1, where asin
        // would give NaN, hence the clamp.
        const double angle = std::asin(std::clamp(reference.cross(toPointer) / lengths, -1.0, 1.0));
        double total = theta + angle;
        if (aspect) {
            // Rounds to the nearest multiple of 45 degrees: 50 becomes 45 and 70 becomes 90. The
            // small addend makes a value halfway between two steps go up in spite of rounding.
            const double k = std::floor(total * 180 / M_PI / 45 + 0.5 + 1e-7);
            total = k * 45 * M_PI / 180;
        }
        // The corners were not turned upright for this handle and still carry theta, so just the
        // difference is applied.
        for (BoxPoint& p : c)
            p = rotateAbout(p, pivot0, total - theta);
        _boxRotation->setValue(kCMTimeZero, total, false);
        break;
    }
    case kPivot:
        pivot += BoxPoint(dx, dy);
        break;
    case kWholeBox:
        for (BoxPoint& p : c)
            p += BoxPoint(dx, dy);
        pivot += BoxPoint(dx, dy);
        break;
    default:
        return;
    }
    if (std::fabs(c[TL].x - c[TR].x) < 1e-7) {
        c[TR].x += 1;
        c[BR].x += 1;
    }
    if (std::fabs(c[TL].y - c[BL].y) < 1e-7) {
        c[TL].y += 1;
        c[TR].y += 1;
    }
    if (handle != kRotation) {
        // The way back has to use the old pivot and angle, the ones the box was turned upright
        // with. The moved pivot is itself turned about the old one.
        for (BoxPoint& p : c)
            p = rotateAbout(p, pivot0, theta);
        pivot = rotateAbout(pivot, pivot0, theta);
    }
    // A corner drag moved one side alone, so the whole box is shifted back to its earlier centre.
    // An upright box from 0 to 10 pulled to 14 has its centre at 7 instead of 5; shifting by -2
    // leaves -2 to 12. Edge drags have mirrored themselves already.
    if (centre && (handle == kTopLeft || handle == kTopRight || handle == kBottomRight || handle == kBottomLeft)) {
        double cx = 0, cy = 0;
        getBoxLimits(c, nullptr, nullptr, &cx, &cy);
        for (BoxPoint& p : c)
            p -= BoxPoint(cx - _boxCentreX, cy - _boxCentreY);
    }
    setBoxCorners(c, pivot);
}

// Prepares a deformation: fits a box to the selected control points and records their positions
// and handle ends as fractions of it. It has to run before deformVertices, which places the
// recorded fractions in the box as it stands by then.
void QVShape::setupDeformationSelected(const std::vector<QVShapeOnScreenSelection>& list, const CMTime& t)
{
    computeTransformBox(list, t);
    BoxPoint c[4];
    getBoxCorners(c);
    // Points in a vertical or horizontal line give a box without width or height, which the
    // fractions below would divide by. It is made one unit wide or high instead.
    if (std::fabs(c[1].x - c[0].x) < 1e-7) {
        c[1].x = c[0].x + 1;
        c[3].x = c[2].x + 1;
    }
    if (std::fabs(c[0].y - c[2].y) < 1e-7) {
        c[2].y = c[0].y - 1;
        c[3].y = c[1].y - 1;
    }
    // The widened corners are stored too, so that deformVertices starts from the very box the
    // fractions were taken in.
    setBoxCorners(c, getBoxPivot());
    const BoxPoint bl = c[2];
    const double width = c[3].x - c[2].x;
    const double height = c[0].y - c[2].y;
    // The bottom left corner becomes (0,0) and the top right (1,1). In a box from (10,0) to
    // (30,10), the point (15,5) is recorded as (0.25,0.5).
    auto normalised = [&](const BoxPoint& p) { return BoxPoint((p.x - bl.x) / width, (p.y - bl.y) / height); };
    _deformationBase.clear();
    for (const QVShapeOnScreenSelection& item : list) {
        const int index = _curve->getVertexIndex(item.vertex);
        if (item.kind != QVShapeOnScreenSelection::kControlPoint || index < 0)
            continue;
        const auto i = static_cast<std::size_t>(index);
        BoxPoint p, in, out;
        _curve->getVertexValue(i, t, p.x, p.y);
        _curve->getInputTangent(i, t, in.x, in.y);
        _curve->getOutputTangent(i, t, out.x, out.y);
        // Handles are kept as end positions, not as tangents, so they can be mapped like points.
        // The index is kept to find the point again if its vertex is replaced.
        _deformationBase.push_back({item.vertex, normalised(p), normalised(p + in), normalised(p + out),
                                    static_cast<std::uint32_t>(index)});
    }
}

// Starts from the recorded fractions rather than the current points, so repeated calls during a
// drag do not pile up changes, and returning the box to its first form returns the points.
void QVShape::deformVertices(const CMTime& t)
{
    BoxPoint c[4];
    getBoxCorners(c);
    const BoxPoint bl = c[2];
    // The last term makes up for corners that no longer form a parallelogram. At (1,1) the sum
    // comes to exactly the top right corner c[1], and with an undistorted box d is zero.
    const BoxPoint a = c[0] - bl, b = c[3] - bl, d = c[1] - c[3] + bl - c[0];
    auto map = [&](const BoxPoint& uv) { return bl + b * uv.x + a * uv.y + d * (uv.x * uv.y); };
    {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        for (QRTVertexData& record : _deformationBase) {
            // The vertex may have been replaced since the setup; the point at the recorded index
            // is taken over then, and the record is updated for later calls.
            if (!_curve->hasVertex(record.vertex))
                record.vertex = _curve->getVertex(record.index, t);
            const int index = _curve->getVertexIndex(record.vertex);
            if (index < 0)
                continue;
            const auto i = static_cast<std::size_t>(index);
            const BoxPoint p = map(record.point);
            // Subtracting the mapped point turns the mapped handle end back into a tangent
            // relative to its point, the form the curve's setters take.
            const BoxPoint in = map(record.in) - p;
            const BoxPoint out = map(record.out) - p;
            _curve->setVertexValue(i, t, p.x, p.y);
            _curve->setInputTangent(i, t, in.x, in.y);
            _curve->setOutputTangent(i, t, out.x, out.y);
        }
    }
    setDirty(true, true);
}
