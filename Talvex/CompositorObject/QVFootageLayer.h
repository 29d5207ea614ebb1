#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

/// The container of the media items in the media list.
class QV_EXPORT QVFootageLayer : public QVSceneNode {
public:
    QVFootageLayer(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVFootageLayer(const QVFootageLayer& source, std::uint32_t copyFlags);
    ~QVFootageLayer() override;
};
