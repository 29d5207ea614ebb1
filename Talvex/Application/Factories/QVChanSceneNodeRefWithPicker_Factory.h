#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChanSceneNodeRefWithPicker;

/// The factory of QVChanSceneNodeRefWithPicker (scene-node references with an object picker).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChanSceneNodeRefWithPicker_Factory
    : public QVCoreChannelFactory<QVChanSceneNodeRefWithPicker_Factory, QVChanSceneNodeRefWithPicker> {
public:
    /// 80197473-073B-49D8-90DD-56F0A58F977A
    static constexpr KWUUID kClassID{0x80197473u, 0x073B49D8u, 0x90DD56F0u, 0xA58F977Au};
    /// F112CFDE-0D76-11D7-83C8-000393670732 (the channel library's channel base)
    static constexpr KWUUID kParentID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChanSceneNodeRefWithPicker_Factory* _instance;

    QVChanSceneNodeRefWithPicker_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChanSceneNodeRefWithPicker_Factory() override;
};
