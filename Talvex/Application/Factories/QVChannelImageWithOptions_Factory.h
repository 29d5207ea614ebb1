#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChannelImageWithOptions;

/// The factory of QVChannelImageWithOptions (image wells (a source image with frame options)).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChannelImageWithOptions_Factory
    : public QVCoreChannelFactory<QVChannelImageWithOptions_Factory, QVChannelImageWithOptions> {
public:
    /// FF72F558-29E2-11D8-AA42-000A95AFC10A
    static constexpr KWUUID kClassID{0xFF72F558u, 0x29E211D8u, 0xAA42000Au, 0x95AFC10Au};
    /// E7BF3809-2290-11D7-98E5-00039389B702 (QVChannelFolder_Factory)
    static constexpr KWUUID kParentID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChannelImageWithOptions_Factory* _instance;

    QVChannelImageWithOptions_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChannelImageWithOptions_Factory() override;
};
