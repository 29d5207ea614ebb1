#include <Talvex/RenderEngine/QVRenderState.h>
