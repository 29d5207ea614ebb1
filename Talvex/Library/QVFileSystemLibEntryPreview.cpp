// What a file-system entry offers the preview pane.
#include <Talvex/Library/QVFileSystemLibEntry.h>

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/Library/QVLibThumbnail.h>
#include <Talvex/Library/QVLibraryAVPlayer.h>

#include <footloom/FLClip.h>
#include <footloom/FLFrameRequest.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLResult.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>
#include <runtime/FileSystem.h>

#include <algorithm>
#include <cctype>

namespace {

// Takes a bare entry name, not a path: the last dot of the whole string counts, so "Clip.MOV"
// gives "mov" and "a.b/c" would give "b/c". A name with no dot, or with its only dot at the end,
// gives an empty string.
std::string fileSystemPreviewExtension(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // bytes above 127 would be where plain char is signed.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

} // namespace

// The order of the tests decides the answer: a nonzero type from the base class wins, then a
// library object file, and only then is the entry judged by its file.
std::int32_t QVFileSystemLibEntry::getPreviewType()
{
    const std::int32_t base = QVLibraryEntry::getPreviewType();
    if (base != 0)
        return base;
    if (isXML())
        return 4;
    if (!isLeaf())
        return 0;
    const std::string extension = fileSystemPreviewExtension(_name);
    if (extension == "txt" || extension == "rtf")
        return 0;
    const auto path = getAbsolutePath(true);
    // A sequence is not asked whether it is a still, so it gets 2 even when its files are single
    // images.
    if (path && !isSequence()) {
        const auto reader = FLMediaManager::getInstance().findReader(KWURL(KWString(*path)));
        if (reader && reader->isStill())
            return 1;
    }
    // Also the answer when the path does not resolve or no reader takes the file; getPreviewMovie
    // then looks for something to show.
    return 2;
}

std::uint32_t QVFileSystemLibEntry::getPreviewOptions()
{
    if (isXML())
        return 2;
    // Depends on what has been read so far: getPreviewImage sets _frames to 1, so for a still the
    // answer can go from 2 to 0 once its picture has been loaded.
    return !isSequence() && _frames != 1 ? 2 : 0;
}

// Besides returning the picture, this stores the size, codec, depth, frame count and rate in the
// entry.
QVLibraryIconRef QVFileSystemLibEntry::getPreviewImage()
{
    const auto path = getAbsolutePath(true);
    if (!path || !isReadable())
        return nullptr;
    std::shared_ptr<KWBitmap> bitmap;
    if (getUTTypeForURL(*path) == "com.ilm.openexr-image") {
        // OpenEXR through the media library, which names its codec and depth.
        std::shared_ptr<FLClip> clip;
        // Each early return of this branch comes before the entry's fields are written, so a clip
        // that fails to open or to give a frame leaves them as they were.
        if (FLMediaManager::getInstance().open(KWURL(KWString(*path)), clip) != kFLNoErr || !clip ||
            !clip->hasVideo())
            return nullptr;
        FLFrameRequest request;
        request.frameDuration = CMTimeMake(1, 30);
        if (clip->getFrameAsBitmap(kCMTimeZero, request, bitmap) != kFLNoErr || !bitmap)
            return nullptr;
        _width = clip->getWidth();
        _height = clip->getHeight();
        _codecName = clip->getCodecName();
        // The name is looked up by the depth of four components together: a component depth of 16
        // is passed as 64.
        _depthName = QVFootage::QTDepthToName(clip->getComponentDepth() * 4).toUTF8();
        // The box is worked out from the bitmap, while _width and _height keep the clip's own
        // size. If scaling gives nothing, the unscaled bitmap is used.
        const auto w = static_cast<std::uint32_t>(bitmap->getWidth());
        const auto h = static_cast<std::uint32_t>(bitmap->getHeight());
        const auto [bw, bh] = QVLibThumbnail::boxSize(w, h);
        if (auto boxed = QVLibThumbnail::scaled(*bitmap, bw, bh))
            bitmap = std::move(boxed);
    } else {
        std::uint32_t width = 0, height = 0;
        // The size goes through locals, so a failed read leaves _width and _height alone; the
        // codec and depth names are handed over directly.
        QVLibraryIconRef still = readGIImage(*path, width, height, _codecName, _depthName);
        if (!still)
            return nullptr;
        _width = width;
        _height = height;
        bitmap = still->bitmap;
    }
    // A still's facts: one frame, no rate.
    _frames = 1;
    _frameRate = 0;
    applyProjectPreset();
    return QVLibraryIcon::atFullSize(bitmap);
}

QVLibraryAVPlayer::QVLibraryAVPlayer(std::string path, std::shared_ptr<FLClip> item)
    : _path(std::move(path)), _item(std::move(item))
{
}

// A player without a clip answers false here and in hasSound, so both can be called on a null
// item.
bool QVLibraryAVPlayer::hasVideo() const { return _item && _item->hasVideo(); }

bool QVLibraryAVPlayer::hasSound() const { return _item && _item->getAudioTrackCount() > 0; }

std::shared_ptr<QVLibraryAVPlayer> QVLibraryAVPlayer::playerForFile(const std::string& path)
{
    std::shared_ptr<FLClip> clip;
    if (path.empty() || FLMediaManager::getInstance().open(KWURL(KWString(path)), clip, nullptr, true) != kFLNoErr ||
        !clip)
        return nullptr;
    // The clip is moved into the player, so the checks that follow must ask the player and not the
    // local pointer.
    auto player = std::make_shared<QVLibraryAVPlayer>(path, std::move(clip));
    // Nothing to play: not a player.
    if (!player->hasVideo() && !player->hasSound())
        return nullptr;
    return player;
}

// The metadata is read before the player is made, so the entry's facts may be refreshed even when
// null comes back.
std::shared_ptr<QVLibraryAVPlayer> QVFileSystemLibEntry::previewAVPlayer()
{
    if (isXML() || !isReadable())
        return nullptr;
    const auto path = getAbsolutePath(true);
    if (!path)
        return nullptr;
    // The pane's lines show the facts of what it plays.
    extractClipMetadata(*path);
    return QVLibraryAVPlayer::playerForFile(*path);
}

// Tries the sources from cheapest to last resort: the file itself, a movie inside the package,
// then files made by the placeholder or reference helpers.
std::optional<std::string> QVFileSystemLibEntry::getPreviewMovie()
{
    if (isXML())
        return QVLibraryEntry::getPreviewMovie();
    if (!isReadable())
        return std::nullopt;
    const auto path = getAbsolutePath(true);
    if (!path)
        return std::nullopt;
    FLMediaManager& media = FLMediaManager::getInstance();
    if (media.findReader(KWURL(KWString(*path)))) {
        // The pane's lines show the facts of what it plays.
        extractClipMetadata(*path);
        return path;
    }
    // A package may hold its rendered movie.
    if (isBundle()) {
        // The entry's metadata is not read from this inner movie, unlike in the case above.
        const std::string inside = rt::FileSystem::join(*path, "render.mov");
        if (rt::FileSystem::exists(inside) && media.findReader(KWURL(KWString(inside))))
            return inside;
    }
    // Still none: a sequence shows its first file that opens, any other file
    // what of it opens as a movie.
    const std::vector<std::string> files = isSequence() ? createPlaceholderMovie(*path) : createReferenceMovie(*path);
    // Only the first file is handed out; an empty list means there is no movie.
    if (!files.empty())
        return files.front();
    return std::nullopt;
}
