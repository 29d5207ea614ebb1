#include <Talvex/CompositorObject/QVRotoshape.h>

#include <Talvex/Application/Factories/QVChannelShape_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVShapeBehavior.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelScope.h>
#include <paramlink/QVChannelVertexFolder.h>

#include <kernwell/KWStreamElement.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The interpolation modes of an outline (the values 2 and 3 are told apart
// by the motion path), then the two geometric shapes, in tag order.
const KWString& interpolationItems()
{
    static const KWString items = QVLocalizedString("Shape Interpolation Mode Parameter");
    return items;
}

// The copied object folder without the clones of the shape's own channels
// (the copy adds its members instead).
QVChannelFolder* withoutShapeClones(QVChannelFolder& folder)
{
    for (std::uint32_t id : {QVRotoshape::kInterpolationModeID, QVRotoshape::kClosedID, QVRotoshape::kOutlineID,
                             QVRotoshape::kStrokeInID, QVRotoshape::kStrokeOutID, QVRotoshape::kStrokeNaturalID,
                             QVRotoshape::kStrokeOffsetID, QVRotoshape::kStrokeCompletionID}) {
        while (QVChannelBase* clone = folder.getChildWithID(id)) {
            folder.deleteDescendant(clone);
        }
    }
    return &folder;
}

} // namespace

QVRotoshape::QVRotoshape(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVElement(factory, name, objectID),
      _interpolationMode(1, interpolationItems(), KWString("Shape Interpolation Mode"), &getObjectFolder(),
                         kInterpolationModeID, kQVChannelFlagInHUD),
      _closed(true, KWString("Shape Closed"), &getObjectFolder(), kClosedID, 0),
      _outline(QVChannelShape_Factory::getInstance(), KWString("Shape Animation"), kOutlineID),
      _strokeIn(0.0, KWString("Shape Stroke In"), &getObjectFolder(), kStrokeInID, 0),
      _strokeOut(1.0, KWString("Shape Stroke Out"), &getObjectFolder(), kStrokeOutID, 0),
      _strokeNatural(false, KWString("Shape Stroke Natural"), &getObjectFolder(), kStrokeNaturalID,
                     kQVChannelFlagHidden),
      _strokeOffset(0.0, KWString("Shape Stroke Offset"), &getObjectFolder(), kStrokeOffsetID, kQVChannelFlagHidden),
      _strokeCompletion(1.0, KWString("Hidden Stroke Completion"), &getObjectFolder(), kStrokeCompletionID,
                        kQVChannelFlagHidden)
{
    getObjectFolder().insertDescendantAfter(&_outline, &_closed);
    setUpShapeChannels();
}

QVRotoshape::QVRotoshape(const QVRotoshape& source, std::uint32_t copyFlags)
    : QVElement(source, copyFlags),
      _interpolationMode(source._interpolationMode, withoutShapeClones(getObjectFolder())),
      _closed(source._closed, &getObjectFolder()),
      _outline(source._outline, nullptr, nullptr),
      _strokeIn(source._strokeIn, &getObjectFolder()),
      _strokeOut(source._strokeOut, &getObjectFolder()),
      _strokeNatural(source._strokeNatural, &getObjectFolder()),
      _strokeOffset(source._strokeOffset, &getObjectFolder()),
      _strokeCompletion(source._strokeCompletion, &getObjectFolder())
{
    getObjectFolder().insertDescendantAfter(&_outline, &_closed);
    setUpShapeChannels();
}

QVRotoshape::~QVRotoshape()
{
    detachBehaviorsFromChannels();
}

void QVRotoshape::setUpShapeChannels()
{
    _interpolationMode.setTags(std::vector<std::int32_t>{0, 1, 2, 3, kShapeTypeSuperEllipse, kShapeTypeRectangle});
}

std::size_t QVRotoshape::getNumberOfVertices() const
{
    return vertices() ? vertices()->getNumberOfChildren() / 2 : 0;
}

QVChannelVertexFolder* QVRotoshape::getVertexFolder(std::size_t vertex, bool y) const
{
    if (!vertices() || vertex >= getNumberOfVertices()) {
        return nullptr;
    }
    return dynamic_cast<QVChannelVertexFolder*>(vertices()->getChild(2 * vertex + (y ? 1 : 0)));
}

void QVRotoshape::addVertex(std::size_t index, double x, double y)
{
    const std::size_t count = getNumberOfVertices();
    if (index > count) {
        index = count;
    }
    const QVVertex2D vertex = _outline.insertVertex(index, kCMTimeZero, x, y);
    QVChannelVertexFolder* xFolder = vertex.x;
    QVChannelVertexFolder* yFolder = vertex.y;
    const QVBehaviorList behaviors = getBehaviors();
    for (QVBehavior* behavior : behaviors) {
        if (auto* shapeBehavior = dynamic_cast<QVShapeBehavior*>(behavior)) {
            shapeBehavior->setupCurveNodesForVertex(xFolder, yFolder);
            shapeBehavior->didAddVertex(static_cast<int>(index));
        }
    }
    setDirty(true, true);
}

void QVRotoshape::removeVertex(std::size_t index)
{
    if (index >= getNumberOfVertices()) {
        return;
    }
    const QVBehaviorList behaviors = getBehaviors();
    for (QVBehavior* behavior : behaviors) {
        if (auto* shapeBehavior = dynamic_cast<QVShapeBehavior*>(behavior)) {
            shapeBehavior->willRemoveVertex(static_cast<int>(index));
        }
    }
    QVChannelBase* xFolder = vertices()->getChild(2 * index);
    QVChannelBase* yFolder = vertices()->getChild(2 * index + 1);
    vertices()->deleteDescendant(yFolder);
    vertices()->deleteDescendant(xFolder);
    setDirty(true, true);
}

void QVRotoshape::removeAllVertices()
{
    const std::size_t count = getNumberOfVertices();
    const QVBehaviorList behaviors = getBehaviors();
    for (std::size_t i = 0; i < count; ++i) {
        for (QVBehavior* behavior : behaviors) {
            if (auto* shapeBehavior = dynamic_cast<QVShapeBehavior*>(behavior)) {
                shapeBehavior->willRemoveVertex(static_cast<int>(i));
            }
        }
    }
    vertices()->deleteAllDescendants();
    setDirty(true, true);
}

int QVRotoshape::getVertexIndexForChannel(const QVChannelBase* channel) const
{
    if (!channel || !vertices()) {
        return -1;
    }
    const std::vector<QVChannelBase*>& children = vertices()->getChildren();
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (channel == children[i] || channel->isDescendantOf(children[i])) {
            return static_cast<int>(i / 2);
        }
    }
    return -1;
}

void QVRotoshape::getVertex(std::size_t vertex, const CMTime& t, double& x, double& y) const
{
    x = 0;
    y = 0;
    const QVChannelVertexFolder* xFolder = getVertexFolder(vertex, false);
    const QVChannelVertexFolder* yFolder = getVertexFolder(vertex, true);
    if (xFolder && xFolder->getValueChannel()) {
        x = xFolder->getValueChannel()->getValueAsDouble(t);
    }
    if (yFolder && yFolder->getValueChannel()) {
        y = yFolder->getValueChannel()->getValueAsDouble(t);
    }
}

namespace {

struct Polygon {
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> cumulative;
};

} // namespace

static Polygon makePolygon(const QVRotoshape& shape, const CMTime& t, bool closed)
{
    Polygon p;
    const std::size_t n = shape.getNumberOfVertices();
    for (std::size_t i = 0; i < n; ++i) {
        double x = 0;
        double y = 0;
        shape.getVertex(i, t, x, y);
        p.x.push_back(x);
        p.y.push_back(y);
    }
    if (closed && n > 1) {
        p.x.push_back(p.x.front());
        p.y.push_back(p.y.front());
    }
    p.cumulative.assign(p.x.size(), 0.0);
    for (std::size_t i = 1; i < p.x.size(); ++i) {
        p.cumulative[i] = p.cumulative[i - 1] + std::hypot(p.x[i] - p.x[i - 1], p.y[i] - p.y[i - 1]);
    }
    return p;
}

double QVRotoshape::getContourLength(const CMTime& t) const
{
    const bool closed = _closed.getValueAsInt(t) != 0;
    const Polygon p = makePolygon(*this, t, closed);
    return p.cumulative.empty() ? 0.0 : p.cumulative.back();
}

void QVRotoshape::getPointOnContour(const CMTime& t, double u, double& x, double& y) const
{
    const bool closed = _closed.getValueAsInt(t) != 0;
    const Polygon p = makePolygon(*this, t, closed);
    x = 0;
    y = 0;
    if (p.x.empty()) {
        return;
    }
    u = std::clamp(std::isnan(u) ? 0.0 : u, 0.0, 1.0);
    const double s = u * p.cumulative.back();
    std::size_t i = 1;
    while (i < p.cumulative.size() && p.cumulative[i] < s) {
        ++i;
    }
    if (i >= p.cumulative.size()) {
        x = p.x.back();
        y = p.y.back();
        return;
    }
    const double segment = p.cumulative[i] - p.cumulative[i - 1];
    const double f = segment > 0 ? (s - p.cumulative[i - 1]) / segment : 0.0;
    x = p.x[i - 1] + f * (p.x[i] - p.x[i - 1]);
    y = p.y[i - 1] + f * (p.y[i] - p.y[i - 1]);
}

void QVRotoshape::setDirty(bool dirty, bool /*propagate*/)
{
    if (dirty) {
        _dirtyCount.fetch_add(1, std::memory_order_relaxed);
    }
}
