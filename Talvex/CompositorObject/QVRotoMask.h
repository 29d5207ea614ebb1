#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVRotoshape.h>

/// A shape used as a mask of another element.
class QV_EXPORT QVRotoMask : public QVRotoshape {
public:
    QVRotoMask(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVRotoMask(const QVRotoMask& source, std::uint32_t copyFlags);
    ~QVRotoMask() override;
};
