#pragma once

#include <Talvex/Application/QVSceneNodeFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVImageElement;

/// Makes image elements: copies of a prototype QVImageElement (QVSceneNodeFactoryT).
class QV_EXPORT QVImageElement_Factory : public QVSceneNodeFactoryT<QVImageElement> {
public:
    QVImageElement_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVImageElement_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVImageElement_Factory* _instance;
};
