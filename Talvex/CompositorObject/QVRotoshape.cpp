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

constexpr std::uint32_t kXFolderID = 1;
constexpr std::uint32_t kYFolderID = 2;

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

// The vertices folder: two vertex folders per vertex, made again from a
// project file as its "parameter" children come (X, then Y).
class VerticesFolder : public QVChannelFolder {
public:
    VerticesFolder(QVChannelFolder* parent)
        : QVChannelFolder(nullptr, KWString("Vertices"), parent, QVRotoshape::kVerticesFolderID, 0)
    {
    }
    VerticesFolder(const VerticesFolder& other, QVChannelFolder* parent) : QVChannelFolder(other, parent) {}
    QVChannelBase* clone() const override { return new VerticesFolder(*this, nullptr); }

    bool parseBegin(KWSerializerReadStream& stream) override
    {
        deleteAllDescendants();
        return QVChannelFolder::parseBegin(stream);
    }
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
    {
        if (element.getTag() == kQVChannelScopeParameter) {
            const bool y = getNumberOfChildren() % 2 == 1;
            new QVChannelVertexFolder(KWString(y ? "Y" : "X"), this, y ? kYFolderID : kXFolderID, 0);
        }
        return QVChannelFolder::parseElement(stream, element);
    }
};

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
    _vertices = new VerticesFolder(&_outline);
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
    _vertices = source._vertices ? static_cast<QVChannelFolder*>(source._vertices->clone()) : nullptr;
    if (_vertices) {
        _outline.push_back(_vertices);
    } else {
        _vertices = new VerticesFolder(&_outline);
    }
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
    return _vertices ? _vertices->getNumberOfChildren() / 2 : 0;
}

QVChannelVertexFolder* QVRotoshape::getVertexFolder(std::size_t vertex, bool y) const
{
    if (!_vertices || vertex >= getNumberOfVertices()) {
        return nullptr;
    }
    return dynamic_cast<QVChannelVertexFolder*>(_vertices->getChild(2 * vertex + (y ? 1 : 0)));
}

void QVRotoshape::addVertex(std::size_t index, double x, double y)
{
    const std::size_t count = getNumberOfVertices();
    if (index > count) {
        index = count;
    }
    auto* xFolder = new QVChannelVertexFolder(KWString("X"), nullptr, kXFolderID, x);
    auto* yFolder = new QVChannelVertexFolder(KWString("Y"), nullptr, kYFolderID, y);
    QVChannelBase* anchor = index < count ? _vertices->getChild(2 * index) : nullptr;
    if (anchor) {
        _vertices->insertDescendantBefore(xFolder, anchor);
    } else {
        _vertices->push_back(xFolder);
    }
    _vertices->insertDescendantAfter(yFolder, xFolder);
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
    QVChannelBase* xFolder = _vertices->getChild(2 * index);
    QVChannelBase* yFolder = _vertices->getChild(2 * index + 1);
    _vertices->deleteDescendant(yFolder);
    _vertices->deleteDescendant(xFolder);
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
    _vertices->deleteAllDescendants();
    setDirty(true, true);
}

int QVRotoshape::getVertexIndexForChannel(const QVChannelBase* channel) const
{
    if (!channel || !_vertices) {
        return -1;
    }
    const std::vector<QVChannelBase*>& children = _vertices->getChildren();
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
