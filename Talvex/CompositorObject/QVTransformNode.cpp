#include <Talvex/CompositorObject/QVTransformNode.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRay3.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

// The transform channels and the matrices are built on the channel library's
// 3D channel classes; until they are, a transform node is the identity.

QVTransformNode::QVTransformNode(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSceneNode(factory, name, objectID)
{
}

QVTransformNode::QVTransformNode(const QVTransformNode& source, std::uint32_t copyFlags)
    : QVSceneNode(source, copyFlags),
      _pixelAspectRatio(source._pixelAspectRatio),
      _ignoreBehaviorsBeforeID(source._ignoreBehaviorsBeforeID)
{
}

QVTransformNode::~QVTransformNode() = default;

QVSceneNode& QVTransformNode::operator=(const QVSceneNode& other)
{
    QVSceneNode::operator=(other);
    if (auto* node = dynamic_cast<const QVTransformNode*>(&other))
        _ignoreBehaviorsBeforeID = node->_ignoreBehaviorsBeforeID;
    return *this;
}

void QVTransformNode::setOwner(QVSceneNode* owner) { QVSceneNode::setOwner(owner); }
void QVTransformNode::bake() { QVSceneNode::bake(); }
bool QVTransformNode::isAffectedByBehaviors() { return QVSceneNode::isAffectedByBehaviors(); }
bool QVTransformNode::isAffectedByBakeableBehaviors() { return QVSceneNode::isAffectedByBakeableBehaviors(); }
void QVTransformNode::writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c)
{
    QVSceneNode::writeBody(stream, a, b, c);
}
bool QVTransformNode::parseBegin(KWSerializerReadStream& stream) { return QVSceneNode::parseBegin(stream); }
bool QVTransformNode::parseEnd(KWSerializerReadStream& stream) { return QVSceneNode::parseEnd(stream); }
bool QVTransformNode::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    return QVSceneNode::parseElement(stream, element);
}
void QVTransformNode::calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited)
{
    QVSceneNode::calcStaticHash(stream, visited);
}
void QVTransformNode::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                       QVObjectList& visited)
{
    QVSceneNode::calcHashForState(stream, params, visited);
}
void QVTransformNode::calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited, bool withEffects)
{
    QVSceneNode::calcStaticHash(stream, visited, withEffects);
}
void QVTransformNode::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                       QVObjectList& visited, bool withEffects)
{
    QVSceneNode::calcHashForState(stream, params, visited, withEffects);
}

void QVTransformNode::didAddToScene(QVScene* scene)
{
    QVSceneNode::didAddToScene(scene);
    if (_pixelAspectRatio == 0.0 && scene)
        _pixelAspectRatio = scene->getPixelAspectRatio();
}

QVSceneNode* QVTransformNode::hitCheck(const KWVector2<float>&, const QVRenderState&, const VxCamera*,
                                       KWVector3<double>&, std::uint32_t)
{
    return nullptr;
}
bool QVTransformNode::hitCheck(const KWRect<double>&, const QVRenderState&, const VxCamera*) { return false; }

void QVTransformNode::copyAtTime(QVSceneNode* source, const CMTime&)
{
    if (auto* node = dynamic_cast<QVTransformNode*>(source))
        _pixelAspectRatio = node->_pixelAspectRatio;
}
void QVTransformNode::transform(double*, double*, const QVRenderState&) {}
void QVTransformNode::invTransform(double*, double*, const QVRenderState&) {}
void QVTransformNode::transform(double*, double*, double*, const QVRenderState&) {}
void QVTransformNode::transform(KWVector3<double>&, const QVRenderState&) {}
void QVTransformNode::invTransform(double*, double*, double*, const QVRenderState&) {}
void QVTransformNode::invTransform(KWVector3<double>&, const QVRenderState&) {}
void QVTransformNode::getTransformMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderState&)
{
    if (matrix)
        *matrix = KWMatrix44Tmpl<double>();
}
void QVTransformNode::getInvTransformMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderState&)
{
    if (matrix)
        *matrix = KWMatrix44Tmpl<double>();
}
void QVTransformNode::getFlattenTransformMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderState&)
{
    if (matrix)
        *matrix = KWMatrix44Tmpl<double>();
}
void QVTransformNode::getFourCornerMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderState&)
{
    if (matrix)
        *matrix = KWMatrix44Tmpl<double>();
}
void QVTransformNode::getEyeMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderParams&)
{
    if (matrix)
        *matrix = KWMatrix44Tmpl<double>();
}
void QVTransformNode::getInvEyeMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderParams&)
{
    if (matrix)
        *matrix = KWMatrix44Tmpl<double>();
}
void QVTransformNode::getFaceProjectionMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderParams&)
{
    if (matrix)
        *matrix = KWMatrix44Tmpl<double>();
}
void QVTransformNode::getScale(double* x, double* y, double* z, const QVRenderState&, bool)
{
    if (x)
        *x = 1.0;
    if (y)
        *y = 1.0;
    if (z)
        *z = 1.0;
}
void QVTransformNode::getScale(KWVector3<double>& scale, const QVRenderState& state, bool cumulative)
{
    getScale(&scale.x, &scale.y, &scale.z, state, cumulative);
}
double QVTransformNode::getPixelAspectRatio() const { return _pixelAspectRatio; }
void QVTransformNode::setDefaultTranslation(double, double, double) {}
void QVTransformNode::setPixelAspectRatio(double ratio) { _pixelAspectRatio = ratio; }
KWVector3<double> QVTransformNode::computeSpin(const CMTime&) { return KWVector3<double>(); }
void QVTransformNode::getLocalVolume(KWBox<double>&, const QVRenderState&) {}
bool QVTransformNode::projectPointToObject(const VxCamera*, double*, double*, double*, const QVRenderState&,
                                           KWMatrix44Tmpl<double>*)
{
    return false;
}
KWVector3<double> QVTransformNode::calcTranslationRelativeToCamera(const KWVector3<double>& a,
                                                                   const KWVector3<double>& b, const VxCamera*,
                                                                   const QVRenderState&)
{
    return KWVector3<double>(b.x - a.x, b.y - a.y, b.z - a.z);
}
KWRay3<double> QVTransformNode::computeRay(const KWVector3<double>&, const VxCamera*, const QVRenderState&,
                                           KWMatrix44Tmpl<double>*)
{
    return KWRay3<double>();
}
void QVTransformNode::invTransformRay(KWRay3<double>&, const QVRenderState&) {}
void QVTransformNode::setInitialTransform(const VxCamera*, const KWVector2<double>&, const QVTransformNode*,
                                          const QVRenderState&)
{
}
void QVTransformNode::clipOutline(const VxCamera*, const QVRenderState&, const KWVector2<double>*, int,
                                  KWVector2<double>*, std::vector<bool>&)
{
}
void QVTransformNode::clipPoints(const VxCamera*, const QVRenderState&, const std::vector<KWVector3<double>>&,
                                 std::vector<bool>&)
{
}
bool QVTransformNode::partitionsWorld() const { return false; }
QVChannelBase* QVTransformNode::getChannelFromRefAndVersion(QVChannelRef* ref, double version)
{
    return QVSceneNode::getChannelFromRefAndVersion(ref, version);
}

void QVTransformNode::getTranslation(double* x, double* y, const CMTime&) const
{
    if (x)
        *x = 0;
    if (y)
        *y = 0;
}
void QVTransformNode::getTranslation(double* x, double* y, double* z, const CMTime& t) const
{
    getTranslation(x, y, t);
    if (z)
        *z = 0;
}
void QVTransformNode::getTranslation(KWVector3<double>* translation, const CMTime&) const
{
    if (translation)
        *translation = KWVector3<double>();
}
void QVTransformNode::setTranslation(double, double, const CMTime&) {}
void QVTransformNode::setTranslation(double, double, double, const CMTime&) {}
void QVTransformNode::offsetTranslation(double, double, const CMTime&) {}
void QVTransformNode::offsetTranslation(double, double, double, const CMTime&, bool) {}
double QVTransformNode::getRotation(const CMTime&) const { return 0; }
void QVTransformNode::getRotation(KWVector3<double>* rotation, const CMTime&) const
{
    if (rotation)
        *rotation = KWVector3<double>();
}
double QVTransformNode::getRotationX(const CMTime&) const { return 0; }
double QVTransformNode::getRotationY(const CMTime&) const { return 0; }
double QVTransformNode::getRotationZ(const CMTime&) const { return 0; }
void QVTransformNode::setRotation(double, const CMTime&) {}
void QVTransformNode::setRotation(double, double, double, const CMTime&) {}
void QVTransformNode::setRotation(const KWVector3<double>&, const CMTime&) {}
void QVTransformNode::setRotationX(double, const CMTime&) {}
void QVTransformNode::setRotationY(double, const CMTime&) {}
void QVTransformNode::setRotationZ(double, const CMTime&) {}
void QVTransformNode::getShear(double* x, double* y, const CMTime&) const
{
    if (x)
        *x = 0;
    if (y)
        *y = 0;
}
void QVTransformNode::setShear(double, double, const CMTime&) {}
void QVTransformNode::getPivot(double* x, double* y, double* z, const CMTime&) const
{
    if (x)
        *x = 0;
    if (y)
        *y = 0;
    if (z)
        *z = 0;
}
void QVTransformNode::getPivot(KWVector3<double>* pivot, const CMTime&) const
{
    if (pivot)
        *pivot = KWVector3<double>();
}
void QVTransformNode::setPivot(double, double, double, const CMTime&) {}
void QVTransformNode::setScale(double, double, double, const CMTime&) {}
double QVTransformNode::getParentPixelAspectRatio(const QVRenderState&) const { return 1.0; }
bool QVTransformNode::hasScaleKeyframes() const { return false; }
bool QVTransformNode::hasTranslationKeyframes() const { return false; }
void QVTransformNode::setTranslationKeyframesFromScale() {}
bool QVTransformNode::isInsideFlattenedGroup() const { return false; }
bool QVTransformNode::isInRootWorld() const { return true; }
bool QVTransformNode::isInSameWorld(const QVTransformNode*) const { return true; }
void QVTransformNode::hideOrShowChannelsBasedOnOwner(QVSceneNode*) {}
QVObjectSimulator* QVTransformNode::getObjectSimulator() { return nullptr; }

bool QVTransformNode::getCommonAncestorTransforms(QVTransformNode*, const QVRenderState&,
                                                  KWMatrix44Tmpl<double>* toAncestor,
                                                  KWMatrix44Tmpl<double>* fromAncestor)
{
    if (toAncestor)
        *toAncestor = KWMatrix44Tmpl<double>();
    if (fromAncestor)
        *fromAncestor = KWMatrix44Tmpl<double>();
    return true;
}
KWVector3<double> QVTransformNode::projectPointToLocalFromObject(QVElement*, const KWVector3<double>& point,
                                                                 const QVRenderState&)
{
    return point;
}
