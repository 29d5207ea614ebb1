#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Channels/QVChannelImageWithOptions.h>

#include <cstdint>

class QVChannelBase;
class QVChannelBool;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelMaterialMapTransform;
class QVLayeredMaterial;

/// The texture-map channel of a material layer: the image well that picks
/// the layer's map, with what a material adds to it: 12 the bump type
/// (hidden until a bump layer shows it), 7 the map's placement folder, 8
/// invert (hidden), 9 the wrap-around choice, 10 and 11 the white and black
/// levels (sliders 0 to 1). The image's offset follows the map's own
/// placement, or the layered material's shared one while the placement's
/// transform source is not 0.
class QV_EXPORT QVChannelMaterialLayerMap : public QVChannelImageWithOptions {
public:
    enum : std::uint32_t {
        kTransformID = 7,
        kInvertID = 8,
        kWrapAroundID = 9,
        kWhiteLevelID = 10,
        kBlackLevelID = 11,
        kBumpTypeID = 12,
    };

    /// No parent folder, flags 0.
    QVChannelMaterialLayerMap(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVChannelMaterialLayerMap(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                              std::uint64_t flags);
    /// With the class's factory.
    QVChannelMaterialLayerMap(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    /// A copy of `other` and of its sub-channels, appended to `parent` unless it is null.
    QVChannelMaterialLayerMap(const QVChannelMaterialLayerMap& other, QVChannelFolder* parent);
    ~QVChannelMaterialLayerMap() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
    /// The well's copy, then the six channels of another map; the offset
    /// bound again.
    bool copy(const QVChannelBase* other, bool copyID) override;
    /// The well's end of reading, then the offset bound again.
    bool parseEnd(KWSerializerReadStream& stream) override;

    /// The offset of the map's own placement.
    QVChannelPosition* getOffset() override;
    /// Binds the image's offset against the material (the transform source
    /// decides).
    void setImageChannelOffsetChannel(QVLayeredMaterial* material);
    /// The material's shared offset when `shared` and there is a material,
    /// else the map's own.
    void setImageChannelOffsetChannel(bool shared, QVLayeredMaterial* material);
    /// Called before the transform source takes `value`: 1 with a material
    /// binds the shared offset, anything else the map's own.
    void willSetSharedTransform(double value, QVLayeredMaterial* material);
    /// true hides the white and black levels, false shows them.
    void setEnableWhiteBlackLevels(bool hide);
    /// true shows the bump type, false hides it.
    void setEnableBumpType(bool show);

    QVChannelEnum& getBumpType() const { return *_bumpType; }
    QVChannelMaterialMapTransform& getTransform() const { return *_transform; }
    QVChannelBool& getInvert() const { return *_invert; }
    QVChannelEnum& getWrapAround() const { return *_wrapAround; }
    QVChannelDouble& getWhiteLevel() const { return *_whiteLevel; }
    QVChannelDouble& getBlackLevel() const { return *_blackLevel; }

private:
    void bindChannels();
    void init();
    void bindOffset(QVLayeredMaterial* material);

    QVChannelEnum* _bumpType = nullptr;
    QVChannelMaterialMapTransform* _transform = nullptr;
    QVChannelBool* _invert = nullptr;
    QVChannelEnum* _wrapAround = nullptr;
    QVChannelDouble* _whiteLevel = nullptr;
    QVChannelDouble* _blackLevel = nullptr;
};

/// The channel's object manipulator as a layered material, or null.
QV_EXPORT QVLayeredMaterial* GetLayeredMaterial(QVChannelBase* channel);
