#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWPtrArray.h>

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

    int count() const { return _drawers.count(); }
    VxDrawer* at(int i) const { return _drawers[i]; }

private:
    KWPtrArray<VxDrawer> _drawers;
};
