/*
 * Hands out the drawer's stored image node, null included, without building one.
 */
#include <Vantrix/VxPolygonDrawer.h>

#include <nimbrel/core/NBNode.h>

VxPolygonDrawer::VxPolygonDrawer() = default;
VxPolygonDrawer::~VxPolygonDrawer() = default;

NBRef<NBNode> VxPolygonDrawer::getNimbrelNode()
{
    return node;
}
