#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

class TXChannelFont;

/// The factory of TXChannelFont: makes font channels and copies them without
/// parent folder (the common channel-factory answers: "Channel", "Orvane",
/// no icons, no bundle). Made on first use and kept to the end of the
/// process.
class TX_EXPORT TXChannelFont_Factory : public QVCoreChannelFactory<TXChannelFont_Factory, TXChannelFont> {
public:
    /// 8EAFB077-E84C-45E1-996A-83033A3A2C49
    static constexpr KWUUID kClassID{0x8EAFB077u, 0xE84C45E1u, 0x996A8303u, 0x3A3A2C49u};
    /// 86C1AF67-BAE5-4AE5-A2CF-64C95B8D2A82 (the core font channel's factory)
    static constexpr KWUUID kParentID{0x86C1AF67u, 0xBAE54AE5u, 0xA2CF64C9u, 0x5B8D2A82u};
    static constexpr std::uint32_t kFlags = 1;

    static TXChannelFont_Factory* _instance;
    /// The factory, made on the first call (thread-safe).
    static TXChannelFont_Factory* getInstance();

    TXChannelFont_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~TXChannelFont_Factory() override;

    /// Font channels have no instances.
    QVFactoryBase* createInstance(QVFactoryBase* source) override;
    QVChannelBase* createChannelInstance(QVChannelBase* source) override;
};
