#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChannelMaterialMapScale;

/// The factory of QVChannelMaterialMapScale channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
class QV_EXPORT QVChannelMaterialMapScale_Factory
    : public QVCoreChannelFactory<QVChannelMaterialMapScale_Factory, QVChannelMaterialMapScale> {
public:
    /// BC45DC96-A79F-4B0E-8007-BC398ABFA24F
    static constexpr KWUUID kClassID{0xBC45DC96u, 0xA79F4B0Eu, 0x8007BC39u, 0x8ABFA24Fu};
    /// B5736F35-28F1-11D7-BD19-00039389B702 (the scale channel)
    static constexpr KWUUID kParentID{0xB5736F35u, 0x28F111D7u, 0xBD190003u, 0x9389B702u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChannelMaterialMapScale_Factory* _instance;

    QVChannelMaterialMapScale_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChannelMaterialMapScale_Factory() override;
};
