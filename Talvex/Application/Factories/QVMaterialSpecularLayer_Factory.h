#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVMaterialSpecularLayer;

/// The factory of QVMaterialSpecularLayer channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
class QV_EXPORT QVMaterialSpecularLayer_Factory
    : public QVCoreChannelFactory<QVMaterialSpecularLayer_Factory, QVMaterialSpecularLayer> {
public:
    /// 906B5663-ADB4-4530-B6CA-13CCBD2B240E
    static constexpr KWUUID kClassID{0x906B5663u, 0xADB44530u, 0xB6CA13CCu, 0xBD2B240Eu};
    /// E7BF3809-2290-11D7-98E5-00039389B702 (QVChannelFolder_Factory)
    static constexpr KWUUID kParentID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVMaterialSpecularLayer_Factory* _instance;

    QVMaterialSpecularLayer_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVMaterialSpecularLayer_Factory() override;
};
