/*
 * Keeps the received drawers in order of arrival until its own end, and gives neutral answers
 * about the render that derived collectors can override.
 */
#include <Vantrix/VxDrawerCollector.h>

#include <Vantrix/VxDrawer.h>

#include <kernwell/KWColorSpaceHandle.h>

VxDrawerCollector::VxDrawerCollector() = default;

VxDrawerCollector::~VxDrawerCollector()
{
    for (int i = _drawers.count() - 1; i >= 0; --i)
        delete _drawers[i];
}

void VxDrawerCollector::add(VxDrawer* drawer)
{
    // Each drawer may be added once; a second entry would delete it twice.
    if (drawer)
        _drawers.append(drawer);
}

NBRenderer* VxDrawerCollector::getRenderer()
{
    return nullptr;
}

const KWColorSpaceHandle& VxDrawerCollector::getWorkingColorSpace()
{
    static const KWColorSpaceHandle none;
    return none;
}

float VxDrawerCollector::getBlendingGamma()
{
    return 1.0f;
}
