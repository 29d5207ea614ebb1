/*
 * Out-of-line destructor definitions for the two abstract platform interfaces, both defaulted.
 */
#include <Vantrix/VxPlatformEvent.h>
#include <Vantrix/VxPlatformView.h>

VxPlatformView::~VxPlatformView() = default;

VxPlatformEvent::~VxPlatformEvent() = default;
