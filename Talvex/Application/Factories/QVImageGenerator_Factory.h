#pragma once

#include <Talvex/Application/QVSceneNodeFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVImageGenerator;

/// Makes image generators: copies of a prototype QVImageGenerator (QVSceneNodeFactoryT).
class QV_EXPORT QVImageGenerator_Factory : public QVSceneNodeFactoryT<QVImageGenerator> {
public:
    QVImageGenerator_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVImageGenerator_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVImageGenerator_Factory* _instance;
};
