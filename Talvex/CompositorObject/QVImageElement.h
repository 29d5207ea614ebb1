#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVElement.h>

/// An element that shows a media item's pictures.
class QV_EXPORT QVImageElement : public QVElement {
public:
    QVImageElement(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVImageElement(const QVImageElement& source, std::uint32_t copyFlags);
    ~QVImageElement() override;

    /// Drop-zone and placeholder kinds the display-aspect change looks at
    /// (false here).
    virtual bool isInputSource() const;
    virtual bool isPassthroughPlaceholder() const;
    virtual bool isBackgroundDropZone() const;
    virtual bool useDisplayAspect() const;
    /// Refits the element to new scene dimensions (nothing here).
    virtual void resetFitModeToSceneDims(double oldDisplayAspect, double newDisplayAspect);
};
