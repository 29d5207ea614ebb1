#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KernwellFwd.h>

#include <vector>

class KWSerializerWriteStream;
class QVObjectManipulator;
class QVRenderParams;
class QVRenderState;

/// The face through which the render engine renders a node, or a whole
/// scene. It keeps one stored static hash (zero until computed).
///
/// Virtual slots, in order: destructor, getBounds, getBoundary,
/// getPixelAspectRatioRN, getHashForStateRN, getStaticHashRN,
/// getWorkingColorSpace, getBlendingGamma.
class QV_EXPORT QVRenderNode {
public:
    /// The objects a hash computation is inside of (the same list type as
    /// QVObjectManipulator's hashes use).
    using ObjectList = std::vector<const QVObjectManipulator*>;

    QVRenderNode();
    QVRenderNode(const QVRenderNode& other);
    QVRenderNode& operator=(const QVRenderNode& other);
    virtual ~QVRenderNode();

    /// Sets the rectangle's width and height to -1 (no bounds); the origin is
    /// left as it is.
    virtual void getBounds(KWRect<double>* rect, const QVRenderState& state);
    /// The outline the node covers; getBounds here.
    virtual void getBoundary(KWRect<double>* rect, const QVRenderState& state);
    /// 1 here.
    virtual double getPixelAspectRatioRN();
    /// A zero hash here.
    virtual KWHash128 getHashForStateRN(KWSerializerWriteStream& stream, QVRenderParams& params,
                                        ObjectList& visited);
    /// The stored static hash here.
    virtual KWHash128 getStaticHashRN(KWSerializerWriteStream& stream, ObjectList& visited);
    virtual KWColorSpaceHandle getWorkingColorSpace() const = 0;
    virtual double getBlendingGamma() const = 0;

    const KWHash128& getRenderNodeStaticHash() const { return _renderNodeStaticHash; }
    void setRenderNodeStaticHash(const KWHash128& hash) { _renderNodeStaticHash = hash; }

private:
    KWHash128 _renderNodeStaticHash;
};
