#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelGradientPositioned.h>

#include <cstdint>

/// A positioned gradient with the settings that place it on a surface: the
/// gradient parameter of material layers. Sub-channels: 7 inherit transform
/// (hidden; kept to read older projects), 9 map transform mode, 8 placement
/// mode. It has no factory of its own: the positioned gradient's apply.
///
/// Reading a project whose inherit-transform setting is still visible
/// converts it once: map transform mode 1 for the setting 2, else 0; the
/// setting is hidden from then on.
class QV_EXPORT QVChannelGradientWithTransform : public QVChannelGradientPositioned {
public:
    QVChannelGradientWithTransform(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                   std::uint64_t flags);
    /// No parent folder, flags 0 (a factory's prototype).
    QVChannelGradientWithTransform(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` and of its sub-channels, appended to `parent` unless
    /// it is null.
    QVChannelGradientWithTransform(const QVChannelGradientWithTransform& other, QVChannelFolder* parent);
    ~QVChannelGradientWithTransform() override;

    /// The positioned gradient's copy, then, from another gradient with
    /// transform, the three enumerations.
    bool copy(const QVChannelBase* other, bool copyID) override;
    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
    /// Finishes the read, then converts an older inherit-transform setting.
    bool parseEnd(KWSerializerReadStream& stream) override;
    using QVChannelGradientPositioned::compare;
    /// The channel folder's comparison.
    virtual bool compare(QVChannelBase* other);

    QVChannelEnum& getInheritTransform() { return _inheritTransform; }
    QVChannelEnum& getMapTransformMode() { return _mapTransformMode; }
    QVChannelEnum& getPlacementMode() { return _placementMode; }

private:
    QVChannelEnum _inheritTransform;
    QVChannelEnum _mapTransformMode;
    QVChannelEnum _placementMode;
};
