#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <kernwell/KWUUID.h>
#include <paramlink/QVChannelFactory.h>

/// The channel factory of track folders: identifier
/// b8d19486-a6aa-4f5c-8b55-7cfc4b472669, parent the channel folders'
/// e7bf3809-2290-11d7-98e5-00039389b702, factory flag 1. One per process,
/// registered with the factory registry on first need.
class BH_EXPORT QVChannelTrackFolder_Factory : public QVChannelFactory {
public:
    static constexpr KWUUID kClassID{0xB8D19486u, 0xA6AA4F5Cu, 0x8B557CFCu, 0x4B472669u};
    static constexpr KWUUID kParentID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u};

    /// The registered factory, made and registered when there is none.
    static QVChannelTrackFolder_Factory* getInstance();

    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    QVFactoryBase* createInstance(QVFactoryBase* source) override;
    QVChannelBase* createChannel(const KWString& name, std::uint32_t channelID) override;
    QVChannelBase* createChannelCopy(QVChannelBase* source, std::uint32_t copyFlags) override;
    QVChannelBase* createChannelInstance(QVChannelBase* source) override;

    QVChannelTrackFolder_Factory();
    ~QVChannelTrackFolder_Factory() override;
};
