#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelFactory.h>

#include <kernwell/KWSingleton.h>
#include <kernwell/KWUUID.h>

#include <cstdint>

/// The factory of QVChannelImageForImageWithOptions (image sub-channels of image wells).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChannelImageForImageWithOptions_Factory : public QVChannelFactory, public KWSingleton {
public:
    /// ECE2CAB2-1169-4CA9-817F-27455A4993FE
    static constexpr KWUUID kClassID{0xECE2CAB2u, 0x11694CA9u, 0x817F2745u, 0x5A4993FEu};
    /// D6E24B2F-2AB7-11D8-BF92-000A95AFC10A (QVChannelMoveableImage_Factory)
    static constexpr KWUUID kParentID{0xD6E24B2Fu, 0x2AB711D8u, 0xBF92000Au, 0x95AFC10Au};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChannelImageForImageWithOptions_Factory* _instance;
    /// The one instance, made on first call with kClassID, kParentID and kFlags (not registered
    /// here: the start-up registration adds it). Not synchronised.
    static QVChannelImageForImageWithOptions_Factory* getInstance();

    QVChannelImageForImageWithOptions_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChannelImageForImageWithOptions_Factory() override;

    /// A new QVChannelImageForImageWithOptions with this factory, the name and the ID, without parent folder
    /// (caller owns it).
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    /// A copy of a QVChannelImageForImageWithOptions without parent folder (caller owns it); the copy flags
    /// are not used. Null when `source` is not a QVChannelImageForImageWithOptions.
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    QVChannelBase* createChannel(const KWString& name, std::uint32_t channelID) override;
    QVChannelBase* createChannelCopy(QVChannelBase* source, std::uint32_t copyFlags) override;
};
