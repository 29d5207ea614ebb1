/*
 * Computes an event's ray through its view, throwing before the view is used when view() answers
 * null.
 */
#include <Vantrix/VxEvent.h>
#include <Vantrix/VxView.h>

#include <kernwell/KWException.h>

VxEvent::~VxEvent() = default;

void VxEvent::ray(KWRay3<double>& r) const
{
    VxView* v = view();
    if (v == nullptr)
        throw KWNullPointerException("VxEvent::ray: no view");
    v->deviceRay(deviceLocation(), r);
}
