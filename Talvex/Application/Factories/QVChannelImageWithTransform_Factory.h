#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChannelImageWithTransform;

/// The factory of QVChannelImageWithTransform (image wells with a texture transform).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChannelImageWithTransform_Factory
    : public QVCoreChannelFactory<QVChannelImageWithTransform_Factory, QVChannelImageWithTransform> {
public:
    /// A3180410-58A4-4DA1-9353-4EF4676DAC8A
    static constexpr KWUUID kClassID{0xA3180410u, 0x58A44DA1u, 0x93534EF4u, 0x676DAC8Au};
    /// E7BF3809-2290-11D7-98E5-00039389B702 (QVChannelFolder_Factory)
    static constexpr KWUUID kParentID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChannelImageWithTransform_Factory* _instance;

    QVChannelImageWithTransform_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChannelImageWithTransform_Factory() override;
};
