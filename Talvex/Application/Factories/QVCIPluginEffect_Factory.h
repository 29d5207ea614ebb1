#pragma once

#include <Talvex/Application/QVEffectFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVCIPluginEffect;

/// Makes filters that run a system image-filter plug-in, named by the
/// filter's name. Each filter is built anew and finished (no prototype).
class QV_EXPORT QVCIPluginEffect_Factory : public QVEffectFactoryT<QVCIPluginEffect> {
public:
    QVCIPluginEffect_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVCIPluginEffect_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVCIPluginEffect_Factory* _instance;
};
