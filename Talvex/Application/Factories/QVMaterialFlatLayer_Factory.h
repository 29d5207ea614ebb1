#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVMaterialFlatLayer;

/// The factory of QVMaterialFlatLayer channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
class QV_EXPORT QVMaterialFlatLayer_Factory
    : public QVCoreChannelFactory<QVMaterialFlatLayer_Factory, QVMaterialFlatLayer> {
public:
    /// 009FA201-2534-4135-89EC-0BEAE54EAADD
    static constexpr KWUUID kClassID{0x009FA201u, 0x25344135u, 0x89EC0BEAu, 0xE54EAADDu};
    /// E7BF3809-2290-11D7-98E5-00039389B702 (QVChannelFolder_Factory)
    static constexpr KWUUID kParentID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVMaterialFlatLayer_Factory* _instance;

    QVMaterialFlatLayer_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVMaterialFlatLayer_Factory() override;
};
