#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVElement.h>

#include <cstdint>

/// An element whose picture is generated rather than read from media: the base
/// of the solids, the environments and the plug-in generators.
class QV_EXPORT QVImageGenerator : public QVElement {
public:
    QVImageGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVImageGenerator(const QVImageGenerator& source, std::uint32_t copyFlags);
    ~QVImageGenerator() override;
};
