#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

/// A mask made from the pictures of another element or media item.
class QV_EXPORT QVImageMask : public QVSceneNode {
public:
    QVImageMask(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVImageMask(const QVImageMask& source, std::uint32_t copyFlags);
    ~QVImageMask() override;
};
