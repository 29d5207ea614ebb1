#pragma once

#include <Talvex/Application/QVSceneNodeFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVImageEnvironment;

/// Makes image environments: copies of a prototype QVImageEnvironment (QVSceneNodeFactoryT).
class QV_EXPORT QVImageEnvironment_Factory : public QVSceneNodeFactoryT<QVImageEnvironment> {
public:
    QVImageEnvironment_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVImageEnvironment_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVImageEnvironment_Factory* _instance;
};
