#pragma once

#include <reelbase/HostBridge.h>
#include <reelbase/ReelbaseExport.h>

/// The bridge of a process that runs on its own: not hosted, not the editing
/// application, no consumer interface, never terminating on a host's behalf,
/// no host name or caches folder, no host media services. External content is allowed by default
/// (the stand-alone application loads plug-ins and library content from the
/// user's folders); a process that must not can install a NullHostBridge made
/// with false.
class RB_EXPORT NullHostBridge final : public HostBridge {
public:
    explicit NullHostBridge(bool supportExternalContent = true);

    bool isHosted() const override { return false; }
    bool isEditingApp() const override { return false; }
    bool isConsumerUI() const override { return false; }
    bool supportExternalContent() const override { return _supportExternalContent; }
    bool isTerminating() const override { return false; }
    std::string hostApplicationName() const override;
    std::string hostCachesFolder() const override;
    /// Nothing.
    std::optional<RBMD5> compositeMD5(const RBMD5& md5, std::int64_t offset) const override;
    /// 0.
    int getPreferredWorkingSpaceForColorSpace(const KWColorSpaceHandle& space) const override;

private:
    bool _supportExternalContent;
};
