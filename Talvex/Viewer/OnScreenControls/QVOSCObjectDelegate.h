#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Viewer/HKObjectDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVGLOSCDrawing.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <optional>

class HKHostDelegate;
class HKViewDelegate;
class QVRenderState;

/// The object delegate of every tool, control and overlay: the object its
/// channel belongs to, and the drawing of that object's outline. Overlays
/// get one without channel.
class QV_EXPORT QVOSCObjectDelegate : public HKObjectDelegate {
public:
    QVOSCObjectDelegate(QVChannelBase* channel, HKHostDelegate* host, HKViewDelegate* view);
    ~QVOSCObjectDelegate() override;

    QVElement* getObjectManipulator() override;
    QVSceneNode* getSceneNode() override;
    QVChannelBase* getChannel() override { return _channel; }
    /// The edited object as an element, or none.
    QVElement* getElement();

    /// Draws element's outline as the viewer camera sees it, in view pixels
    /// through viewTransformation (world to view): nothing in the picking
    /// pass; the bounds' corners clipped against the camera, transformed,
    /// rounded to whole pixels and drawn as canvas lines in color (none: the
    /// default line colour).
    void drawElementOutline(QVElement* element, const QVRenderState& state,
                            const KWMatrix44Tmpl<double>& viewTransformation, const std::optional<QVOSCColor>& color);
    /// The same for the delegate's own element, with the view delegate's
    /// world-to-view matrix and the host's render state.
    void drawElementOutline(float red, float green, float blue);

private:
    QVChannelBase* _channel;
    HKHostDelegate* _host;
    HKViewDelegate* _view;
};
