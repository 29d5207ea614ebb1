#pragma once

#include <Vantrix/VxNbLightProgramPointSet.h>

#include <nimbrel/core/NBRef.h>

/// The point lights of a light set that light one plane, added to the sum
/// of the lights before them in one pass instead of a pass and an addition
/// a light. It takes its lights from the point light passes the lights
/// build (`VxNbLightPointSurface`, `VxNbLightPointSurfaceDiffuse`), so the
/// values and the arithmetic are theirs.
class VX_EXPORT VxNbLightPointSet : public VxNbLightProgramPointSet {
public:
    /// No lights yet: the output is the sum.
    explicit VxNbLightPointSet(const NBRef<NBNode>& sum);
    ~VxNbLightPointSet() override;

    /// True for a point light pass (exactly one of the two classes) over a
    /// transparent black start, as a light's own graph builds it.
    static bool canTake(const NBNode* pass);
    /// Adds the light of such a pass when there is room and it lights the
    /// same surface as the lights already here (normal, screen-to-local
    /// matrix, with or without a specular term, and then the same eye,
    /// specular colour and shininess); otherwise answers false and changes
    /// nothing.
    bool add(NBNode& pass);
    int count() const { return _count; }

    /// As the point light passes: half or float pages.
    NBFormat IntermediateFormat(NBFormat format) override;

private:
    int _count = 0;
};
