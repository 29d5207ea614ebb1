#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Application/QVCoreFactory.h>

#include <cstdint>

class QVLayeredMaterial;

/// Makes layered materials. Each material is built anew and finished (no
/// prototype).
class QV_EXPORT QVLayeredMaterial_Factory : public QVCoreFactory<QVMaterialFactory> {
public:
    QVLayeredMaterial_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVLayeredMaterial_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVLayeredMaterial_Factory* _instance;
    /// The single instance: the registered one, else one made on first use
    /// with the registration's identifiers (the registration then keeps it).
    static QVLayeredMaterial_Factory* getInstance();

    /// A new, finished QVLayeredMaterial with `name` and `objectID` (0: the next value of
    /// the global object-ID counter).
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    /// A copy of `source` (a QVLayeredMaterial) made with `copyFlags`; null when the
    /// source is not a QVLayeredMaterial.
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    /// Null: the type has no instances.
    QVFactoryBase* createInstance(QVFactoryBase* source) override;

    /// As `create`.
    QVMaterialBase* createMaterial(const KWString& name, std::uint32_t objectID) override;
    /// As `createCopy`.
    QVMaterialBase* createMaterialCopy(QVMaterialBase* source, std::uint32_t copyFlags) override;
    /// Null.
    QVMaterialBase* createMaterialInstance(QVMaterialBase* source) override;
    /// As the two-argument form with copy flags 0.
    virtual QVMaterialBase* createMaterialCopy(QVMaterialBase* source);
};
