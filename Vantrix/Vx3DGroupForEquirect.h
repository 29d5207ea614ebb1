#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxGroup.h>

#include <kernwell/KWPtr.h>

class VxCamera;
class VxGeode;
class VxLightSet;
class VxRenderer;

/// A group whose children are rendered all around a viewpoint into one
/// equirectangular (360-degree) image, which then takes the group's place in
/// the enclosing scene as a single flat image.
///
/// The group owns a layer renderer set up for equirectangular output, with a
/// copy of the viewing camera (later changes to the given camera do not reach
/// the group) and its own lights, and a geode that shows that renderer's
/// image. The children live in the ordinary children list; the layer renderer
/// hands them to the group's renderer when it collects the group, so that
/// they appear in the enclosing scene only through the equirectangular image.
class VX_EXPORT Vx3DGroupForEquirect : public VxGroup {
public:
    /// A group that renders through a copy of camera, with a copy of lights,
    /// into a width × height equirectangular image.
    /// @throws KWNullPointerException for an empty camera.
    Vx3DGroupForEquirect(const KWPtr<const VxCamera>& camera, const VxLightSet& lights, int width, int height);
    /// The light-only copy: the group part copied as a group's light-only copy
    /// is (its fields, and as children only its lights, shared), with a new
    /// renderer and geode set up from other's renderer's camera, lights and
    /// equirectangular size.
    Vx3DGroupForEquirect(const Vx3DGroupForEquirect& other, bool justLights);
    Vx3DGroupForEquirect(const Vx3DGroupForEquirect&) = delete;
    Vx3DGroupForEquirect& operator=(const Vx3DGroupForEquirect&) = delete;
    ~Vx3DGroupForEquirect() override;

    /// With first true a new equirectangular group (the light-only copy
    /// constructor); otherwise a plain VxGroup copied with just its lights.
    KWPtr<VxGroup> createCopyWithJustLights(bool first) const override;
    /// "Vx3DGroupForEquirect".
    const char* className() const override;

    const KWPtr<VxRenderer>& getRenderer() const { return _renderer; }
    const KWPtr<VxGeode>& getGeode() const { return _geode; }

private:
    void setUpGroup(const VxCamera& camera, const VxLightSet& lights, int width, int height);

    KWPtr<VxRenderer> _renderer;
    KWPtr<VxGeode> _geode;
};
