#pragma once

#include <Vantrix/VxImageSource.h>

#include <kernwell/KWWorkingColorVector.h>

/// The ground-plane grid of the 3D view: minor and major lines of the
/// source's image plane with coloured axis lines through the origin.
class VX_EXPORT VxGrid : public VxImageSource {
public:
    VxGrid();
    ~VxGrid() override;
    bool filteredEdges() override;
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// A grid node; null when the pixel transform is singular.
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::filteredEdges;
    using VxImageSource::getNimbrel;

    /// Major spacing first, then minor spacing.
    void setGeom(int major, int minor);
    /// 0 XY, 1 XZ, 2 YZ: chooses the axis colours.
    void setPlane(int value) { plane = value; }
    void setGroundPlane(bool on) { groundPlane = on; }

    KWWorkingColorVector minorColor{0.4f, 0.4f, 0.4f, 0.5f};
    KWWorkingColorVector majorColor{0.6f, 0.6f, 0.6f, 0.5f};
    int32_t majorSpacing = 500;
    int32_t minorSpacing = 100;
    bool groundPlane = false;
    int32_t plane = 1;
};
