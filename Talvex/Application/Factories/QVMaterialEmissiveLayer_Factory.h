#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVMaterialEmissiveLayer;

/// The factory of QVMaterialEmissiveLayer channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
class QV_EXPORT QVMaterialEmissiveLayer_Factory
    : public QVCoreChannelFactory<QVMaterialEmissiveLayer_Factory, QVMaterialEmissiveLayer> {
public:
    /// CB5D69C9-B7B8-4625-80C2-7AD0C7BEBBFB
    static constexpr KWUUID kClassID{0xCB5D69C9u, 0xB7B84625u, 0x80C27AD0u, 0xC7BEBBFBu};
    /// E7BF3809-2290-11D7-98E5-00039389B702 (QVChannelFolder_Factory)
    static constexpr KWUUID kParentID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVMaterialEmissiveLayer_Factory* _instance;

    QVMaterialEmissiveLayer_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVMaterialEmissiveLayer_Factory() override;
};
