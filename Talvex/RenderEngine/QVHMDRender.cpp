#include <Talvex/RenderEngine/QVHMDRender.h>

bool QVHMDRender::isRenderingToHMD() { return false; }
