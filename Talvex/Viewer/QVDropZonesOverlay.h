#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Viewer/QVOverlay.h>

#include <kernwell/KWVector2.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVGLViewer;
class QVObjectManipulator;
class QVRenderState;
class RSDrawableTexture;

/// Shows the project's drop zones: the name of every empty one at its
/// centre, and while a drag is over the canvas the outline of the zone
/// under the pointer with its name in the floating tip. Drawn in view space.
class QV_EXPORT QVDropZonesOverlay : public QVOverlay {
public:
    QVDropZonesOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                       QVChannelBase* channel);
    ~QVDropZonesOverlay() override;

    int getDrawingOrder() override { return 100; }
    bool isEnabled() const { return _isEnabled; }
    bool isDragging() const { return _isDragging; }
    void setIsDragging(bool dragging);
    std::uint32_t flags() const { return _flags; }
    std::uint32_t hitNodeID() const { return _hitNodeID; }

    /// Opens with the flag word (bit 0x002: only zones active now).
    void enable(int mode, void* pasteboard, void* dropInfo) override;
    void disable() override;
    /// Rebuilds the list of drop zones to show.
    void updateDropZonesArray(const QVRenderState& state);
    const std::vector<std::uint32_t>* dropZones() const { return _objectsArray.get(); }
    void draw() override;
    /// Never takes the mouse (0); records the zone under the pointer.
    std::int32_t hitCheck(const ui::Event& e) override;
    std::int32_t hitCheckPoint(const KWVector2<float>& filmPoint);
    /// The zone under the film point, or none (only with use-drop-zones on
    /// and a drag over the canvas or overlays shown).
    QVObjectManipulator* hitCheckNode(const KWVector2<float>& filmPoint);
    /// What the last draw drew: names of empty zones, outlines under the drag.
    int namesDrawn() const { return _namesDrawn; }
    int outlinesDrawn() const { return _outlinesDrawn; }

private:
    QVGLViewer* viewer() const;
    bool useDropZones() const;
    void endTip();

    bool _isEnabled = false;
    std::uint32_t _flags = 0;
    std::uint32_t _hitNodeID = 0;
    bool _isDragging = false;
    std::unique_ptr<RSDrawableTexture> _stringTexture;
    std::unique_ptr<std::vector<std::uint32_t>> _objectsArray;
    int _namesDrawn = 0;
    int _outlinesDrawn = 0;
};
