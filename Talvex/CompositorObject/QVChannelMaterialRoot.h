#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Channels/QVChannelObjectRoot.h>

#include <cstdint>

class QVMaterialBase;

/// The root channel of a material's channel tree. It knows the material it belongs to (not owned);
/// a new root and a copy have none.
///
/// This class carries the identity, construction and copying that factories and project files
/// rely on; the kind's own sub-channels and operations are added by the material model.
class QV_EXPORT QVChannelMaterialRoot : public QVChannelObjectRoot {
public:
    /// No parent folder, flags 0.
    QVChannelMaterialRoot(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` (children copied too), appended to `parent` unless it is null.
    QVChannelMaterialRoot(const QVChannelMaterialRoot& other, QVChannelFolder* parent);
    ~QVChannelMaterialRoot() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;

    /// The material this root belongs to (not owned), or null.
    QVMaterialBase* getMaterial() const { return _material; }
    void setMaterial(QVMaterialBase* material) { _material = material; }

private:
    QVMaterialBase* _material = nullptr;
};
