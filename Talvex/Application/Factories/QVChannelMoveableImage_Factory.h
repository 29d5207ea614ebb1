#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChannelMoveableImage;

/// The factory of QVChannelMoveableImage (element-or-footage references with a 2D offset).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChannelMoveableImage_Factory
    : public QVCoreChannelFactory<QVChannelMoveableImage_Factory, QVChannelMoveableImage> {
public:
    /// D6E24B2F-2AB7-11D8-BF92-000A95AFC10A
    static constexpr KWUUID kClassID{0xD6E24B2Fu, 0x2AB711D8u, 0xBF92000Au, 0x95AFC10Au};
    /// 39A1239F-AC39-11D7-AB57-00039366FB58 (QVChanElementOrFootageRef_Factory)
    static constexpr KWUUID kParentID{0x39A1239Fu, 0xAC3911D7u, 0xAB570003u, 0x9366FB58u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChannelMoveableImage_Factory* _instance;

    QVChannelMoveableImage_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChannelMoveableImage_Factory() override;
};
