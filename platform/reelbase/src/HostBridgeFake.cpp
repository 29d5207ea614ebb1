#include <reelbase/HostBridgeFake.h>

#include <reelbase/RBMediaRefChannel.h>

#include <algorithm>
#include <string>

HostBridgeFake::HostBridgeFake() = default;

template <class T>
T HostBridgeFake::answer(const char* method, const T& value) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    _calls.emplace_back(method);
    return value;
}

bool HostBridgeFake::isHosted() const
{
    return answer("isHosted", _hosted);
}

bool HostBridgeFake::isEditingApp() const
{
    return answer("isEditingApp", _editingApp);
}

bool HostBridgeFake::isConsumerUI() const
{
    return answer("isConsumerUI", _consumerUI);
}

bool HostBridgeFake::supportExternalContent() const
{
    return answer("supportExternalContent", _supportExternalContent);
}

bool HostBridgeFake::isTerminating() const
{
    return answer("isTerminating", _terminating);
}

std::string HostBridgeFake::hostApplicationName() const
{
    return answer("hostApplicationName", _hostApplicationName);
}

std::string HostBridgeFake::hostCachesFolder() const
{
    return answer("hostCachesFolder", _hostCachesFolder);
}

void HostBridgeFake::setHosted(bool value)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _hosted = value;
}

void HostBridgeFake::setEditingApp(bool value)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _editingApp = value;
}

void HostBridgeFake::setConsumerUI(bool value)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _consumerUI = value;
}

void HostBridgeFake::setSupportExternalContent(bool value)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _supportExternalContent = value;
}

void HostBridgeFake::setTerminating(bool value)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _terminating = value;
}

void HostBridgeFake::setHostApplicationName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _hostApplicationName = name;
}

void HostBridgeFake::setHostCachesFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _hostCachesFolder = folder;
}

std::optional<RBMD5> HostBridgeFake::compositeMD5(const RBMD5& md5, std::int64_t offset) const
{
    std::function<RBMD5(const RBMD5&, std::int64_t)> combine;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _calls.emplace_back("compositeMD5");
        combine = _compositeMD5;
    }
    if (!combine)
        return std::nullopt;
    return combine(md5, offset);
}

int HostBridgeFake::getPreferredWorkingSpaceForColorSpace(const KWColorSpaceHandle&) const
{
    return answer("getPreferredWorkingSpaceForColorSpace", _preferredWorkingSpace);
}

void HostBridgeFake::setCompositeMD5(std::function<RBMD5(const RBMD5& md5, std::int64_t offset)> combine)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _compositeMD5 = std::move(combine);
}

void HostBridgeFake::setPreferredWorkingSpace(int space)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _preferredWorkingSpace = space;
}

std::vector<std::string> HostBridgeFake::calls() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _calls;
}

std::size_t HostBridgeFake::callCount(const std::string& method) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return static_cast<std::size_t>(std::count(_calls.begin(), _calls.end(), method));
}

void HostBridgeFake::clearCalls()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _calls.clear();
}

std::shared_ptr<RBPlexaEffect> HostBridgeFake::plexaEffectFor(const void*) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    _calls.emplace_back("plexaEffectFor");
    return _plexaEffect;
}

void HostBridgeFake::setPlexaEffect(std::shared_ptr<RBPlexaEffect> effect)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _plexaEffect = std::move(effect);
}

std::shared_ptr<RBMediaRefChannel> HostBridgeFake::newMediaRefChannel(QVChannelBase* parentFolder,
                                                                      const std::string& name,
                                                                      std::uint32_t channelID) const
{
    MediaRefChannelMaker maker;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _calls.push_back("newMediaRefChannel " + std::to_string(channelID));
        maker = _mediaRefChannelMaker;
    }
    // The maker runs without the lock: it may ask the bridge again.
    return maker ? maker(parentFolder, name, channelID) : nullptr;
}

void HostBridgeFake::setMediaRefChannelMaker(MediaRefChannelMaker maker)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _mediaRefChannelMaker = std::move(maker);
}

void RBPlexaEffectFake::record(std::string call)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _calls.push_back(std::move(call));
}

void RBPlexaEffectFake::readLock() { record("readLock"); }
void RBPlexaEffectFake::readUnlock() { record("readUnlock"); }
void RBPlexaEffectFake::writeLock() { record("writeLock"); }
void RBPlexaEffectFake::writeUnlock() { record("writeUnlock"); }

std::uintptr_t RBPlexaEffectFake::beginTimingOperation(const CMTime&, std::uint32_t channelID)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _calls.push_back("beginTimingOperation " + std::to_string(channelID));
    return _nextToken++;
}

void RBPlexaEffectFake::endTimingOperation(std::uintptr_t) { record("endTimingOperation"); }

void RBPlexaEffectFake::ChangeController::beginChannelChanges(const std::string& actionName,
                                                             const RBAnchoredObject* object)
{
    _effect._changedObject = object;
    _effect.record("beginChannelChanges " + actionName);
}

void RBPlexaEffectFake::ChangeController::willSetChannel(std::uint32_t channelID, bool flagsOnly)
{
    _effect.record("willSetChannel " + std::to_string(channelID) + (flagsOnly ? " flags" : ""));
}

void RBPlexaEffectFake::ChangeController::didSetChannel(std::uint32_t channelID, bool flagsOnly)
{
    _effect.record("didSetChannel " + std::to_string(channelID) + (flagsOnly ? " flags" : ""));
}

void RBPlexaEffectFake::ChangeController::endChannelChanges(const std::string&, const RBAnchoredObject* object)
{
    _effect._changedObject = object;
    _effect.record("endChannelChanges");
}

void RBPlexaEffectFake::ChangeController::beginChannelChange(std::uint32_t channelID, const std::string& actionName)
{
    _effect.record("beginChannelChange " + std::to_string(channelID) + " " + actionName);
}

bool RBPlexaEffectFake::ChangeController::endChannelChange(std::uint32_t channelID, std::string& error)
{
    _effect.record("endChannelChange " + std::to_string(channelID));
    if (channelID != _effect._failingChannel)
        return true;
    error = "channel " + std::to_string(channelID) + " is locked";
    return false;
}

void RBPlexaEffectFake::beginUndoGroupWithObjects(const std::vector<std::uint32_t>& objectIDs,
                                                  const std::string& description)
{
    std::string ids;
    for (const std::uint32_t id : objectIDs)
        ids += (ids.empty() ? "" : ",") + std::to_string(id);
    record("beginUndoGroupWithObjects " + ids + " " + description);
}

void RBPlexaEffectFake::willSetObject() { record("willSetObject"); }
void RBPlexaEffectFake::didSetObject() { record("didSetObject"); }
void RBPlexaEffectFake::endUndoGroup() { record("endUndoGroup"); }
void RBPlexaEffectFake::resyncCountOf3DObjects() { record("resyncCountOf3DObjects"); }

std::vector<std::string> RBPlexaEffectFake::calls() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _calls;
}

void RBPlexaEffectFake::clearCalls()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _calls.clear();
}

void RBPlexaEffectFake::disableMisbehavingPlugin(const std::string& displayName)
{
    record("disableMisbehavingPlugin " + displayName);
}

void RBPlexaEffectFake::postNotification(const std::string& name, std::uint32_t channelID)
{
    record(name + " " + std::to_string(channelID));
}
