/*
 * Ties a shape to the node that owns it: vertex edits go out to the owner's shape behaviours, and
 * scale, shear and translation go through the owner's transform channels. Both constructors settle
 * two things besides the base shape: which particle folder the shape holds, and the identifier of
 * its root folder. The destructor gives the particle folder back through its parent channel. The
 * calls that need the owner do nothing or answer false when it is null.
 */
#include <Talvex/CompositorObject/QVYtShape.h>

#include <Vantrix/VxEdgeTexture.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBRef.h>

#include <Talvex/Behaviors/QVShapeBehavior.h>
#include <Talvex/Behaviors/QVWriteOnBehavior.h>
#include <Talvex/CompositorObject/QVRotoshape.h>

#include <Contourkit/QVChannelShape.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelScale3D.h>

namespace {

// Calls f on the owner's behaviours that are shape behaviours, in list order. The cast yields null
// for other kinds and for null entries, so both are passed over.
template <class F>
void forEachShapeBehavior(const QVRotoshape* owner, F&& f)
{
    if (!owner)
        return;
    const QVBehaviorList behaviors = owner->getBehaviors();
    for (QVBehavior* behavior : behaviors) {
        if (auto* shapeBehavior = dynamic_cast<QVShapeBehavior*>(behavior))
            f(*shapeBehavior);
    }
}

} // namespace

QVYtShape::QVYtShape(QVRotoshape* owner, QVChannelFolder* particleFolderParent, QVChannelFolder* shapeRootParent,
                     std::uint32_t shapeRootID)
    : QVShape(shapeRootParent), _owner(owner)
{
    _particleFolder = new QVChannelFolder(nullptr, KWString("Particle Subobjects"), particleFolderParent,
                                          kParticleFolderID, kQVChannelFlagHidden);
    // The base constructor is given only the parent folder, so the identifier has to be set once
    // the root folder exists.
    getRootFolder()->setID(shapeRootID);
}

QVYtShape::QVYtShape(const QVYtShape& other, QVRotoshape* owner, QVChannelFolder* particleFolderParent,
                     QVChannelFolder* shapeRootParent, std::uint32_t shapeRootID)
    : QVShape(other, shapeRootParent), _owner(owner)
{
    // If the node's channels were copied first, the parent already holds a folder with this ID.
    // Taking it over avoids a second folder with the same ID under one parent.
    QVChannelBase* copied = particleFolderParent ? particleFolderParent->getChildWithID(kParticleFolderID) : nullptr;
    if (auto* folder = dynamic_cast<QVChannelFolder*>(copied)) {
        _particleFolder = folder;
    } else if (other._particleFolder) {
        // With a null parent the clone hangs nowhere and belongs to this shape alone; the
        // destructor then deletes it directly.
        _particleFolder = static_cast<QVChannelFolder*>(other._particleFolder->clone());
        if (particleFolderParent)
            particleFolderParent->push_back(_particleFolder);
    }
    // The identifier comes from the argument, not from the copied shape, so a copy can sit under a
    // different ID than its source.
    getRootFolder()->setID(shapeRootID);
}

QVYtShape& QVYtShape::operator=(const QVYtShape& other)
{
    if (this == &other)
        return *this;
    // Held over both the base assignment and the folder assignment, so that another thread taking
    // this lock doesn't see one without the other. The owner is not assigned: this shape stays
    // with its own node.
    std::lock_guard<KWRecursiveMutex> lock(getLock());
    QVShape::operator=(other);
    // Contents are assigned into the existing folder, which keeps its place under its parent. If
    // either side has no folder, this shape's is left as it was.
    if (_particleFolder && other._particleFolder)
        _particleFolder->assign(other._particleFolder);
    return *this;
}

QVYtShape::~QVYtShape()
{
    if (!_particleFolder)
        return;
    // A parented folder is removed through its parent, so the parent keeps no pointer to a deleted
    // child. The parent must still be alive here: had it already destroyed its children,
    // _particleFolder would dangle.
    if (QVChannelFolder* parent = _particleFolder->getParent())
        parent->deleteDescendant(_particleFolder);
    else
        delete _particleFolder;
}

void QVYtShape::didAddVertex(const QVVertex2D& vertex)
{
    QVShape::didAddVertex(vertex);
    // Behaviours know vertices by index, so the vertex is looked up in the curve once the base
    // class has handled the addition.
    const int index = getCurve()->getVertexIndex(vertex);
    forEachShapeBehavior(_owner, [&](QVShapeBehavior& behavior) {
        // The curve nodes are set up from the vertex position before the behaviour is told of the
        // new index.
        behavior.setupCurveNodesForVertex(vertex.x, vertex.y);
        behavior.didAddVertex(index);
    });
}

void QVYtShape::didDeleteSelected(const std::vector<QVShapeOnScreenSelection>& selection)
{
    for (const QVShapeOnScreenSelection& item : selection) {
        // The lookup works only while the vertex is still in the curve; one that isn't found gives
        // a negative index and is skipped. Selecting the vertices at 2 and 5 reports 2 and 5, as
        // nothing here removes a vertex in between.
        const int index = getCurve()->getVertexIndex(item.vertex);
        if (index >= 0)
            forEachShapeBehavior(_owner, [&](QVShapeBehavior& behavior) { behavior.willRemoveVertex(index); });
    }
}

void QVYtShape::didDeleteAll()
{
    // The count is read from the curve as it stands, so the vertices must still be there: three
    // give calls for 0, 1 and 2, and an emptied curve gives none.
    const int count = static_cast<int>(getCurve()->getNumberOfVertices());
    for (int i = 0; i < count; ++i)
        forEachShapeBehavior(_owner, [&](QVShapeBehavior& behavior) { behavior.willRemoveVertex(i); });
}

bool QVYtShape::hasShapeBehaviors() const
{
    bool any = false;
    forEachShapeBehavior(_owner, [&](QVShapeBehavior&) { any = true; });
    return any;
}

bool QVYtShape::hasWriteOnBehavior() const
{
    if (!_owner)
        return false;
    for (QVBehavior* behavior : _owner->getBehaviors()) {
        if (dynamic_cast<QVWriteOnBehavior*>(behavior))
            return true;
    }
    return false;
}

// Unlike scale and shear, the ratio comes from the base shape and not from the owner.
double QVYtShape::getPixelAspectRatio() const { return QVShape::getPixelAspectRatio(); }

void QVYtShape::getScale(const QVShapeRenderState& state, double& x, double& y) const
{
    // Without an owner x and y are not written, so the caller should set them beforehand.
    if (!_owner)
        return;
    QVChannelScale3D& scale = _owner->getScaleChannel();
    x = scale.getX().getValueAsDouble(state.time);
    y = scale.getY().getValueAsDouble(state.time);
}

void QVYtShape::getShear(const QVShapeRenderState& state, double& x, double& y) const
{
    if (_owner)
        _owner->getShear(&x, &y, state.time);
}

void QVYtShape::setShapeTranslation(const CMTime& t, double x, double y)
{
    // x and y are amounts added to the owner's position at t, not a new position; the 0 leaves Z
    // alone.
    if (_owner)
        _owner->getPositionChannel().offsetPosition(x, y, 0, t);
}

NBRef<NBNode> QVYtShape::getEdgeTextureNimbrelNode(NBRenderer* renderer, EdgeTextureKernel kernel)
{
    if (kernel < 1 || kernel > 6)
        return {};
    return VxEdgeTexture::getNimbrelNode(renderer, static_cast<int>(kernel));
}
