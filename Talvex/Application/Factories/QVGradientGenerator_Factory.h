#pragma once

#include <Talvex/Application/QVSceneNodeFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVGradientGenerator;

/// Makes gradient generators: copies of a prototype QVGradientGenerator (QVSceneNodeFactoryT).
class QV_EXPORT QVGradientGenerator_Factory : public QVSceneNodeFactoryT<QVGradientGenerator> {
public:
    QVGradientGenerator_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVGradientGenerator_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVGradientGenerator_Factory* _instance;
};
