#pragma once

#include <Talvex/Application/QVSceneNodeFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVGradientEnvironment;

/// Makes gradient environments: copies of a prototype QVGradientEnvironment (QVSceneNodeFactoryT).
class QV_EXPORT QVGradientEnvironment_Factory : public QVSceneNodeFactoryT<QVGradientEnvironment> {
public:
    QVGradientEnvironment_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVGradientEnvironment_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVGradientEnvironment_Factory* _instance;
};
