#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxDrawer.h>
#include <Vantrix/VxImagePolygon.h>

#include <nimbrel/core/NBRef.h>

class NBNode;

/// A drawer that is a flat outline with one image: the outline (vertices,
/// edge kinds and plane, as an image polygon) bounds what it draws, and the
/// image-graph node (null until made) is what it composites. Layers and
/// their split pieces are polygon drawers.
class VX_EXPORT VxPolygonDrawer : public VxImagePolygon, public VxDrawer {
public:
    VxPolygonDrawer();
    VxPolygonDrawer(const VxPolygonDrawer&) = delete;
    VxPolygonDrawer& operator=(const VxPolygonDrawer&) = delete;
    ~VxPolygonDrawer() override;

    /// The image this drawer composites (a new reference; null before it is
    /// made).
    virtual NBRef<NBNode> getNimbrelNode();
    /// Replaces the image (the drawer keeps a reference).
    void setNimbrelNode(const NBRef<NBNode>& n) { node = n; }

    /// Whether the drawer writes depth as it draws; a flat image does not.
    virtual bool generatesDepth() { return false; }

protected:
    NBRef<NBNode> node;
};
