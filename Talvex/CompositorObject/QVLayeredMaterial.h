#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>

#include <cstdint>

/// A material made of a stack of material layers.
class QV_EXPORT QVLayeredMaterial : public QVMaterialBase {
public:
    QVLayeredMaterial(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVLayeredMaterial(const QVLayeredMaterial& source, std::uint32_t copyFlags);
    ~QVLayeredMaterial() override;
};
