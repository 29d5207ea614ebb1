#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>

#include <kernwell/KWVector2.h>

#include <paramlink/QVChannelFolder.h>

#include <cstdint>

class QVChannelEnum;
class QVChannelMaterialMapScale;
class QVChannelPosition;
class QVChannelRotation3D;
class QVLayeredMaterial;

/// The placement folder of a texture map. Children, in creation order: 3 the
/// transform source (0 this folder, else the layered material's shared
/// placement), 2 the transform mode (the texture basis), 4 the placement of
/// older files (hidden, not saved), 8 the placement (0 box turned, 1 box, 2
/// single), 5 the offset, 6 the scale (a QVChannelMaterialMapScale), 7 the
/// rotation (its z is the map's angle).
class QV_EXPORT QVChannelMaterialMapTransform : public QVChannelFolder {
public:
    enum : std::uint32_t {
        kTransformModeID = 2,
        kTransformSourceID = 3,
        kPlacementDeprecatedID = 4,
        kOffsetID = 5,
        kScaleID = 6,
        kRotationID = 7,
        kPlacementID = 8,
    };

    /// No parent folder, with the channel flags given.
    QVChannelMaterialMapTransform(QVFactory* factory, const KWString& name, std::uint32_t id, std::uint32_t flags);
    QVChannelMaterialMapTransform(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                  std::uint32_t flags, std::uint32_t option);
    /// With the class's factory (made on first use).
    QVChannelMaterialMapTransform(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint32_t flags,
                                  std::uint32_t option);
    /// A copy of `other` (children and fontScaleRatio copied too), appended to `parent` unless it is null.
    QVChannelMaterialMapTransform(const QVChannelMaterialMapTransform& other, QVChannelFolder* parent);
    ~QVChannelMaterialMapTransform() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
    /// The folder's copy, then, from another placement folder, the source,
    /// mode, placement, offset, scale and rotation (not fontScaleRatio).
    bool copy(const QVChannelBase* other, bool copyID) override;
    /// The folder's end of reading, then an older visible placement moved
    /// into the current one (0 becomes 1, 1 becomes 0, others 2).
    bool parseEnd(KWSerializerReadStream& stream) override;
    using QVChannelFolder::compare;
    /// The folder's comparison.
    virtual bool compare(const QVChannelBase* other);

    /// The scale as the preview shows it: times fontScaleRatio and the basis
    /// scale while the scale follows the font size.
    KWVector2<double> getPreviewScale(const CMTime& time) const;
    /// Called just before the scale-with-font-size option switches: keeps
    /// the texture's visible size across the switch.
    void willSetScaleWithFontSize(const CMTime& time, bool on, double fontSize);
    /// Returns the value; nothing else.
    double willSetSharedTransform(double value, QVLayeredMaterial* material);
    /// Hides (0x400000) the offset, scale, rotation, mode and placement while
    /// the shared placement is used; shows them otherwise.
    void updateLocalTransformChannelsVisibility();
    /// The current values become the defaults, always saved, down the tree.
    void setCurrentTransformValuesAsDefault();

    double getFontScaleRatio() const { return fontScaleRatio; }

    QVChannelEnum& getTransformSource() const { return *_source; }
    QVChannelEnum& getTransformMode() const { return *_mode; }
    QVChannelEnum& getPlacementDeprecated() const { return *_placementDeprecated; }
    QVChannelEnum& getPlacement() const { return *_placement; }
    QVChannelPosition& getOffset() const { return *_offset; }
    QVChannelMaterialMapScale& getScale() const { return *_scale; }
    QVChannelRotation3D& getRotation() const { return *_rotation; }

private:
    void bindChannels();
    void init();

    QVChannelEnum* _source = nullptr;
    QVChannelEnum* _mode = nullptr;
    QVChannelEnum* _placementDeprecated = nullptr;
    QVChannelEnum* _placement = nullptr;
    QVChannelPosition* _offset = nullptr;
    QVChannelMaterialMapScale* _scale = nullptr;
    QVChannelRotation3D* _rotation = nullptr;
    double fontScaleRatio = 1.0;
};

/// Sets the always-save flag on every descendant of the folder.
QV_EXPORT void SetAlwaysSaveFlagOnDescendants(QVChannelFolder* folder);
