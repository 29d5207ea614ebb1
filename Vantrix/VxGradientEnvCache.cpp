#include <Vantrix/VxGradientEnvCache.h>

KWMutex VxGradientEnvCache::_lock;
