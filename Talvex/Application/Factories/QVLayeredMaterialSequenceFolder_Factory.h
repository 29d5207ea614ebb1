#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVLayeredMaterialSequenceFolder;

/// The factory of QVLayeredMaterialSequenceFolder channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
class QV_EXPORT QVLayeredMaterialSequenceFolder_Factory
    : public QVCoreChannelFactory<QVLayeredMaterialSequenceFolder_Factory, QVLayeredMaterialSequenceFolder> {
public:
    /// 03CE4D4F-0EA7-4B3B-9AF0-72A0E4A61AB7
    static constexpr KWUUID kClassID{0x03CE4D4Fu, 0x0EA74B3Bu, 0x9AF072A0u, 0xE4A61AB7u};
    /// E7BF3809-2290-11D7-98E5-00039389B702 (QVChannelFolder_Factory)
    static constexpr KWUUID kParentID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVLayeredMaterialSequenceFolder_Factory* _instance;

    QVLayeredMaterialSequenceFolder_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVLayeredMaterialSequenceFolder_Factory() override;
};
