#pragma once

#include <Talvex/Application/QVEffectFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVPrimatteRT;

/// Makes real-time keyers. Each keyer is built anew and finished (no
/// prototype).
class QV_EXPORT QVPrimatteRT_Factory : public QVEffectFactoryT<QVPrimatteRT> {
public:
    QVPrimatteRT_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVPrimatteRT_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVPrimatteRT_Factory* _instance;
};
