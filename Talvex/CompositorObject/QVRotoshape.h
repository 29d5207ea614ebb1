#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVElement.h>

/// A shape drawn from a spline.
class QV_EXPORT QVRotoshape : public QVElement {
public:
    QVRotoshape(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVRotoshape(const QVRotoshape& source, std::uint32_t copyFlags);
    ~QVRotoshape() override;
};
