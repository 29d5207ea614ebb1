/*
 * Requests input 0 one pixel wider on every side, so (0, 0, 4, 4) becomes (-1, -1, 5, 5).
 */
#include <Vantrix/NbSolidRendererBumpMap.h>

NbSolidRendererBumpMap::NbSolidRendererBumpMap() = default;

NbSolidRendererBumpMap::~NbSolidRendererBumpMap() = default;

NBRect NbSolidRendererBumpMap::GetROI(NBRenderer*, int input, NBRect rect)
{
    return input == 0 ? NBRectMake4i(rect.x0 - 1, rect.y0 - 1, rect.x1 + 1, rect.y1 + 1) : NBRectNull();
}
