#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVTransformNode.h>

/// A scene light.
class QV_EXPORT QVLight : public QVTransformNode {
public:
    QVLight(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVLight(const QVLight& source, std::uint32_t copyFlags);
    ~QVLight() override;
};
