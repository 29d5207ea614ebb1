/*
 * Stores defocus settings and builds the real defocus graph only when GetOutput is called, so
 * settings changed before then still take effect.
 */
#include <Vantrix/VxNbDOF.h>

#include <Vantrix/VxDepthDefocus.h>

VxNbDOF::VxNbDOF() : NBNode(1, 0) {}
VxNbDOF::~VxNbDOF() = default;

NBRef<NBNode> VxNbDOF::buildGraph(const NBRef<NBNode>& input, const VxDofInfo& info,
                                  const KWMatrix44Tmpl<double>& screenToEye)
{
    NBRef<VxNbDOF> n = NBMakeRef<VxNbDOF>();
    n->SetInput(0, input);
    n->SetDOFParams(info, screenToEye);
    return n;
}

void VxNbDOF::SetDOFParams(const VxDofInfo& info, const KWMatrix44Tmpl<double>& screenToEye)
{
    _info = info;
    _screenToEye = screenToEye;
}

NBNode* VxNbDOF::GetOutput(NBRenderer*)
{
    NBRef<NBNode> in(GetInput(0));
    // The member keeps the graph alive behind the returned raw pointer; the next call drops this
    // reference.
    _output = VxDepthDefocus::buildGraph(in, _info, _screenToEye);
    return _output.get();
}
