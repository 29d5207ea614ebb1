#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/Nodes/NbcRetimeOpticalFlow.h>

/// The flow-compensated in-between of two frames (inputs 0 and 1) along a
/// vector image (input 2) whose vectors reach at most the given whole
/// displacements: each frame is needed only that far around the output.
class QV_EXPORT RetimeOpticalFlow : public NbcRetimeOpticalFlow {
public:
    RetimeOpticalFlow(float maxDisplacementX, float maxDisplacementY);
    ~RetimeOpticalFlow() override;
    const char* GetClassName() const override { return "RetimeOpticalFlow"; }

    float getMaxDisplacementX() const { return _maxX; }
    float getMaxDisplacementY() const { return _maxY; }

    /// Frames: the output grown by the displacements (one pixel more when
    /// they are filtered); vectors: the output; nothing of other inputs.
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    /// The rectangle for the three inputs, nothing otherwise.
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;

private:
    float _maxX;
    float _maxY;
};
