#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <kernwell/KWURL.h>

#include <cstdint>
#include <memory>

class FLClip;
class KWSerializerReadStream;
class QVChannelAspectRatioFootage;
class KWSerializerWriteStream;
class KWStreamElement;
class QVRenderState;
struct FLFrameRequest;
template <class T> class KWRect;

/// A media item of the project's media list.
///
/// The item names a media file and holds the clip the media library opened
/// for it. Without a clip the file counts as missing: the item then has one
/// layer and one audio track, no frames and the pixel aspect ratio 1.
///
/// The user's interpretation of the media's pixels is a channel of its own:
/// the pixel aspect ratio (kPixelAspectRatioID). Binding a clip that states
/// its pixel aspect ratio sets the channel to it, unless the item was missing
/// and had been bound before (the user's value then stays); a value of 0 or
/// less means "as the media says".
///
/// As an image node it renders its picture straight into the image graph
/// (getNimbrelGraph); its bounds are the picture centred on the origin.
class QV_EXPORT QVFootage : public QVSceneNode, public QVImageNode {
public:
    /// Channel identifiers.
    enum : std::uint32_t {
        kPixelAspectRatioID = 104,
    };

    QVFootage(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVFootage(QVFootage& source, std::uint32_t copyFlags);
    ~QVFootage() override;

    /// The number of layers of the footage's media (1 for a still image and
    /// while no media is bound).
    virtual std::int32_t getLayers() const;
    /// The number of audio tracks of the footage (1 for a still and while no
    /// media is bound).
    virtual std::int32_t getAudioTracks() const;

    // --- Media ----------------------------------------------------------------------------

    /// Opens the file through the media manager and binds its clip; answers
    /// the media library's status (0: opened). On failure the item keeps the
    /// location and has no clip.
    std::int32_t openMedia(const KWURL& url);
    /// Binds an opened clip (null unbinds); the item's location becomes the
    /// clip's. The switches are accepted for callers that pass them.
    void setClip(std::shared_ptr<FLClip> clip, bool notify = true, bool updateDuration = true, bool flag = false);
    const std::shared_ptr<FLClip>& getClip() const { return _clip; }
    /// Lets the bound clip close its decoders and drop its caches until
    /// frames are asked for again (FLClip::makeIdle); nothing without a clip.
    void makeClipIdle();
    const KWURL& getURL() const { return _url; }
    void setURL(const KWURL& url) { _url = url; }
    /// True while no clip is bound (the file was not found or not read).
    bool getIsFileMissing() const;
    /// Whether some object other than a footage layer depends on the item
    /// (false outside a scene).
    bool isInUse() const;
    /// The pixel aspect ratio of the picture: the channel's value at time
    /// zero; when that is 0 or less, the clip's own (1 when the clip does not
    /// say). 1 while the file is missing.
    double getPixelAspectRatio() const;
    /// The pixel-aspect-ratio channel (not keyframable, always saved).
    QVChannelAspectRatioFootage& getPixelAspectRatioChannel() const { return *_pixelAspectRatio; }
    /// The clip's frame count (1 for a still; 0 without clip).
    std::uint64_t getFrames() const;
    /// The file's name ("shot.png") and its full path.
    KWString getShortFilename() const;
    KWString getFilename() const;
    /// The size of the texture that shows the request: the size of the
    /// clip's picture. Leaves the rectangle as it is without picture.
    void getTextureResolution(KWRect<double>& rect, const QVRenderState& state, const FLFrameRequest& request) const;
    /// With true and a still, the two fixed-resolution parameters show;
    /// otherwise they are hidden.
    void showFixedResolutionParams(bool show);
    bool getFixedResolutionParamsShown() const { return _fixedResolutionShown; }

    // --- Project file (QVFootageFile.cpp) --------------------------------------------------

    /// Writes the media's absolute location ("pathURL"), its location
    /// relative to the project file's folder ("relativeURL", when written
    /// into a file and the two share more than the root) and the remembered
    /// size and duration, then the scene-node body.
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    /// Reads the locations: the absolute one first; while the media is still
    /// missing, the relative one (resolved against the project file's folder)
    /// is tried next. Each usable location is opened through the media
    /// library; when none opens the item stays missing and keeps the location.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    /// The location relative to the project file's folder as last read or
    /// written (empty when none).
    const KWString& getRelativeURL() const { return _relativeURL; }
    /// The location of media relative to the folder of the project file at
    /// projectPath: "../" for each folder to climb, then the rest of the
    /// media's path. Components compare without regard to case. Empty when
    /// the two share nothing or only the root.
    static KWString relativeLocation(const std::string& projectPath, const std::string& mediaPath);
    /// The remembered pixel size and duration (seconds) of the media, kept
    /// so that a project with missing media keeps its layout and timing.
    /// The picture size remembered for when the media is missing, as the
    /// file holds it; a side below 1 or beyond the media limits (or an area
    /// beyond them) reads as 256.
    std::int32_t getMissingWidth() const;
    std::int32_t getMissingHeight() const;
    /// The remembered duration in seconds; 0 when the file's value is not a
    /// finite, non-negative number.
    double getMissingDuration() const;

    // --- Image node -----------------------------------------------------------------------

    /// The picture centred on the origin (-w/2, -h/2, w, h); width and height
    /// -1 (origin kept) without picture.
    void getBounds(KWRect<double>* rect, const QVRenderState& state) override;
    double getPixelAspectRatioRN() override { return getPixelAspectRatio(); }
    /// The scene's working colour space (linear Rec. 709 outside a scene).
    KWColorSpaceHandle getWorkingColorSpace() const override;
    /// The scene's blending gamma (1 outside a scene).
    double getBlendingGamma() const override;
    QVObjectManipulator* getObjectManipulator() override { return this; }
    /// The frame at the state's time as a graph node over the picture's
    /// pixels (0, 0) to (w, h), premultiplied; colorSpace becomes the
    /// picture's colour space and pixelTransform the identity (the node
    /// applies none). Empty, with nothing changed, without a clip or when
    /// the frame cannot be read. The clip is noted with the thread's
    /// FLClipFinalizer.
    NBRef<NBNode> getNimbrelGraph(const QVRenderParams& params, NBRenderer* renderer, KWColorSpaceHandle& colorSpace,
                                  KWMatrix44Tmpl<double>& pixelTransform) override;

private:
    void bindChannels();
    /// The pixel aspect ratio the clip states; 0 when it does not say.
    double clipPixelAspectRatio() const;

    QVChannelAspectRatioFootage* _pixelAspectRatio = nullptr;
    KWURL _url;
    std::shared_ptr<FLClip> _clip;
    KWString _relativeURL;
    /// A remembered side held to what the media layer opens: below 1 or
    /// beyond its limits it reads as 256, and so do both sides when their
    /// area is beyond the limits.
    std::int32_t usableMissingSide(std::int32_t side) const;

    std::int32_t _missingWidth = 0;
    std::int32_t _missingHeight = 0;
    double _missingDuration = 0.0;
    /// No location of the file being read has given a usable path yet.
    bool _pathPending = true;
    bool _fixedResolutionShown = false;
    /// A clip has been bound at least once (its interpretation adopted).
    bool _initialised = false;
};
