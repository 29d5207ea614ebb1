#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QV3DExtrusionProperties;

/// The factory of QV3DExtrusionProperties folders: creates them (flags 0)
/// and copies them (without parent folder); keeps no prototype. Not
/// registered at start-up: made on the first construction of a folder that
/// names no factory of its own. Defined beside the folder's own code.
class QV_EXPORT QV3DExtrusionProperties_Factory
    : public QVCoreChannelFactory<QV3DExtrusionProperties_Factory, QV3DExtrusionProperties> {
public:
    /// BC4664E3-E737-4F17-9254-F4DE17B4BA42
    static constexpr KWUUID kClassID{0xBC4664E3u, 0xE7374F17u, 0x9254F4DEu, 0x17B4BA42u};
    /// E7BF3809-2290-11D7-98E5-00039389B702 (QVChannelFolder_Factory)
    static constexpr KWUUID kParentID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u};

    /// The one instance; null until getInstance makes it.
    static QV3DExtrusionProperties_Factory* _instance;

    QV3DExtrusionProperties_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QV3DExtrusionProperties_Factory() override;
};
