#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector4.h>

class VxDofInfo;

/// The named setters of the seams whose width follows the depth-of-field
/// blur: images A and B (inputs 0 and 1), the ramp (input 2, the "kernel"),
/// the seam line (parameter 0), the ramp range (parameter 1), the focus
/// (parameter 6) and the screen-to-eye transform (four columns from
/// `GetEyeLocation`). Only ever a base class.
class VX_EXPORT VxNbGradientDOFMix : public NBGeneratedNode {
public:
    ~VxNbGradientDOFMix() override;

    virtual void SetInputA(NBNode* node) = 0;
    virtual void SetInputB(NBNode* node) = 0;
    virtual void SetInputKernel(NBNode* node) = 0;
    virtual int SetEq(float a, float b, float c, float d) = 0;
    virtual int SetTextureRange(float minimum, float maximum, float scale, float baseWidth) = 0;
    virtual int SetDof(float near, float far, float gain, float fourth) = 0;
    /// The index of the first screen-to-eye column.
    virtual int GetEyeLocation() = 0;
    virtual int SetEqV(const KWVector4<double>& eq);
    virtual int SetScreenToEye(const KWMatrix44Tmpl<double>& m);
    /// The focus from a camera's settings: (near edge, far edge, 1.5 times
    /// the aperture, far plane).
    virtual int SetInfo(const VxDofInfo& info);

protected:
    VxNbGradientDOFMix(int numInputs, int numParameters, int numConstants, int numRaw, int positionSet);
};
