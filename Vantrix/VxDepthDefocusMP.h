#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxDofInfo.h>
#include <Vantrix/VxNbDepthDefocusMP.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <nimbrel/core/NBRef.h>

#include <vector>

/// A defocus through a polygonal aperture, split into passes of at most 23
/// taps each (one generated node a pass, each adding its share to the pass
/// before). The aperture is an outline of `filterSides` sides rasterised in
/// eighths of a pixel; every covered pixel of the kernel becomes a tap
/// weighted by its coverage.
class VX_EXPORT VxDepthDefocusMP : public VxNbDepthDefocusMP {
public:
    /// One tap of the kernel: its offset in pixels and its coverage.
    struct Tap {
        float x;
        float y;
        float weight;
    };
    /// The kernel of an aperture: its radius in pixels and its taps
    /// (weights as counted, not yet normalised).
    struct Kernel {
        float radius = 1.0f;
        std::vector<Tap> taps;
    };

    VxDepthDefocusMP();
    ~VxDepthDefocusMP() override;
    const char* GetClassName() const override { return "VxDepthDefocusMP"; }

    /// The kernel radius of an aperture: 1 below 1, at most 32.
    static float kernelRadius(float aperture);
    /// The number of sides the outline is drawn with: the default 100 for a
    /// count not above 0 (or not a number), at most 1,000.
    static float outlineSides(float sides);
    /// The taps of a polygonal aperture.
    static Kernel makeKernel(float aperture, float sides);

    /// The chain over colour input `input` (no depth image).
    static NBRef<NBNode> buildGraph(const NBRef<NBNode>& input, const VxDofInfo& info,
                                    const KWMatrix44Tmpl<double>& screenToEye);
    /// The chain over `input`, reading depth from `depth` when given. Without
    /// taps, or with an aperture or focus that is not finite, the input
    /// itself.
    static NBRef<NBNode> buildDefocusGraph(const NBRef<NBNode>& input, const NBRef<NBNode>& depth,
                                           const VxDofInfo& info, const KWMatrix44Tmpl<double>& screenToEye);

    void SetDOFParams(const VxDofInfo& info, float radius);
    void SetScreenToEyeTransform(const KWMatrix44Tmpl<double>& m);
    void SetOffsets(const float* xs, const float* ys);
    void SetFirstPass(bool first) { _firstPass = first; }
    bool firstPass() const { return _firstPass; }
    float kernelRadiusValue() const { return _radius; }

    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    /// A pass adds its share to the passes before it, so it is drawn in a
    /// float format: into the page itself when the page is of format 26, 27
    /// or 28, else into a temporary page of format 27 copied back.
    int RenderPage(NBPage* page) override;

private:
    VxDofInfo _info;
    float _radius = 0.0f;
    float _xs[7] = {0, 0, 0, 0, 0, 0, 0};
    float _ys[7] = {0, 0, 0, 0, 0, 0, 0};
    KWMatrix44Tmpl<double> _screenToEye;
    bool _firstPass = false;
};
