#pragma once

#include <Talvex/TalvexExport.h>

#include <nimbrel/nodes/NBXForm.h>

/// Places a vector image over the frames it retimes. Vectors are values,
/// not colours: the node never folds into neighbouring transforms and keeps
/// its result in a float format.
class QV_EXPORT OpticalFlowXForm : public NBXForm {
public:
    OpticalFlowXForm();
    ~OpticalFlowXForm() override;
    const char* GetClassName() const override { return "OpticalFlowXForm"; }
    bool SupportsEarlyConcatenation() const override { return false; }
    /// Float formats as they are; anything else becomes half-float RGBA.
    NBFormat IntermediateFormat(NBFormat format) override;
};
