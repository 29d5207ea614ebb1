#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxDofInfo.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBRef.h>

/// A defocus decided when the graph is rendered: in its place the renderer
/// draws a lens defocus (`VxDepthDefocus`) of input 0 with the stored
/// settings, built anew each time and kept until the next.
class VX_EXPORT VxNbDOF : public NBNode {
public:
    VxNbDOF();
    ~VxNbDOF() override;
    const char* GetClassName() const override { return "VxNbDOF"; }

    static NBRef<NBNode> buildGraph(const NBRef<NBNode>& input, const VxDofInfo& info,
                                    const KWMatrix44Tmpl<double>& screenToEye);

    virtual void SetDOFParams(const VxDofInfo& info, const KWMatrix44Tmpl<double>& screenToEye);
    NBNode* GetOutput(NBRenderer* renderer) override;

    const VxDofInfo& dofInfo() const { return _info; }

private:
    VxDofInfo _info;
    KWMatrix44Tmpl<double> _screenToEye;
    NBRef<NBNode> _output;
};
