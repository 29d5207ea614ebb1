#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelFactory.h>

#include <kernwell/KWSingleton.h>
#include <kernwell/KWUUID.h>

#include <cstdint>

/// The factory of QVMaterialLayersFolder channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
class QV_EXPORT QVMaterialLayersFolder_Factory : public QVChannelFactory, public KWSingleton {
public:
    /// FCA4A883-80DF-4DAB-943A-0962BDB1AE75
    static constexpr KWUUID kClassID{0xFCA4A883u, 0x80DF4DABu, 0x943A0962u, 0xBDB1AE75u};
    /// 46C844A8-13D3-11D8-A438-000A95AF9F7E (the varying folder)
    static constexpr KWUUID kParentID{0x46C844A8u, 0x13D311D8u, 0xA438000Au, 0x95AF9F7Eu};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVMaterialLayersFolder_Factory* _instance;
    /// The one instance, made on first call with kClassID, kParentID and the hidden flag (not
    /// registered here: the start-up registration adds it). Not synchronised.
    static QVMaterialLayersFolder_Factory* getInstance();

    QVMaterialLayersFolder_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVMaterialLayersFolder_Factory() override;

    /// A new QVMaterialLayersFolder with this factory, the name and the ID (caller owns it).
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    /// A copy of a QVMaterialLayersFolder without parent folder (caller owns it); the copy flags are
    /// not used. Null when `source` is not a QVMaterialLayersFolder.
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    QVChannelBase* createChannel(const KWString& name, std::uint32_t channelID) override;
    QVChannelBase* createChannelCopy(QVChannelBase* source, std::uint32_t copyFlags) override;
};
