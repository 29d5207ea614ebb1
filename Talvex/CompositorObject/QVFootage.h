#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

/// A media item of the project's media list.
class QV_EXPORT QVFootage : public QVSceneNode {
public:
    QVFootage(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVFootage(QVFootage& source, std::uint32_t copyFlags);
    ~QVFootage() override;
};
