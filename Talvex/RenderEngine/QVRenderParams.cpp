#include <Talvex/RenderEngine/QVRenderParams.h>
