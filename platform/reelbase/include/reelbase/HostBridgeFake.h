#pragma once

#include <reelbase/HostBridge.h>
#include <reelbase/RBPlexaEffect.h>
#include <reelbase/ReelbaseExport.h>

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

/// A host bridge for tests: answers what the test sets and records every
/// question asked, by method name ("isHosted", "isEditingApp", ...), in
/// order. A new fake answers like a NullHostBridge. Safe from any thread.
///
///     auto host = std::make_shared<HostBridgeFake>();
///     host->setHosted(true);
///     HostBridge::Scope scope(host);
///     ... code under test ...
///     EXPECT_EQ(host->callCount("isHosted"), 1u);
class RB_EXPORT HostBridgeFake : public HostBridge {
public:
    HostBridgeFake();

    bool isHosted() const override;
    bool isEditingApp() const override;
    bool isConsumerUI() const override;
    bool supportExternalContent() const override;
    bool isTerminating() const override;
    std::string hostApplicationName() const override;
    std::string hostCachesFolder() const override;
    /// Recorded as "compositeMD5"; answers what setCompositeMD5 stored, or
    /// nothing.
    std::optional<RBMD5> compositeMD5(const RBMD5& md5, std::int64_t offset) const override;
    /// Recorded as "getPreferredWorkingSpaceForColorSpace".
    int getPreferredWorkingSpaceForColorSpace(const KWColorSpaceHandle& space) const override;
    /// Recorded as "plexaEffectFor"; answers what setPlexaEffect stored, for
    /// any folder.
    std::shared_ptr<RBPlexaEffect> plexaEffectFor(const void* effectFolder) const override;
    void setPlexaEffect(std::shared_ptr<RBPlexaEffect> effect);
    /// Recorded as "newMediaRefChannel ID"; answers what the maker set with
    /// setMediaRefChannelMaker makes, or null.
    std::shared_ptr<RBMediaRefChannel> newMediaRefChannel(QVChannelBase* parentFolder, const std::string& name,
                                                          std::uint32_t channelID) const override;
    using MediaRefChannelMaker =
        std::function<std::shared_ptr<RBMediaRefChannel>(QVChannelBase*, const std::string&, std::uint32_t)>;
    void setMediaRefChannelMaker(MediaRefChannelMaker maker);

    void setHosted(bool value);
    void setEditingApp(bool value);
    void setConsumerUI(bool value);
    void setSupportExternalContent(bool value);
    void setTerminating(bool value);
    void setHostApplicationName(const std::string& name);
    void setHostCachesFolder(const std::string& folder);
    /// compositeMD5 answers combine(md5, offset); null: nothing.
    void setCompositeMD5(std::function<RBMD5(const RBMD5& md5, std::int64_t offset)> combine);
    void setPreferredWorkingSpace(int space);

    /// The questions asked so far, oldest first.
    std::vector<std::string> calls() const;
    std::size_t callCount(const std::string& method) const;
    void clearCalls();

private:
    template <class T>
    T answer(const char* method, const T& value) const;

    mutable std::mutex _mutex;
    mutable std::vector<std::string> _calls;
    std::shared_ptr<RBPlexaEffect> _plexaEffect;
    MediaRefChannelMaker _mediaRefChannelMaker;
    bool _hosted = false;
    bool _editingApp = false;
    bool _consumerUI = false;
    bool _supportExternalContent = true;
    bool _terminating = false;
    std::string _hostApplicationName;
    std::string _hostCachesFolder;
    std::function<RBMD5(const RBMD5&, std::int64_t)> _compositeMD5;
    int _preferredWorkingSpace = 0;
};

/// A hosted effect that records its calls ("readLock", "writeUnlock",
/// "beginTimingOperation 7", "endTimingOperation"), oldest first. Its
/// timing tokens are 1, 2, ...
class RB_EXPORT RBPlexaEffectFake : public RBPlexaEffect {
public:
    void readLock() override;
    void readUnlock() override;
    void writeLock() override;
    void writeUnlock() override;
    /// The time itself.
    CMTime componentTimeFromPlexaTime(const CMTime& time) const override { return time; }
    std::uintptr_t beginTimingOperation(const CMTime& time, std::uint32_t channelID) override;
    void endTimingOperation(std::uintptr_t token) override;
    /// The effect's change controller, recording in the effect's calls:
    /// "beginChannelChanges NAME", "willSetChannel 7" (" flags" for a
    /// flags-only change), "didSetChannel 7", "endChannelChanges",
    /// "beginChannelChange 7 NAME", "endChannelChange 7".
    RBChangeController* changeController() const override { return &_changeController; }
    /// Its endChannelChange fails for this channel.
    void failEndChannelChange(std::uint32_t channelID) { _failingChannel = channelID; }
    /// The timeline object the controller was last told of.
    const RBAnchoredObject* changedObject() const { return _changedObject; }
    /// "beginUndoGroupWithObjects 7,0 NAME", "willSetObject",
    /// "didSetObject", "endUndoGroup", "resyncCountOf3DObjects".
    void beginUndoGroupWithObjects(const std::vector<std::uint32_t>& objectIDs, const std::string& description) override;
    void willSetObject() override;
    void didSetObject() override;
    void endUndoGroup() override;
    void resyncCountOf3DObjects() override;
    /// "disableMisbehavingPlugin NAME".
    void disableMisbehavingPlugin(const std::string& displayName) override;
    /// "NAME 7".
    void postNotification(const std::string& name, std::uint32_t channelID) override;

    std::vector<std::string> calls() const;
    void clearCalls();

private:
    class ChangeController : public RBChangeController {
    public:
        explicit ChangeController(RBPlexaEffectFake& effect) : _effect(effect) {}
        void beginChannelChanges(const std::string& actionName, const RBAnchoredObject* object) override;
        void willSetChannel(std::uint32_t channelID, bool flagsOnly) override;
        void didSetChannel(std::uint32_t channelID, bool flagsOnly) override;
        void endChannelChanges(const std::string& actionName, const RBAnchoredObject* object) override;
        void beginChannelChange(std::uint32_t channelID, const std::string& actionName) override;
        bool endChannelChange(std::uint32_t channelID, std::string& error) override;

    private:
        RBPlexaEffectFake& _effect;
    };

    void record(std::string call);
    mutable std::mutex _mutex;
    std::vector<std::string> _calls;
    std::uintptr_t _nextToken = 1;
    std::uint32_t _failingChannel = 0;
    const RBAnchoredObject* _changedObject = nullptr;
    mutable ChangeController _changeController{*this};
};
