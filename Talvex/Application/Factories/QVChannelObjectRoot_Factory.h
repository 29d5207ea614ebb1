#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChannelObjectRoot;

/// The factory of QVChannelObjectRoot (root channel folders of objects).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChannelObjectRoot_Factory
    : public QVCoreChannelFactory<QVChannelObjectRoot_Factory, QVChannelObjectRoot> {
public:
    /// 3C902211-4465-11D7-887B-00039366FB58
    static constexpr KWUUID kClassID{0x3C902211u, 0x446511D7u, 0x887B0003u, 0x9366FB58u};
    /// F9D8D555-F368-43E8-8960-02C38CEFF6DF (the channel library's object-root base)
    static constexpr KWUUID kParentID{0xF9D8D555u, 0xF36843E8u, 0x896002C3u, 0x8CEFF6DFu};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChannelObjectRoot_Factory* _instance;

    QVChannelObjectRoot_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChannelObjectRoot_Factory() override;
};
