#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxDofInfo.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <nimbrel/core/NBNode.h>

/// One direction of a depth-dependent blur computed on the processor: every
/// pixel is the mean of its row (or column) under a parabolic window whose
/// radius is 1.25 times the circle of confusion at the pixel's depth. Two of
/// them (horizontal, then vertical) make a separable depth blur; nothing in
/// the renderer builds them, clients do.
///
/// The region matrix sizes the domain (the extent of a rectangle, whose
/// farthest depth and largest radius the node keeps for its tiles); the
/// screen-to-eye matrix gives each pixel centre its eye-space position.
class VX_EXPORT VxCpuDofGaussian : public NBNode {
public:
    VxCpuDofGaussian();
    ~VxCpuDofGaussian() override;
    const char* GetClassName() const override { return "VxCpuDofGaussian"; }

    void setRegionMatrix(const KWMatrix44Tmpl<double>& m) { regionMatrix = m; }
    void setScreenToEye(const KWMatrix44Tmpl<double>& m) { screenToEye = m; }
    void setDofInfo(const VxDofInfo& info) { dofInfo = info; }
    void setHorizontal(bool on) { horizontal = on; }
    /// Depth is |z| in eye space when planar, else the distance from the eye.
    void setPlanar(bool on) { planar = on; }
    bool isHorizontal() const { return horizontal; }
    float getFarthestDepth() const { return farthestDepth; }
    /// 1.25 times the largest circle of confusion of the last domain asked.
    float getLargestRadius() const { return largestRadius; }

    /// The blur radius, in pixels, at a pixel centre when at most `usable`
    /// pixels may be reached: at least 1 (which copies the pixel).
    int radiusAt(double x, double y, int usable) const;

    int RenderTile(NBTile* tile) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;

private:
    NBRect grown(const NBRect& rect, float radius) const;

    KWMatrix44Tmpl<double> regionMatrix;
    KWMatrix44Tmpl<double> screenToEye;
    VxDofInfo dofInfo;
    float farthestDepth = 3.4028235e38f;
    float largestRadius = 0.0f;
    bool horizontal = true;
    bool planar = false;
};
