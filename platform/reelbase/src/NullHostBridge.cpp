#include <reelbase/NullHostBridge.h>

NullHostBridge::NullHostBridge(bool supportExternalContent) : _supportExternalContent(supportExternalContent) {}

std::string NullHostBridge::hostApplicationName() const
{
    return {};
}

std::string NullHostBridge::hostCachesFolder() const
{
    return {};
}
