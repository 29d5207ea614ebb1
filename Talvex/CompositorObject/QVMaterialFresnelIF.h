#pragma once

#include <Talvex/TalvexExport.h>

class QVChannelBase;
class QVChannelFolder;
class QVObjectManipulator;

/// The role of a layer that adds a view-dependent Fresnel rim.
class QV_EXPORT QVMaterialFresnelIF {
public:
    virtual QVChannelBase* colorChannel() const = 0;
    virtual QVChannelBase* fresnelDiffuseIntensityChannel() const = 0;
    virtual QVChannelBase* fresnelSpecularIntensityChannel() const = 0;
    virtual QVChannelBase* fresnelSpecularShininessChannel() const = 0;
    virtual QVChannelBase* fresnelFaceForegroundChannel() const = 0;
    virtual QVChannelBase* fresnelEdgeForegroundChannel() const = 0;
    virtual QVChannelBase* fresnelExponentChannel() const = 0;
    /// The layer's per-glyph sequence folder, or null.
    virtual QVChannelFolder* sequenceChannels() const = 0;
    virtual QVObjectManipulator* objectManipulator() const = 0;
    /// The per-glyph colour channel; null here.
    virtual QVChannelBase* getSequenceColorChannelIF() const;
};
