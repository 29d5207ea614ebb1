#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Channels/QVChannelObjectRoot.h>

#include <cstdint>

class QVMaterialBase;

/// The root channel of a material's channel tree. It knows the material it
/// belongs to (not owned) and turns a change of any channel below it into the
/// material's edited state; a new root, a clone and a copy have no material
/// until setMaterial.
class QV_EXPORT QVChannelMaterialRoot : public QVChannelObjectRoot {
public:
    /// No parent folder, flags 0.
    QVChannelMaterialRoot(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// With this class's factory (made on first use), no parent.
    QVChannelMaterialRoot(const KWString& name, std::uint32_t id, std::uint64_t flags);
    /// A copy of `other` (children copied too), appended to `parent` unless it is null.
    QVChannelMaterialRoot(const QVChannelMaterialRoot& other, QVChannelFolder* parent);
    ~QVChannelMaterialRoot() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
    /// The channel base's reset.
    void reset() override;
    /// The object root's end of reading, then flag 0x20 cleared.
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// The object root's answer, then the material's; a change of any
    /// channel but "Sequence ID", "Is Edited" and the facet assignment marks
    /// the material edited.
    double channelValueWillBeSet(QVChannel* channel, const CMTime& t, double value) override;
    /// The object root's undo capture and notification, unless the material
    /// is loading a metal gradient (nothing then); nothing without a material.
    void willModifyChannel(QVChannelBase* channel, std::uint32_t kind) override;
    /// For a style's material, whether the style's scene node is selected.
    bool isObjectSelected() override;
    /// A material root of the same material whose folders compare equal.
    bool compare(const QVChannelBase* other) const override;

    /// The material this root belongs to (not owned), or null.
    QVMaterialBase* getMaterial() const { return _material; }
    /// Stores the material and makes it the root's object (none for null).
    void setMaterial(QVMaterialBase* material);

private:
    QVMaterialBase* _material = nullptr;
};
