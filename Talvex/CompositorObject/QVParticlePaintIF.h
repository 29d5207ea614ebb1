#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWMatrix44Tmpl.h>

class KWHashWriteStream;
class QVChannelBase;
class QVRenderParams;
class QVRenderState;
class QVSceneNode;
struct QVShapeRenderState;

/// What a shape asks of the particle emitter that draws its paint strokes.
/// The emitter is a scene node from a plug-in bundle; the shape reaches it
/// only through this interface. An emitter that draws nothing answers
/// false, null and empty bounds.
class QV_EXPORT QVParticlePaintIF {
public:
    virtual ~QVParticlePaintIF() = default;

    /// A copied emitter was installed by a style change.
    virtual void styleDidChange() = 0;
    /// The bounds of the particles for the state.
    virtual void boundsForState(KWRect<double>& rect, const QVRenderState& state) = 0;
    /// The bounds of the particles through the matrix; false when there are
    /// none.
    virtual bool projectedBoundsForState(KWRect<double>& rect, const KWMatrix44Tmpl<double>& matrix,
                                         const QVRenderState& state) = 0;
    /// The particles are drawn in screen space (not on the shape's plane).
    virtual bool rendersInScreenSpace() = 0;
    virtual bool depthBlurFlag() = 0;
    /// The shape's image is never cached while this answers true.
    virtual bool skipsImageCache(const QVShapeRenderState& state) = 0;
    /// What of the emitter changes the shape's image.
    virtual void writeHash(KWHashWriteStream& stream, const QVRenderParams& params) = 0;
    /// Takes the settings of another emitter of the same kind.
    virtual void assignFrom(QVSceneNode* other) = 0;
    virtual void beginInteractive() = 0;
    virtual void endInteractive() = 0;
    virtual QVChannelBase* strokeWidthChannel() = 0;
    virtual QVChannelBase* strokeSpacingChannel() = 0;
    virtual QVChannelBase* strokeJitterChannel() = 0;
    virtual QVChannelBase* strokeRotationChannel() = 0;
    virtual bool isSimulationGroup() = 0;
    /// How the particles are drawn at `t`: 0 on the emitter's plane, 1 in
    /// the emitter's own 3D space (local 3D). Plug-in filters centre and
    /// scale their input by it.
    virtual int particleRenderMode(const CMTime& t) const
    {
        (void)t;
        return 0;
    }
};
