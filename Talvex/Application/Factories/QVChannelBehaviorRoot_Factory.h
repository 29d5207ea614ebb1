#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChannelBehaviorRoot;

/// The factory of QVChannelBehaviorRoot (root channel folders of behaviours).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChannelBehaviorRoot_Factory
    : public QVCoreChannelFactory<QVChannelBehaviorRoot_Factory, QVChannelBehaviorRoot> {
public:
    /// CC0E088C-80F1-11D7-98DC-00039366FB58
    static constexpr KWUUID kClassID{0xCC0E088Cu, 0x80F111D7u, 0x98DC0003u, 0x9366FB58u};
    /// 3C902211-4465-11D7-887B-00039366FB58 (QVChannelObjectRoot_Factory)
    static constexpr KWUUID kParentID{0x3C902211u, 0x446511D7u, 0x887B0003u, 0x9366FB58u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChannelBehaviorRoot_Factory* _instance;

    QVChannelBehaviorRoot_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChannelBehaviorRoot_Factory() override;
};
