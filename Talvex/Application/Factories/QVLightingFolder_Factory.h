#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVLightingFolder;

/// The factory of QVLightingFolder folders (an element's lighting options):
/// creates them and copies them without parent folder; keeps no prototype.
class QV_EXPORT QVLightingFolder_Factory
    : public QVCoreChannelFactory<QVLightingFolder_Factory, QVLightingFolder> {
public:
    /// E7B1E721-217D-4EF4-BB5F-460825015E8E
    static constexpr KWUUID kClassID{0xE7B1E721u, 0x217D4EF4u, 0xBB5F4608u, 0x25015E8Eu};
    /// E7BF3809-2290-11D7-98E5-00039389B702 (QVChannelFolder_Factory)
    static constexpr KWUUID kParentID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u};
    static constexpr std::uint32_t kFlags = 1;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVLightingFolder_Factory* _instance;

    QVLightingFolder_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVLightingFolder_Factory() override;
};
