#pragma once

#include <Vantrix/VxNbShadowProgramSoft.h>

#include <kernwell/KWWorkingColorVector.h>

#include <nimbrel/core/NBRef.h>

#include <mutex>

class VxNbLightInitPass;

/// A light's contribution (input 0) shadowed by its blurred shadow map
/// (input 1) in a shadow colour; with `shadowOnly` the coloured shadow
/// alone. Where the shadow map's domain is empty the node leaves the graph:
/// it hands over to input 0, or with `shadowOnly` to a transparent black
/// light start of its own.
class VX_EXPORT VxNbShadowSoft : public VxNbShadowProgramSoft {
public:
    VxNbShadowSoft(const NBRef<NBNode>& contribution, const NBRef<NBNode>& shadowMap,
                   const KWWorkingColorVector& shadowColor, bool shadowOnly);
    ~VxNbShadowSoft() override;
    const char* GetClassName() const override { return "VxNbShadowSoft"; }

    /// Formats below the half-float working format become it.
    NBFormat IntermediateFormat(NBFormat format) override;
    NBNode* GetOutput(NBRenderer* renderer) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    int RenderPage(NBPage* page) override;

    bool shadowOnly() const { return _shadowOnly; }

private:
    bool _shadowOnly;
    std::mutex _blackMutex;
    NBRef<VxNbLightInitPass> _black;
};
