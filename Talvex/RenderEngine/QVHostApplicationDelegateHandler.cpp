#include <Talvex/RenderEngine/QVHostApplicationDelegateHandler.h>

QVHostApplicationDelegateHandler::~QVHostApplicationDelegateHandler() = default;
