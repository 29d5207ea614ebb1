#include <Vantrix/VxDrawerCollector.h>

#include <Vantrix/VxDrawer.h>

VxDrawerCollector::VxDrawerCollector() = default;

VxDrawerCollector::~VxDrawerCollector()
{
    for (int i = _drawers.count() - 1; i >= 0; --i)
        delete _drawers[i];
}

void VxDrawerCollector::add(VxDrawer* drawer)
{
    if (drawer)
        _drawers.append(drawer);
}
