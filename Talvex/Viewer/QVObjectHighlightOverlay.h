#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Viewer/QVOverlay.h>

#include <kernwell/KWVector2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QVGLViewer;
class QVObjectManipulator;
class RSDrawableTexture;

/// Marks chosen objects on the canvas while the user browses a list of
/// objects elsewhere: each gets a yellow outline and its name at its
/// centre; cameras and lights a 100 × 100 square around the camera's focal
/// point or the light's centre. Drawn in view space.
class QV_EXPORT QVObjectHighlightOverlay : public QVOverlay {
public:
    QVObjectHighlightOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                             QVChannelBase* channel);
    ~QVObjectHighlightOverlay() override;

    int getDrawingOrder() override { return 100; }
    bool isEnabled() const { return _isEnabled; }
    void enable(int mode, void* pasteboard, void* dropInfo) override;
    void disable() override;
    /// Adds id (after emptying the list when clearPrevious) and asks for a redraw.
    void highlightObjectWithID(std::uint32_t id, bool clearPrevious);
    const std::vector<std::uint32_t>& highlightedObjects() const { return _objectsArray; }
    void draw() override;
    /// Never takes the mouse (0); records the image layer under the pointer.
    std::int32_t hitCheck(const ui::Event& e) override;
    QVObjectManipulator* hitCheckNode(const ui::Event& e);
    std::uint32_t hitNodeID() const { return _hitNodeID; }

    /// One drawn mark: its four corners (view pixels) and its name at a point.
    struct Mark {
        KWVector2<double> corners[4];
        KWVector2<double> namePoint;
        std::string name;
    };
    /// The marks of the last draw, in list order.
    const std::vector<Mark>& lastMarks() const { return _lastMarks; }
    /// The marks for the current list (what draw draws).
    std::vector<Mark> computeMarks();

private:
    QVGLViewer* viewer() const;
    /// Ends the roving tip when this overlay started it.
    void endTip();
    void drawName(const std::string& name, const KWVector2<double>& at);

    bool _isEnabled = false;
    std::uint32_t _flags = 0;
    std::uint32_t _hitNodeID = 0;
    std::unique_ptr<RSDrawableTexture> _textTexture;
    std::vector<std::uint32_t> _objectsArray;
    std::vector<Mark> _lastMarks;
};
