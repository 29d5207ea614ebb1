#pragma once

#include <reelbase/ReelbaseExport.h>

#include <string>

/// The share history kept in a folder (the share history folder under the
/// user's cache folder): the last exported video's path or address, in the
/// property-list file "ShareStatus.plist" of the folder.
class RB_EXPORT RBShareStatus {
public:
    static constexpr const char* kFileName = "ShareStatus.plist";

    explicit RBShareStatus(std::string folder);

    const std::string& folder() const { return _folder; }

    /// The last video recorded; empty when there is none or the file cannot
    /// be read.
    std::string fetchLastVideoPath() const;
    /// Records path as the last video (the folder is made when missing; the
    /// file is replaced whole). False when it cannot be written.
    bool recordVideoPath(const std::string& path) const;

    /// True for a video on this machine: an absolute path or a "file://"
    /// address; false for any other address (a video site's page) and for an
    /// empty path.
    static bool isVideoPathLocal(const std::string& path);

private:
    std::string _folder;
};
