#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChannelEnumLayer;

/// The factory of QVChannelEnumLayer (image-layer enumerations).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChannelEnumLayer_Factory
    : public QVCoreChannelFactory<QVChannelEnumLayer_Factory, QVChannelEnumLayer> {
public:
    /// 3DB47782-81AE-4032-9933-A4F52D893282
    static constexpr KWUUID kClassID{0x3DB47782u, 0x81AE4032u, 0x9933A4F5u, 0x2D893282u};
    /// F112CFDE-0D76-11D7-83C8-000393670732 (the channel library's channel base)
    static constexpr KWUUID kParentID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChannelEnumLayer_Factory* _instance;

    QVChannelEnumLayer_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChannelEnumLayer_Factory() override;
};
