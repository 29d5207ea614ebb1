#pragma once

#include <Talvex/TalvexExport.h>

class QVChannelBase;
class QVChannelFolder;
class QVChannelMaterialLayerMap;
class QVObjectManipulator;

/// The role of a layer that gives a surface relief from an image: the
/// bump-map appender reads its image, gain and operator through it.
class QV_EXPORT QVMaterialBumpIF {
public:
    virtual ~QVMaterialBumpIF() = default;

    /// The bump image with its placement.
    virtual QVChannelMaterialLayerMap* bumpMapImageChannel() const = 0;
    /// The strength of the relief.
    virtual QVChannelBase* bumpMapDiffuseGainChannel() const = 0;
    /// 0 add, 1 replace, 2 multiply.
    virtual QVChannelBase* bumpMapOperatorChannel() const = 0;
    /// The bump-type pop-up of the image map.
    virtual QVChannelBase* bumpMapTypePopupChannel() const = 0;
    /// The layer's per-glyph sequence folder, or null.
    virtual QVChannelFolder* sequenceChannels() const = 0;
    /// The object that owns the layer (its layered material).
    virtual QVObjectManipulator* objectManipulator() const = 0;
    /// The layered material's shared map transform, or null.
    virtual QVChannelBase* sharedTransformChannel() const = 0;
};
