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

std::optional<RBMD5> NullHostBridge::compositeMD5(const RBMD5&, std::int64_t) const
{
    return std::nullopt;
}

int NullHostBridge::getPreferredWorkingSpaceForColorSpace(const KWColorSpaceHandle&) const
{
    return 0;
}
