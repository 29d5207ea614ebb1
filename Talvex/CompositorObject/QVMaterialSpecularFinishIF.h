#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWVector3.h>

class QVChannelBase;
class QVChannelFolder;
class QVChannelMaterialLayerMap;
class QVObjectManipulator;

/// The role of a layer that gives a surface its highlights (the specular
/// layer, the finish layer): a brightness and a shininess for the lights and
/// the environment, optional maps, a metallic tint and anisotropic grooves.
class QV_EXPORT QVMaterialSpecularFinishIF {
public:
    virtual bool isAnisotropyEnabled() const = 0;
    virtual QVChannelBase* specularMetallicChannel() const = 0;
    virtual QVChannelBase* anisotropicTransformModeChannel() const = 0;
    virtual QVChannelBase* anisotropicTransformSourceChannel() const = 0;
    virtual QVChannelMaterialLayerMap* anisotropicAngleImageChannel() const = 0;
    virtual QVChannelBase* anisotropicPositionChannel() const = 0;
    virtual QVChannelBase* anisotropicOrientationChannel() const = 0;
    virtual QVChannelBase* anisotropicGroovinessChannel() const = 0;
    virtual QVChannelBase* anisotropicChannel() const = 0;
    /// Two components each: the lights', then the environment's.
    virtual QVChannelBase* brightnessChannel() const = 0;
    virtual QVChannelBase* shininessChannel() const = 0;
    virtual QVChannelMaterialLayerMap* specularIntensityImageChannel() const = 0;
    virtual QVChannelMaterialLayerMap* specularShininessImageChannel() const = 0;
    virtual QVChannelMaterialLayerMap* specularMetallicImageChannel() const = 0;
    virtual QVChannelBase* specularMetallicColorChannel() const = 0;
    virtual QVChannelBase* sharedTransformChannel() const = 0;
    /// The layer's per-glyph sequence folder, or null.
    virtual QVChannelFolder* sequenceChannels() const = 0;
    virtual QVObjectManipulator* objectManipulator() const = 0;
    virtual QVChannelBase* specularIntensityImageDeprecatedChannel() const = 0;
    virtual QVChannelBase* specularShininessImageDeprecatedChannel() const = 0;
    virtual double anisotropicGrooviness(const CMTime& time) const = 0;
    virtual void anisotropicPosition(const CMTime& time, KWVector3<double>* position) const = 0;
    /// The orientation's angle about z, in radians.
    virtual void anisotropicOrientation(const CMTime& time, double* angle) const = 0;
    /// 0 linear, 1 cylindrical, 2 angle map.
    virtual int anisotropicGeometrySelection() const = 0;
    virtual int specularIntensitySelection() const = 0;
    virtual int specularShininessSelection() const = 0;
    /// 0 white towards the diffuse colour, 1 a solid colour, 2 a map.
    virtual int specularMetallicSelection() const = 0;
    virtual double specularIntensity(const CMTime& time) const = 0;
    virtual double specularShininess(const CMTime& time) const = 0;
    virtual double specularMetallic(const CMTime& time) const = 0;
};
