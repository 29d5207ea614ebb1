#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVTransformNode.h>

/// A scene camera.
class QV_EXPORT QVCamera : public QVTransformNode {
public:
    QVCamera(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVCamera(const QVCamera& source, std::uint32_t copyFlags);
    ~QVCamera() override;
};
