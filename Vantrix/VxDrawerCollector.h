#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWPtrArray.h>

class KWColorSpaceHandle;
class NBRenderer;
class VxDrawer;

/// Receives the drawers made while a scene is sorted and split (seams, group
/// drawers, pieces of split drawers) and owns them: they are deleted with
/// the collector, the last received first.
class VX_EXPORT VxDrawerCollector {
public:
    VxDrawerCollector();
    VxDrawerCollector(const VxDrawerCollector&) = delete;
    VxDrawerCollector& operator=(const VxDrawerCollector&) = delete;
    virtual ~VxDrawerCollector();

    /// Takes ownership of the drawer (null is ignored).
    virtual void add(VxDrawer* drawer);
    /// The image-graph renderer of the render (null here).
    virtual NBRenderer* getRenderer();
    /// The working colour space of the render (none here).
    virtual const KWColorSpaceHandle& getWorkingColorSpace();
    /// The blending gamma of the render (1 here).
    virtual float getBlendingGamma();

    int count() const { return _drawers.count(); }
    VxDrawer* at(int i) const { return _drawers[i]; }

private:
    KWPtrArray<VxDrawer> _drawers;
};
