#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVSolid.h>

#include <cstdint>

/// A solid sphere.
class QV_EXPORT QVSphere : public QVSolid {
public:
    QVSphere(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVSphere(const QVSphere& source, std::uint32_t copyFlags);
    ~QVSphere() override;
};
