#pragma once

#include <nimbrel/core/NBNode.h>

#if defined(__SSE__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
#include <xmmintrin.h>
#define NB_GENERATED_SSE 1
#endif

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

/// The frame of nodes that bring their own program texts and a CPU tile
/// path computing the same per-pixel function (the generated nodes of the
/// renderer, shapes and view subsystems derive from it).
///
/// Parameter block: slots of four floats, 16-byte aligned, in three runs:
/// program slots 0 .. P-1 (what `Bind` uploads as program parameters 0 ..
/// P-1, in their program form), constant slots (the CPU path's constants,
/// written by the constructor), and raw slots holding the caller's values of
/// parameters whose program form differs (`KeepRaw`). `SetParameter` forms
/// the program form (`ProgramForm`), compares it lane by lane with the
/// stored one (0 unchanged, NaN always differs), else stores it (and the
/// raw values), calls `ClearBits` and answers 1; -1 for an index outside
/// 0 .. P-1. `GetParameter` answers the raw values where kept.
///
/// Inputs are texture units. An input is read at the output pixel's own
/// position (the default) or at positions the program computes
/// (`SampleAt`, naming the program slot after the parameters where its
/// placement goes); filtered inputs take the node's filter mode.
///
/// GL side: `GetProgram` follows the target rule (target 0x60B10 the Metal
/// text, a GLSL target with property 42 at 0 the GLSL text, otherwise an
/// ARB text, which this library does not write); `Bind` and `BindTexture`
/// follow the standard sequences on the handler. The GL renderer compiles
/// the GLSL text as a fragment stage with its own vertex stage.
///
/// CPU side: override `RenderTile`, or `Shade`, which the default
/// `RenderTile` calls for every pixel with its centre position. The
/// arithmetic helpers below repeat the programs' estimates.
class NB_EXPORT NBGeneratedNode : public NBNode {
public:
    /// `positionSet`: the coordinate set the program reads as the output
    /// position (-1 none).
    NBGeneratedNode(int numInputs, int numParameters, int numConstants, int numRaw, int positionSet = -1);
    ~NBGeneratedNode() override;

    int SetParameter(int index, float x, float y, float z, float w) override;
    int GetParameter(int index, float* out) override;
    int RenderTile(NBTile* tile) override;
    const char* GetProgram(NBRenderer* renderer) override;
    int Bind(NBHandler* handler) override;
    int BindTexture(NBHandler* handler, int unit) override;
    NBNode* GetOutput(NBRenderer* renderer) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    int GetParameterCount() override { return _numParameters; }
    const char* GetClassName() const override { return "NBGeneratedNode"; }

    // Program texts (null when the node has none of that kind).
    virtual const char* GetGLSLText() const { return nullptr; }
    virtual const char* GetMetalText() const { return nullptr; }
    virtual const char* GetARBText(int target) const;

    // The block.
    const NBVec4f* Block() const { return _block; }
    const NBVec4f& ProgramSlot(int i) const { return _block[i]; }
    const NBVec4f& ConstantSlot(int i) const { return _block[_numProgramSlots + i]; }
    const NBVec4f& RawSlot(int i) const { return _block[_numProgramSlots + _numConstants + i]; }
    int GetInputCount() const { return _numInputs; }

    // Arithmetic of the CPU path, as the programs compute it (defined here
    // so that tile paths inline it).
    /// The factor centring the error of the processor's estimates.
    static constexpr float kEstimateCorrection = 1.00024426f;
    /// The processor's reciprocal estimate times 1.00024426, clamped to the
    /// largest finite floats and refined by one Newton step q (2 - d q).
    static float Reciprocal(float d)
    {
        const float big = std::numeric_limits<float>::max();
        const float q = std::clamp(ReciprocalEstimate(d), -big, big);
        return q * (2.0f - d * q);
    }
    /// The scaled estimate alone (no Newton step). Without SSE the
    /// estimates are the exact values they approximate: the correction
    /// factor only centres the error of the processor's estimate.
    static float ReciprocalEstimate(float d)
    {
#ifdef NB_GENERATED_SSE
        return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(d))) * kEstimateCorrection;
#else
        return 1.0f / d;
#endif
    }
    /// The processor's reciprocal square root estimate times 1.00024426.
    static float ReciprocalSqrtEstimate(float d);
    /// Round to nearest, then 1 less where that exceeds the argument.
    static float Floor(float v)
    {
        const float n = std::nearbyint(v);
        return n > v ? n - 1.0f : n;
    }
    static float Fract(float v) { return v - Floor(v); }

protected:
    /// The program slots start at 0; constants are written here.
    NBVec4f& MutableConstant(int i) { return _block[_numProgramSlots + i]; }
    void InitProgramSlot(int i, float x, float y, float z, float w);
    /// Parameter `index` keeps the caller's values in raw slot `rawSlot`.
    void KeepRaw(int index, int rawSlot);
    /// Input `input` is read at computed positions; its placement (offset
    /// x, offset y, scale x, scale y) goes to program slot `slot` (after the
    /// parameters); `filtered`: sampled with the node's filter mode.
    void SampleAt(int input, int slot, bool filtered = true);
    /// Input `input`, read at its own coordinate set, is still sampled with
    /// the node's filter mode, or always linearly (`alwaysLinear`).
    void FilterInput(int input, bool alwaysLinear = false);
    /// Whether a renderer of program target `target` filters float
    /// textures itself (otherwise a program interpolates and the units'
    /// filters of its filtered inputs are left as they are).
    static bool FiltersFloatTextures(int target)
    {
        return (target >= 0x60320 && target <= 0x6040F) || target > 0x6043F;
    }
    /// The program form of a parameter (default: the values as set).
    virtual NBVec4f ProgramForm(int index, const NBVec4f& v) const;
    /// CPU path of one pixel: `p` is the pixel centre (x + 0.5, y + 0.5, 0,
    /// 1), `in[i]` input i's pixel at the same position.
    virtual NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const;
    /// Input i sampled at pixel position (u, v): nearest (filter 0) or
    /// bilinear, as the node's filter mode for the tile's renderer says;
    /// always bilinear for an input that `FilterInput` made always linear.
    NBVec4f SampleInput(const NBTile& tile, int input, float u, float v) const;

private:
    struct InputKind {
        int slot = -1;
        bool filtered = false;
        bool alwaysLinear = false;
    };
    int _numInputs;
    int _numParameters;
    int _numProgramSlots;
    int _numConstants;
    int _numRaw;
    int _positionSet;
    NBVec4f* _block = nullptr;
    std::vector<int> _rawOf;
    std::vector<InputKind> _inputs;
};
