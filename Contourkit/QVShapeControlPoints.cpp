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
#include <paramlink/QVChannelUint32.h>

#include <cmath>
#include <mutex>

namespace {

constexpr std::uint64_t kHiddenFlag = 0x2;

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

void QVShape::deleteVertex(const QVVertex2D& vertex)
{
    {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        _curve->deleteVertex(vertex);
    }
    setDirty(true, true);
}

void QVShape::setVertexValue(const QVVertex2D& vertex, const CMTime& t, double x, double y)
{
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    const int index = _curve->getVertexIndex(vertex);
    if (index >= 0)
        _curve->setVertexValue(static_cast<std::size_t>(index), t, x, y);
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
    _closed->setValue(kCMTimeZero, 0.0, false);
    setDirty(true, true);
}

void QVShape::closeCurve(const CMTime& t)
{
    {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        _curve->closeCurve();
        if (_curve->getNumberOfVertices() >= 3) {
            QVShapeRenderState state(t);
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

void QVShape::completeCurve() { _drawingCompleted->setValue(kCMTimeZero, 1.0, false); }

void QVShape::deleteAll()
{
    didDeleteAll();
    {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        _curve->deleteAllVertices();
    }
    openCurve(nullptr);
    _drawingCompleted->setValue(kCMTimeZero, 0.0, false);
    setDirty(true, true);
}

void QVShape::resetGeometry()
{
    {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        _curve->deleteAllVertices();
    }
    _drawingCompleted->setValue(kCMTimeZero, 0.0, false);
    openCurve(nullptr);
}

void QVShape::finishCurve(const CMTime& t, bool recentre)
{
    _drawingCompleted->setValue(kCMTimeZero, 1.0, false);
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    QVShapeRenderState state(t);
    QVShapeRenderParams& params = getCurrentRenderParams(state);
    validateChannels(state, params, false, true);
    const KWRect<double> bounds = calculateBounds(state);
    if (recentre) {
        if (usesIntrinsicTransforms()) {
            _recentreX = 0;
            _recentreY = 0;
        } else {
            if (!isGeometricShape() && !bounds.isEmpty()) {
                _recentreX = bounds.x + bounds.width / 2;
                _recentreY = bounds.y + bounds.height / 2;
                _curve->offsetCurve(t, -_recentreX, -_recentreY);
            }
            setShapeTranslation(t, _recentreX, _recentreY);
            _recentred = true;
        }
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
    if (_curve->isFlattened(t) && getInterpolation() == kBezier)
        _interpolation->setInitialValue(kLinear, false);
    _curve->setDefaultAtCurrentTime(t);
    setDirty(true, false);
    update(state, params, false);
}

void QVShape::setInterpolation(std::int32_t value)
{
    if (value == kBezier) {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        _curve->flatten(kCMTimeZero);
    }
    _interpolation->setValue(kCMTimeZero, value, false);
    didSetInterpolation();
}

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
    showChannel(_ellipseRadius, geometric);
    showChannel(_convertToBezier, geometric);
    if (rectangle) {
        _ellipseRadius->setName(KWString("Shape Size"));
        _ellipseRadius->getX().setName(KWString("Shape Size Width"));
        _ellipseRadius->getY().setName(KWString("Shape Size Height"));
    }
}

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
    didDeleteSelected(list);
    {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        for (const QVShapeOnScreenSelection& item : list)
            _curve->deleteVertex(item.vertex);
    }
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
        for (const QVShapeOnScreenSelection& item : list) {
            const int index = _curve->getVertexIndex(item.vertex);
            if (index >= 0)
                _curve->flattenVertex(static_cast<std::size_t>(index), t);
        }
    }
    if (_curve->isFlattened(t) && getInterpolation() == kBezier)
        _interpolation->setValue(kCMTimeZero, kLinear, false);
    setDirty(true, true);
}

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

void QVShape::setTangentFlag(QVShapeOnScreenSelection& item, const CMTime& t, double x, double y) const
{
    const int index = _curve->getVertexIndex(item.vertex);
    if (index < 0)
        return;
    const std::uint32_t kind = _curve->getCurveKind();
    const double u = _curve->getVertexParametricValue(static_cast<std::size_t>(index), t);
    double tmin = 0, tmax = 0;
    _curve->getParametricRange(t, tmin, tmax);
    KWVector2<double> a, b, p;
    _curve->getCurveValueWithParameter(t, kind, u - 0.05, a.x, a.y);
    _curve->getCurveValueWithParameter(t, kind, u + 0.05, b.x, b.y);
    _curve->getVertexValue(static_cast<std::size_t>(index), t, p.x, p.y);
    KWVector2<double> d;
    if (std::fabs(u - tmax) < 1e-7)
        d = p - a;
    else if (std::fabs(u - tmin) < 1e-7)
        d = b - p;
    else
        d = (b - a) / 2.0;
    const double s = (KWVector2<double>(x, y) - p).dot(d);
    item.kind = s >= -s ? QVShapeOnScreenSelection::kOutputTangent : QVShapeOnScreenSelection::kInputTangent;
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
