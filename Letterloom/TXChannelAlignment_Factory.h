#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

class TXChannelAlignment;

/// The factory of TXChannelAlignment: makes alignment channels and copies
/// them without parent folder (the common channel-factory answers). Made on
/// first use (by the first alignment channel made by name) and kept to the
/// end of the process.
class TX_EXPORT TXChannelAlignment_Factory
    : public QVCoreChannelFactory<TXChannelAlignment_Factory, TXChannelAlignment> {
public:
    /// E44B71E6-46D2-4F8A-9543-7789ADC58ABC
    static constexpr KWUUID kClassID{0xE44B71E6u, 0x46D24F8Au, 0x95437789u, 0xADC58ABCu};
    /// 9026A736-2718-11D7-AEB7-00039366FB58
    static constexpr KWUUID kParentID{0x9026A736u, 0x271811D7u, 0xAEB70003u, 0x9366FB58u};
    static constexpr std::uint32_t kFlags = 1;

    static TXChannelAlignment_Factory* _instance;
    /// The factory, made on the first call (thread-safe).
    static TXChannelAlignment_Factory* getInstance();

    TXChannelAlignment_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~TXChannelAlignment_Factory() override;

    /// Alignment channels have no instances.
    QVFactoryBase* createInstance(QVFactoryBase* source) override;
    QVChannelBase* createChannelInstance(QVChannelBase* source) override;
};
