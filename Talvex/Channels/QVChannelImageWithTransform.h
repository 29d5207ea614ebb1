#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChannelImageWithOptions.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale.h>

#include <cstdint>

/// An image well that also places its image on a surface: the texture
/// parameter of material layers. Sub-channels after the well's five: 8 scale,
/// 9 rotation, 10 invert, 14 wrap around, 11 placement mode, 7 inherit
/// transform, 12 white level, 13 black level. The frame cannot be keyframed.
/// The material layers that own it compose the texture transform themselves.
class QV_EXPORT QVChannelImageWithTransform : public QVChannelImageWithOptions {
public:
    /// With the class's factory; white and black levels shown.
    QVChannelImageWithTransform(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    /// White and black levels hidden (see setEnableWhiteBlackLevels).
    QVChannelImageWithTransform(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                std::uint64_t flags);
    /// No parent folder, flags 0 (the factory's prototype); offset (50, 50),
    /// white and black levels hidden.
    QVChannelImageWithTransform(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` and of its sub-channels, appended to `parent` unless
    /// it is null.
    QVChannelImageWithTransform(const QVChannelImageWithTransform& other, QVChannelFolder* parent);
    ~QVChannelImageWithTransform() override;

    /// The well's copy, then, from another image with transform, the eight
    /// sub-channels added here.
    bool copy(const QVChannelBase* other, bool copyID) override;
    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
    using QVChannelImageWithOptions::compare;
    /// The image well's comparison.
    bool compare(QVChannelBase* other) override;

    /// true hides the white and black levels (flag 2); false shows them.
    void setEnableWhiteBlackLevels(bool hide);

    QVChannelScale& getScale() { return _scale; }
    QVChannelRotation3D& getRotation() { return _rotation; }
    QVChannelBool& getInvert() { return _invert; }
    QVChannelEnum& getWrapAround() { return _wrapAround; }
    QVChannelEnum& getPlacementMode() { return _placementMode; }
    QVChannelEnum& getInheritTransform() { return _inheritTransform; }
    QVChannelDouble& getWhiteLevel() { return _whiteLevel; }
    QVChannelDouble& getBlackLevel() { return _blackLevel; }

private:
    void finishConstruction(bool prototype);

    QVChannelScale _scale;
    QVChannelRotation3D _rotation;
    QVChannelBool _invert;
    QVChannelEnum _wrapAround;
    QVChannelEnum _placementMode;
    QVChannelEnum _inheritTransform;
    QVChannelDouble _whiteLevel;
    QVChannelDouble _blackLevel;
};
