#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChannelAffectedNodes;

/// The factory of QVChannelAffectedNodes (lists of the objects a transitive simulation behaviour acts on).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
///
/// getQVChannelAffectedNodes_FactoryBase (below) is the accessor the channel
/// class uses.
class QV_EXPORT QVChannelAffectedNodes_Factory
    : public QVCoreChannelFactory<QVChannelAffectedNodes_Factory, QVChannelAffectedNodes> {
public:
    /// ABB9AD1C-8283-11D7-A897-00039366FB58
    static constexpr KWUUID kClassID{0xABB9AD1Cu, 0x828311D7u, 0xA8970003u, 0x9366FB58u};
    /// F112CFDE-0D76-11D7-83C8-000393670732 (the channel library's channel base)
    static constexpr KWUUID kParentID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChannelAffectedNodes_Factory* _instance;

    QVChannelAffectedNodes_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChannelAffectedNodes_Factory() override;
};

/// The factory singleton (getInstance): made on first call, not registered here.
QV_EXPORT QVChannelAffectedNodes_Factory* getQVChannelAffectedNodes_FactoryBase();
