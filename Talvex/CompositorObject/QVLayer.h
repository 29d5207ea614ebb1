#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVGroup.h>

/// A top-level group of the scene's layer list.
class QV_EXPORT QVLayer : public QVGroup {
public:
    QVLayer(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVLayer(const QVLayer& source, std::uint32_t copyFlags);
    ~QVLayer() override;
};
