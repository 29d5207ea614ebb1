#pragma once

#include <Talvex/TalvexExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

#include <atomic>

/// Joins the two half-height field pictures of an interlaced frame: odd
/// output rows come from input 0, even rows from input 1, each read
/// nearest at M·p with M mapping an output position (x, y) to (x − 0.25,
/// 0.5·y − 0.125), so output pixel (x, y) shows field pixel (x, floor(y/2)).
///
/// No parameters. The block holds the texture-coordinate matrices of the
/// two inputs (4×4, four columns x, y, z, translation), then the identity,
/// the scale (1, 0.5) and the offset (0.25, 0.125) the matrices are made
/// from; the matrices stay the identity until the first `GetOutput` runs
/// `Setup`. Rectangles map through the matrices.
class QV_EXPORT NbcCombineFields : public NBGeneratedNode {
public:
    NbcCombineFields();
    ~NbcCombineFields() override;
    const char* GetClassName() const override { return "NbcCombineFields"; }
    const char* GetGLSLText() const override;

    int RenderTile(NBTile* tile) override;
    int Bind(NBHandler* handler) override;
    int BindTexture(NBHandler* handler, int unit) override;
    NBNode* GetOutput(NBRenderer* renderer) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;

    /// Computes both matrices from the identity, the scale and the offset.
    void Setup();
    /// 1 until the matrices are computed.
    int NeedsSetup() const { return _needsSetup.load(std::memory_order_acquire); }
    /// Input i's matrix as 16 floats, column after column.
    const float* Matrix(int input) const;

    /// Constant slots: two matrices of four slots, the identity, then the
    /// scale and the offset.
    static constexpr int kMatrixSlots = 4;
    static constexpr int kIdentitySlot = 2 * kMatrixSlots;
    static constexpr int kScaleSlot = kIdentitySlot + kMatrixSlots;
    static constexpr int kOffsetSlot = kScaleSlot + 1;
    static constexpr int kConstants = kOffsetSlot + 1;

private:
    std::atomic<int> _needsSetup{1};
};
