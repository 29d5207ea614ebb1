/*
 * Lets materials be made through the generic QVFactory interface, with subclasses supplying just
 * the three material operations.
 */
#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVFactory.h>

// Enough for the pointers declared here; converting them to and from QVFactoryBase needs the full
// type, which the .cpp includes.
class QVMaterialBase;

/// Factories of material types: the generic create operations forward to the
/// material operations.
class QV_EXPORT QVMaterialFactory : public QVFactory {
public:
    using QVFactory::QVFactory;
    ~QVMaterialFactory() override;

    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    QVFactoryBase* createInstance(QVFactoryBase* source) override;

    virtual QVMaterialBase* createMaterial(const KWString& name, std::uint32_t objectID) = 0;
    // `source` is null when the generic call was given something other than a material.
    virtual QVMaterialBase* createMaterialCopy(QVMaterialBase* source, std::uint32_t copyFlags) = 0;
    virtual QVMaterialBase* createMaterialInstance(QVMaterialBase* source) = 0;
};
