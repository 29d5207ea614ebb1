#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChannelImageForImageWithOptions;

/// The factory of QVChannelImageForImageWithOptions (image sub-channels of image wells).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChannelImageForImageWithOptions_Factory
    : public QVCoreChannelFactory<QVChannelImageForImageWithOptions_Factory, QVChannelImageForImageWithOptions> {
public:
    /// ECE2CAB2-1169-4CA9-817F-27455A4993FE
    static constexpr KWUUID kClassID{0xECE2CAB2u, 0x11694CA9u, 0x817F2745u, 0x5A4993FEu};
    /// D6E24B2F-2AB7-11D8-BF92-000A95AFC10A (QVChannelMoveableImage_Factory)
    static constexpr KWUUID kParentID{0xD6E24B2Fu, 0x2AB711D8u, 0xBF92000Au, 0x95AFC10Au};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChannelImageForImageWithOptions_Factory* _instance;

    QVChannelImageForImageWithOptions_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChannelImageForImageWithOptions_Factory() override;
};
