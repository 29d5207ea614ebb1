#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChannelShape;

/// The factory of QVChannelShape (shape outline channels).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
///
/// The shapes framework shares `_instance`: whichever of it and the start-up
/// registration comes first makes the factory, the other one uses it.
/// Copies are made without an owner shape.
class QV_EXPORT QVChannelShape_Factory : public QVCoreChannelFactory<QVChannelShape_Factory, QVChannelShape> {
public:
    /// 05A130FB-627E-11D8-AFFE-000A95A6EEFA
    static constexpr KWUUID kClassID{0x05A130FBu, 0x627E11D8u, 0xAFFE000Au, 0x95A6EEFAu};
    /// 724E1DD9-DF92-476E-B39A-5BDAFAA94DA0 (the channel library's curve channel)
    static constexpr KWUUID kParentID{0x724E1DD9u, 0xDF92476Eu, 0xB39A5BDAu, 0xFAA94DA0u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChannelShape_Factory* _instance;

    QVChannelShape_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChannelShape_Factory() override;
};

/// The factory singleton (getInstance): made on first call, not registered here.
QV_EXPORT QVChannelShape_Factory* getQVChannelShape_FactoryBase();
