#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVMaterialLayersFolder;

/// The factory of QVMaterialLayersFolder channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
class QV_EXPORT QVMaterialLayersFolder_Factory
    : public QVCoreChannelFactory<QVMaterialLayersFolder_Factory, QVMaterialLayersFolder> {
public:
    /// FCA4A883-80DF-4DAB-943A-0962BDB1AE75
    static constexpr KWUUID kClassID{0xFCA4A883u, 0x80DF4DABu, 0x943A0962u, 0xBDB1AE75u};
    /// 46C844A8-13D3-11D8-A438-000A95AF9F7E (the varying folder)
    static constexpr KWUUID kParentID{0x46C844A8u, 0x13D311D8u, 0xA438000Au, 0x95AF9F7Eu};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVMaterialLayersFolder_Factory* _instance;

    QVMaterialLayersFolder_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVMaterialLayersFolder_Factory() override;
};
