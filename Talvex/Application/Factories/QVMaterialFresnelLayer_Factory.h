#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVMaterialFresnelLayer;

/// The factory of QVMaterialFresnelLayer channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
class QV_EXPORT QVMaterialFresnelLayer_Factory
    : public QVCoreChannelFactory<QVMaterialFresnelLayer_Factory, QVMaterialFresnelLayer> {
public:
    /// 212B559F-563E-46BF-BC89-ECF9F3F365E3
    static constexpr KWUUID kClassID{0x212B559Fu, 0x563E46BFu, 0xBC89ECF9u, 0xF3F365E3u};
    /// E7BF3809-2290-11D7-98E5-00039389B702 (QVChannelFolder_Factory)
    static constexpr KWUUID kParentID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVMaterialFresnelLayer_Factory* _instance;

    QVMaterialFresnelLayer_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVMaterialFresnelLayer_Factory() override;
};
