#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVElement.h>

/// An element that shows a media item's pictures.
class QV_EXPORT QVImageElement : public QVElement {
public:
    QVImageElement(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVImageElement(const QVImageElement& source, std::uint32_t copyFlags);
    ~QVImageElement() override;
};
