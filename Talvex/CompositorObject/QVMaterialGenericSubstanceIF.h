#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColor.h>

class QVChannelBase;
class QVChannelFolder;
class QVChannelMaterialLayerMap;
class QVObjectManipulator;

/// The role of a layer that gives a surface a colour, gradient or image, lit
/// (the diffuse renderer layer) or unlit (the flat one). Layer kinds answer
/// the channels they have and null for the others; the append functions read
/// only the channels their branch needs.
class QV_EXPORT QVMaterialGenericSubstanceIF {
public:
    // Channels of older versions.
    virtual QVChannelBase* intensityDeprecatedChannel() const = 0;
    virtual QVChannelBase* imageDeprecatedChannel() const = 0;
    virtual QVChannelBase* environmentIntensityChannel() const = 0;

    /// Opacity.
    virtual QVChannelBase* alphaChannel() const = 0;
    /// Colour without alpha.
    virtual QVChannelBase* colorChannel() const = 0;
    /// Gradient with transform.
    virtual QVChannelBase* gradientChannel() const = 0;
    virtual QVChannelMaterialLayerMap* imageChannel() const = 0;
    /// The layered material's shared map transform.
    virtual QVChannelBase* sharedTransformChannel() const = 0;
    /// Two components: the lights' factor, then the environment's.
    virtual QVChannelBase* brightnessChannel() const = 0;
    /// 0 colour, 1 gradient, 2 image.
    virtual QVChannelBase* selectionChannel() const = 0;

    /// A folder whose enable switch turns the edge effect on.
    virtual QVChannelBase* edgeChannel() const = 0;
    virtual QVChannelBase* edgeAmountChannel() const = 0;
    virtual QVChannelBase* edgeInvertChannel() const = 0;
    /// 0 over, 1 multiply, 2 add.
    virtual QVChannelBase* flatOperatorChannel() const = 0;
    virtual QVChannelBase* flatIntensityChannel() const = 0;

    /// The layer's per-glyph sequence folder, or null.
    virtual QVChannelFolder* sequenceChannels() const = 0;

    /// The selection's value at time zero.
    virtual int selection() const;
    /// The colour channel's colour at the time; `color` unchanged without one.
    virtual void getColor(const CMTime& time, KWColor* color) const;
    virtual int flatSelection() const;
    virtual void flatColor(const CMTime& time, KWColor* color) const;

    /// The object that owns the layer (its layered material).
    virtual QVObjectManipulator* objectManipulator() const = 0;

    /// The per-glyph colour and opacity channels; null here.
    virtual QVChannelBase* getSequenceColorChannelIF() const;
    virtual QVChannelBase* getSequenceOpacityChannelIF() const;
};
