#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxControl.h>

#include <kernwell/KWPtr.h>

class VxSceneInstance;

/// The hit test of the light icons for one event: the display distance from
/// the event to the nearest light of the workspace's scene, and that light's
/// scene instance. While no light is found the distance is −1 and the
/// instance empty; a negative distance is no hit.
struct VX_EXPORT LightIconEvent {
    /// @throws KWNullPointerException without a workspace.
    LightIconEvent(VxEvent* event, VxWorkspace* workspace);

    bool found() const { return distance >= 0; }

    double distance = -1;
    KWPtr<VxSceneInstance> instance;
};

/// A control that draws a small line icon for every light of the workspace's
/// scene (a circle and a line against its direction for a directional light,
/// a circle for a point light, a dot and the 700-unit cone for a spot light;
/// none for an ambient light) and makes the light under the mouse the
/// workspace's only subject. A light behind the eye is neither drawn at its
/// position nor hit.
class VX_EXPORT VxLightIcons : public VxControl {
public:
    VxLightIcons() = default;
    ~VxLightIcons() override;

    void setWorkspace(VxWorkspace* workspace) override;
    /// @throws KWNullPointerException without a workspace.
    void render(VxView* view) override;
    /// The hit test's distance; the largest finite double when no light is
    /// found.
    double distanceFromEvent(VxEvent* event) override;
    /// Selects the nearest light when it lies within 0.5 display units, for
    /// any type of event.
    bool handleEvent(VxEvent* event) override;

    KWPtr<VxWorkspace> workspace() const;

private:
    KWPtr<VxWorkspace> _workspace;
};
