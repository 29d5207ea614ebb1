/*
 * Feeds one node in as input 0 and answers a null rectangle or -1 for other indices, so those add
 * no area and ask for no depth.
 */
#include <Vantrix/VxNbDepthToColorNode.h>

VxNbDepthToColorNode::VxNbDepthToColorNode(const NBRef<NBNode>& input, bool) { SetInput(0, input.get()); }

VxNbDepthToColorNode::~VxNbDepthToColorNode() = default;

NBRect VxNbDepthToColorNode::GetDOD(NBRenderer*, int input, NBRect rect) { return input == 0 ? rect : NBRectNull(); }

NBRect VxNbDepthToColorNode::GetROI(NBRenderer*, int input, NBRect rect) { return input == 0 ? rect : NBRectNull(); }

int VxNbDepthToColorNode::_saveDepthForInput(int input) { return input == 0 ? 1 : -1; }
