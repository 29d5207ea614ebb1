#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVMaterialDiffuseLayer;

/// The factory of QVMaterialDiffuseLayer channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
class QV_EXPORT QVMaterialDiffuseLayer_Factory
    : public QVCoreChannelFactory<QVMaterialDiffuseLayer_Factory, QVMaterialDiffuseLayer> {
public:
    /// 564E9DB8-95F0-4598-8158-9BB77993BCA1
    static constexpr KWUUID kClassID{0x564E9DB8u, 0x95F04598u, 0x81589BB7u, 0x7993BCA1u};
    /// E7BF3809-2290-11D7-98E5-00039389B702 (QVChannelFolder_Factory)
    static constexpr KWUUID kParentID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVMaterialDiffuseLayer_Factory* _instance;

    QVMaterialDiffuseLayer_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVMaterialDiffuseLayer_Factory() override;
};
