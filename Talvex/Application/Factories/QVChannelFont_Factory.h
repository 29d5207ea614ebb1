#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChannelFont;

/// The factory of QVChannelFont (font channels).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChannelFont_Factory : public QVCoreChannelFactory<QVChannelFont_Factory, QVChannelFont> {
public:
    /// 86C1AF67-BAE5-4AE5-A2CF-64C95B8D2A82
    static constexpr KWUUID kClassID{0x86C1AF67u, 0xBAE54AE5u, 0xA2CF64C9u, 0x5B8D2A82u};
    /// 9026A736-2718-11D7-AEB7-00039366FB58 (the channel library's font channel base)
    static constexpr KWUUID kParentID{0x9026A736u, 0x271811D7u, 0xAEB70003u, 0x9366FB58u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChannelFont_Factory* _instance;

    QVChannelFont_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChannelFont_Factory() override;
};
