#pragma once

// The shared body of the two multi-level depth blurs (distance and planar).

#include <Vantrix/VxDofInfo.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <nimbrel/core/NBRef.h>
#include <nimbrel/nodes/NBBlurGroup.h>

/// State and parameter setters of a multi-level depth blur over a resample
/// node: the info and matrix it was given, and the parameters they set.
template <class Base>
class VxDepthMultiBlurLevels : public Base {
public:
    /// Parameter `index` becomes (near, far, aperture, far plane).
    void SetDOFParams(int index, const VxDofInfo& info)
    {
        this->SetParameter(index, info.focalDistanceNear, info.focalDistanceFar, info.aperture, info.farPlane);
        _info = info;
    }
    /// Parameters first … first + 3 become the matrix's columns.
    void SetScreenToEyeTransform(int first, const KWMatrix44Tmpl<double>& m)
    {
        _screenToEye = m;
        for (int k = 0; k < 4; ++k)
            this->SetParameter(first + k, static_cast<float>(m[0][k]), static_cast<float>(m[1][k]),
                               static_cast<float>(m[2][k]), static_cast<float>(m[3][k]));
    }
    const VxDofInfo& dofInfo() const { return _info; }
    const KWMatrix44Tmpl<double>& screenToEye() const { return _screenToEye; }

    /// The blur over `input`: eight blurs of it (radii 0, 2, 4, … 128) and
    /// one node of class Node choosing among them per pixel.
    template <class Node>
    static NBRef<NBNode> buildMultiBlurGraph(const NBRef<NBNode>& input, const VxDofInfo& info,
                                             const KWMatrix44Tmpl<double>& screenToEye)
    {
        if (!input)
            return input;
        NBRef<Node> n = NBMakeRef<Node>();
        n->SetDOFParams(0, info);
        n->SetParameter(1, 0.0f, 2.0f, 4.0f, 8.0f);
        n->SetParameter(2, 16.0f, 32.0f, 64.0f, 128.0f);
        n->SetScreenToEyeTransform(3, screenToEye);
        for (int level = 0; level < NBBlurGroup::kLevels; ++level) {
            NBRef<NBBlurGroup> blur = NBMakeRef<NBBlurGroup>();
            blur->SetParameter(0, static_cast<float>(level), 0.0f, 0.0f, 0.0f);
            blur->SetInput(0, input);
            n->SetInput(level, blur);
        }
        return n;
    }

private:
    VxDofInfo _info;
    KWMatrix44Tmpl<double> _screenToEye;
};
