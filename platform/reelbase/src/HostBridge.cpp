#include <reelbase/HostBridge.h>

#include <reelbase/NullHostBridge.h>

#include <mutex>

namespace {

struct CurrentBridge {
    std::mutex mutex;
    std::shared_ptr<HostBridge> bridge = std::make_shared<NullHostBridge>();
};

CurrentBridge& currentBridge()
{
    // Never destroyed: engine code on other threads may still ask during exit.
    static CurrentBridge* instance = new CurrentBridge;
    return *instance;
}

} // namespace

HostBridge::~HostBridge() = default;

std::shared_ptr<HostBridge> HostBridge::current()
{
    CurrentBridge& c = currentBridge();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.bridge;
}

std::shared_ptr<HostBridge> HostBridge::setCurrent(std::shared_ptr<HostBridge> bridge)
{
    if (!bridge)
        bridge = std::make_shared<NullHostBridge>();
    CurrentBridge& c = currentBridge();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.bridge.swap(bridge);
    return bridge;
}

HostBridge::Scope::Scope(std::shared_ptr<HostBridge> bridge) : _previous(HostBridge::setCurrent(std::move(bridge))) {}

HostBridge::Scope::~Scope()
{
    HostBridge::setCurrent(std::move(_previous));
}

std::optional<RBMD5> HostBridge::compositeMD5(const RBMD5&, std::int64_t) const
{
    return std::nullopt;
}

int HostBridge::getPreferredWorkingSpaceForColorSpace(const KWColorSpaceHandle&) const
{
    return 0;
}

std::shared_ptr<RBPlexaEffect> HostBridge::plexaEffectFor(const void*) const
{
    return nullptr;
}

std::shared_ptr<RBMediaRefChannel> HostBridge::newMediaRefChannel(QVChannelBase*, const std::string&,
                                                                  std::uint32_t) const
{
    return nullptr;
}
