#pragma once

#include <reelbase/ReelbaseExport.h>

#include <reelbase/RBMD5.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class KWColorSpaceHandle;
class QVChannelBase;
class RBMediaRefChannel;
class RBPlexaEffect;

/// The questions the engine asks of the host editing application it may run
/// inside. No such host exists on this platform: the process-wide bridge is a
/// NullHostBridge ("not hosted") unless something installs another one (a
/// test installs a HostBridgeFake to exercise the hosted branches).
///
/// Implementations must be safe to call from any thread.
class RB_EXPORT HostBridge {
public:
    virtual ~HostBridge();

    /// True when the engine renders inside the host application.
    virtual bool isHosted() const = 0;
    /// True when the running application is the editing application itself.
    virtual bool isEditingApp() const = 0;
    /// True when the host shows its simplified consumer interface.
    virtual bool isConsumerUI() const = 0;
    /// Whether plug-ins and library content from the machine-wide and user
    /// folders may be loaded.
    virtual bool supportExternalContent() const = 0;
    /// True once the host application has begun to quit.
    virtual bool isTerminating() const = 0;
    /// The host application's name; empty when not hosted.
    virtual std::string hostApplicationName() const = 0;
    /// The folder where the host keeps its caches; empty when not hosted
    /// (the engine then uses its own cache folder).
    virtual std::string hostCachesFolder() const = 0;

    // ---- host media (class-level services of the host's media objects) ----
    // The host objects themselves (media-reference channels, streams, clips,
    // images, effects) reach the engine only from a host; these answer what
    // belongs to no single object. The base answers nothing, as off-host.

    /// The digest of one frame: a stretch's digest combined with the frame's
    /// position in it. Nothing when not hosted.
    virtual std::optional<RBMD5> compositeMD5(const RBMD5& md5, std::int64_t offset) const;
    /// The host's working space for media requests in a colour space; 0 when
    /// not hosted.
    virtual int getPreferredWorkingSpaceForColorSpace(const KWColorSpaceHandle& space) const;
    /// The application's side of the engine effect whose parameters live in
    /// `effectFolder` (the effect's channel folder); null when not hosted.
    virtual std::shared_ptr<RBPlexaEffect> plexaEffectFor(const void* effectFolder) const;
    /// A new media reference of the host (`initWithParent:name:channelID:`)
    /// whose channel the host makes in `parentFolder` (an engine channel
    /// folder) with that name and channel ID. The reference owns its
    /// channel: whoever drops the reference takes the channel out of its
    /// folder first. Null when not hosted.
    virtual std::shared_ptr<RBMediaRefChannel> newMediaRefChannel(QVChannelBase* parentFolder,
                                                                  const std::string& name,
                                                                  std::uint32_t channelID) const;

    /// The bridge in force. Callers keep the returned pointer for the length
    /// of their questions, so a bridge replaced meanwhile stays alive.
    static std::shared_ptr<HostBridge> current();
    /// Installs a bridge and returns the previous one; null reinstalls the
    /// default NullHostBridge.
    static std::shared_ptr<HostBridge> setCurrent(std::shared_ptr<HostBridge> bridge);

    /// Installs a bridge for its own lifetime and then puts the previous one
    /// back (for tests).
    class RB_EXPORT Scope {
    public:
        explicit Scope(std::shared_ptr<HostBridge> bridge);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::shared_ptr<HostBridge> _previous;
    };
};
