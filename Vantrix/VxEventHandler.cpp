/*
 * Defines the event handler's destructor out of line, in one place.
 */
#include <Vantrix/VxEventHandler.h>

VxEventHandler::~VxEventHandler() = default;
