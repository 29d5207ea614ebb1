/*
 * Declares the node that sums two light contributions handed over at construction, using the
 * inherited per-pixel program; its own overrides settle the working format and map areas between
 * the output and the two inputs, pixel for pixel.
 */
#pragma once

#include <Vantrix/VxNbProgramRGBAdditionNode.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>
#include <kernwell/KWWorkingColorVector.h>

#include <nimbrel/core/NBRef.h>

/// Sums two light contributions (inputs 0 and 1): colours add unclamped,
/// alpha is the larger.
class VX_EXPORT VxNbRGBAdditionNode : public VxNbProgramRGBAdditionNode {
public:
    VxNbRGBAdditionNode(const NBRef<NBNode>& first, const NBRef<NBNode>& second);
    ~VxNbRGBAdditionNode() override;

    NBFormat IntermediateFormat(NBFormat format) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
};
