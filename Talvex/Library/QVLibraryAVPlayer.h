#pragma once

#include <Talvex/TalvexExport.h>

#include <memory>
#include <string>

class FLClip;

/// What the library's preview plays a media file with: the file opened once
/// through the media readers, for the preview's own media player to show
/// and sound. An entry answers one only for a file that holds a picture or
/// a sound track; the preview takes the clip as it is, so it never opens
/// the file a second time.
class QV_EXPORT QVLibraryAVPlayer {
public:
    /// A player for the file at `path`, or null when the media readers
    /// cannot open it or it holds neither a picture nor a sound track.
    static std::shared_ptr<QVLibraryAVPlayer> playerForFile(const std::string& path);

    QVLibraryAVPlayer(std::string path, std::shared_ptr<FLClip> item);
    const std::string& path() const { return _path; }
    /// The opened clip the preview plays.
    const std::shared_ptr<FLClip>& item() const { return _item; }
    bool hasVideo() const;
    bool hasSound() const;

private:
    std::string _path;
    std::shared_ptr<FLClip> _item;
};
