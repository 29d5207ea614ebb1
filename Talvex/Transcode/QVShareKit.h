#pragma once

// The values a share hands around: export settings, timecodes, sources,
// targets, jobs and batches. They stand in for the encoding application's
// kit, which does not exist here: the settings are files of our own in the
// framework's resources, the rest are plain values.

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <runtime/PropertyList.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rt {
class Json;
}

/// A colour space an export setting offers: 3 Rec. 709, 6 Rec. 2020,
/// 7 sRGB, -100 the project's own colour space.
using QVShareColorSpec = std::int32_t;

/// One colour space an export setting can write.
struct QV_EXPORT QVShareColorSpace {
    QVShareColorSpec colorSpec = 3;
    bool isWideColorGamut = false;
};

/// An export setting: what a share writes, how, and in which colour spaces.
///
/// The settings files ("ExportSettings/NAME.json" in the framework's
/// resources) are JSON objects: "name", "kind" ("movie", "imageSequence",
/// "audio"), "codec" (four characters; empty for sound only), "container",
/// "extension" (without dot), "colorSpaces" (an array of {"spec": N,
/// "wide": bool}; absent: the codec rule decides), "audio" (whether it
/// carries sound).
struct QV_EXPORT QVShareSetting {
    enum class Kind { movie, imageSequence, audio };

    std::string name;
    Kind kind = Kind::movie;
    /// The video codec type, four characters ("ap4h", "avc1", "png ").
    std::string videoCodecType;
    std::string container;
    std::string extension;
    /// Present when the setting has video encoder settings of its own.
    std::optional<std::vector<QVShareColorSpace>> supportedColorSpaces;
    bool supportsAudio = false;
    bool usesAllSourceProperties = false;
    /// No setting here runs a post-processing action; kept for the flags.
    bool performsPostProcessing = false;
    /// The encoder settings a setting is made of (empty: the setting alone),
    /// and which of them are enabled (indexes; empty: all).
    std::vector<QVShareSetting> stompSettings;
    std::vector<std::size_t> enabledStompSettingIndexes;

    static const char* kindName(Kind kind);

    /// The setting a settings file describes; none (error filled) for a
    /// file that cannot be read or is not a setting.
    static std::optional<QVShareSetting> settingWithContentsOfFile(const std::string& path, std::string* error);
    static std::optional<QVShareSetting> fromJson(const rt::Json& json, std::string* error);
};

/// The settings the framework offers, read once from its resources.
class QV_EXPORT QVShareSettings {
public:
    /// Every setting of the "ExportSettings" resource folder, by name.
    static const std::vector<QVShareSetting>& all();
    /// The setting called name, or null.
    static const QVShareSetting* named(const std::string& name);
};

/// A timecode of a share source: a time at a frame rate, with the drop-frame
/// choice and the project's sound rate.
struct QV_EXPORT QVShareTimecode {
    CMTime time = kCMTimeZero;
    CMTime frameDuration = CMTimeMake(1, 30);
    bool dropFrame = false;
    /// The kit's timecode mode, when made from seconds (0: none given).
    int timecodeMode = 0;
    std::uint32_t audioFrameRate = 0;

    static QVShareTimecode withTime(const CMTime& time, const CMTime& frameDuration, bool dropFrame,
                                    std::uint32_t audioFrameRate = 0);
    /// From seconds at the rate of a timecode mode (see QVShareManager's
    /// getTimecodeMode): 1 23.976, 2 24, 3 25, 5 and 6 29.97, 7 30, 8 50, 10
    /// and 11 59.94, 12 60; any other mode the rate given.
    static QVShareTimecode withSeconds(double seconds, double rate, int timecodeMode, std::uint32_t audioFrameRate);

    double seconds() const;
    /// The frame the time falls in, counted from 0, rounded to nearest.
    std::int64_t signedVideoFrames() const;
    /// "HH:MM:SS:FF", or "HH:MM:SS;FF" counted drop-frame at the NTSC rates
    /// 29.97 and 59.94 when dropFrame is set.
    std::string text() const;
};

/// The project a share exports, described for the kit.
struct QV_EXPORT QVShareSource {
    std::string url;
    std::string fingerPrint;
    std::optional<QVShareTimecode> currentFrame;
    std::optional<QVShareTimecode> inPoint;
    std::optional<QVShareTimecode> outPoint;
    std::optional<QVShareTimecode> posterFrame;
    /// The project's length in frames (what the kit reads from the project).
    std::int64_t durationFrames = 0;
    /// A media-server source's attributes (empty for a file source).
    rt::PropertyList::Dictionary mediaServerAttributes;

    static QVShareSource sourceWithURL(const std::string& url);
    /// A media-server source: the attributes describe the project.
    static QVShareSource sourceWithMediaServerAttributes(const std::string& url,
                                                         rt::PropertyList::Dictionary attributes);

    void setFingerPrint(std::string value) { fingerPrint = std::move(value); }
    void setCurrentFrame(const QVShareTimecode& value) { currentFrame = value; }
    void setInPoint(const QVShareTimecode& value) { inPoint = value; }
    void setOutPoint(const QVShareTimecode& value) { outPoint = value; }
    void setPosterFrame(const QVShareTimecode& value) { posterFrame = value; }
};

/// Where one setting's output goes, with the render settings it carries.
struct QV_EXPORT QVShareTarget {
    QVShareSetting setting;
    std::string explicitDestinationURL;
    rt::PropertyList::Dictionary userInfo;
    std::string userInfoDescription;

    void setExplicitDestinationURL(std::string url) { explicitDestinationURL = std::move(url); }
    void setUserInfo(rt::PropertyList::Dictionary info, std::string description = {})
    {
        userInfo = std::move(info);
        userInfoDescription = std::move(description);
    }

    /// The file written: the destination with the setting's extension added
    /// when it has not got it; for an image sequence the name of its frames
    /// is made from it (QVShareTarget::frameFile).
    std::string outputURL() const;
    /// Frame n of an image sequence: the destination without the setting's
    /// extension, a dot, n in at least four digits, the extension.
    std::string frameFile(std::int64_t frame) const;
};

struct QV_EXPORT QVShareJob {
    QVShareSource source;
    std::vector<QVShareTarget> targets;
};

/// What a transcoding operation exports: jobs of a source and their targets.
struct QV_EXPORT QVShareBatch {
    std::string name;
    std::vector<QVShareJob> jobs;
    bool writeStatusToPlistFile = false;
    /// The share history folder the status goes to.
    std::string projectHistoryID;

    void setWriteStatusToPlistFile(bool on) { writeStatusToPlistFile = on; }
    void setProjectHistoryID(std::string folder) { projectHistoryID = std::move(folder); }
};

/// The encoding application, as a share sees it: whether it is installed,
/// the alert that asks for it, and handing a batch over to it. None is
/// installed unless a hand-off is given (the application, or a test).
class QV_EXPORT QVShareWorkspace {
public:
    /// Gives the batch to the encoding application; false when it refused.
    using Handoff = std::function<bool(const QVShareBatch& batch)>;

    static constexpr const char* kEncodraStorePage = "https://apps.orvane.com/encodra";

    static QVShareWorkspace& sharedWorkspace();

    bool isEncodraInstalled() const;
    /// Runs the alert saying that the share needs the encoding application;
    /// 1 when the user asked for its page in the application store.
    int EncodraRequiredAlert() const;
    /// Hands the batch over; false when the application is not installed or
    /// refused it.
    bool openInEncodra(const QVShareBatch& batch) const;
    /// Opens the encoding application's page in the application store.
    bool openApplicationStorePage() const;
    /// Installs (or, empty, removes) the encoding application's hand-off.
    void setHandoff(Handoff handoff);

private:
    QVShareWorkspace() = default;
    Handoff handoff() const;

    Handoff _handoff;
};

/// The media server that lets other processes read the open project as a
/// source. Registration happens once per process.
class QV_EXPORT ZavrinMediaServer {
public:
    static void setIsStandaloneRenderer(bool standalone);
    static bool isStandaloneRenderer();
    static void registerMediaServerRenderer();
    static bool isRendererRegistered();
};
