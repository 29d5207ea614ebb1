#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChannelRetimeFrame;

/// The factory of QVChannelRetimeFrame (retime-frame curves).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChannelRetimeFrame_Factory
    : public QVCoreChannelFactory<QVChannelRetimeFrame_Factory, QVChannelRetimeFrame> {
public:
    /// 84CC00C6-EA28-4537-995C-8D5ECBE22A98
    static constexpr KWUUID kClassID{0x84CC00C6u, 0xEA284537u, 0x995C8D5Eu, 0xCBE22A98u};
    /// FDC1944B-2291-11D7-B1C3-00039389B702 (the channel library's double channel)
    static constexpr KWUUID kParentID{0xFDC1944Bu, 0x229111D7u, 0xB1C30003u, 0x9389B702u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChannelRetimeFrame_Factory* _instance;

    QVChannelRetimeFrame_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChannelRetimeFrame_Factory() override;
};
