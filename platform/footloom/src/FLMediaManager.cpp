#include <footloom/FLMediaManager.h>

#include <footloom/FLClip.h>
#include <footloom/FLResult.h>
#include <footloom/FLStillClip.h>

FLMediaManager& FLMediaManager::getInstance()
{
    static FLMediaManager instance;
    return instance;
}

FLMediaManager::FLMediaManager() = default;

FLMediaManager::~FLMediaManager() = default;

std::int32_t FLMediaManager::open(const KWURL& url, std::shared_ptr<FLClip>& clip, void*, bool, std::string* reason)
{
    clip.reset();
    FLMediaLimits limits;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const auto it = _registered.find(url.getPath().toUTF8());
        if (it != _registered.end()) {
            clip = it->second;
            if (reason)
                reason->clear();
            return kFLNoErr;
        }
        limits = _limits;
    }
    if (url.isEmpty()) {
        if (reason)
            *reason = "no media file named";
        return kFLErrFileNotFound;
    }
    std::shared_ptr<FLStillClip> still;
    const std::int32_t code = FLStillClip::open(url, limits, still, reason);
    if (code == kFLNoErr)
        clip = std::move(still);
    return code;
}

FLMediaLimits FLMediaManager::getLimits() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _limits;
}

void FLMediaManager::setLimits(const FLMediaLimits& limits)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _limits = limits;
}

void FLMediaManager::registerClip(const KWURL& url, std::shared_ptr<FLClip> clip)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _registered[url.getPath().toUTF8()] = std::move(clip);
}

void FLMediaManager::unregisterClip(const KWURL& url)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _registered.erase(url.getPath().toUTF8());
}
