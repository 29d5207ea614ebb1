#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXTextGenerator.h>

#include <kernwell/KWTimecode.h>

#include <cmtime/CMTime.h>

#include <cstdint>
#include <memory>

class QVChannelBool;
class RBPlexaEffect;
class QVChannelEnum;
class QVChannelFolder;
class QVChannelText;
class QVChannelTimecode;
class WGTimecodeFormatter;

/// The text generator that shows a timecode: that of the frame being shown
/// (the project's, plus a start timecode and an offset), or a frame count
/// the user types, in a timecode base the user chooses, behind a label.
///
/// Timecode bases are tags of the Timecode Base choice: 0 the project (in
/// the host editing application: the sequence), 1 10 fps, 2 15 fps, 3
/// 23.976, 4 24, 5 25, 6 29.97, 7 29.97 drop-frame, 8 30, 9 50, 10 59.94, 11
/// 59.94 drop-frame, 12 60, 13 the source media (host only), 15 90, 16 100,
/// 17 120 (14 is in neither list). The application lists 0–12 and 15–17;
/// the host lists 0, 13, 1–12 and 15–17.
///
/// On this platform nothing hosts the application: the host timing fields of
/// the render parameters stay invalid, so the timecode always counts the
/// project's frames, and the base of no timecode (17) does not arise for a
/// generator in a scene.
class TX_EXPORT TXTimecodeGenerator : public TXTextGenerator {
public:
    static const KWUUID kFactoryID;

    enum ChannelID : std::uint32_t {
        kValueID = 500,
        kTimecodeBaseID = 501,
        kCurrentTimecodeID = 503,
        kOffsetID = 504,
        kLabelID = 505,
        kFormatID = 506,
        kFolderID = 507,
        kUseProjectTimeID = 508,
    };

    TXTimecodeGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    TXTimecodeGenerator(const TXTimecodeGenerator& source, std::uint32_t copyFlags);
    ~TXTimecodeGenerator() override;
    TXTimecodeGenerator& operator=(const TXTimecodeGenerator&) = delete;

    QVSceneNode* getPreviewSceneNode() override;
    bool showBackgroundRect() const override { return true; }

    /// The text for a render: the label, then the timecode (Algorithms of
    /// the generator); nothing for the base of no timecode.
    void generateString(KWString& out, const QVRenderParams& params) override;
    /// The timecode text of a time: with Current Timecode on, the frame of
    /// `time` at frame duration `frameDuration` plus the project's start
    /// timecode and Offset, each counted as one frame of `target`; off, the
    /// Value's frame count. Shown in `mode`, behind the label.
    void generateString(KWString& out, const CMTime& time, const CMTime& frameDuration, const CMTime& target,
                        const KWTimecodeMode& mode);

    /// Regenerates and lays out only while the render time (floored to the
    /// frame) lies inside the node's time extent; otherwise the layer keeps
    /// its last string and the text layer's preparation does not run.
    void prepareForRender(const QVRenderParams& params) override;
    /// Loads default render parameters from the state and runs the
    /// parameters form.
    void prepareForRender(const QVRenderState& state) override;

    /// The text layer's reading, then a file's source base (13) brings the
    /// host's list of bases.
    bool parseEnd(KWSerializerReadStream& stream) override;

    /// The application's list of bases (`forApplication`) or the host's.
    void setTimecodeBaseForPlexaOrRLT(bool forApplication, bool announce);
    /// The timecode mode of the chosen base (codes of KWTimecodeMode); for
    /// the project, that of the scene's frame rate and NTSC flag.
    int getTimecodeBase() const;
    /// The same as a mode record, its count of frames taken from the target
    /// frame duration for "any other rate" (16).
    KWTimecodeMode getTimecodeModeRecord() const;
    /// The frame duration of the chosen base; the scene's for the project;
    /// invalid without a scene.
    CMTime getTargetFrameDuration() const;
    /// The mode of a rate: 23.976 and drop-frame 24 give 1, fractional 30
    /// gives 5 (6 with drop-frame), exactly 30 with drop-frame 6, fractional
    /// 60 gives 10 (11), exactly 60 with drop-frame 11, then the whole rates
    /// 24, 25, 30, 50, 60, 90, 100, 120 their own codes and any other 16.
    static int getTimecodeMode(double rate, bool dropFrame);
    /// The rate and drop-frame flag of the timeline the generator counts:
    /// in a host, its effect's sequence (false, 0 and false when the
    /// generator is not part of a host effect with a sequence); outside one,
    /// the project's own rate and NTSC flag (false only without a scene).
    bool getFrameRateAndDropFrameForSequence(double* rate, bool* dropFrame) const;
    /// The host's model object of the generator's channels: the host effect
    /// that shows the scene; null outside a host.
    std::shared_ptr<RBPlexaEffect> associatedModelObject() const;

    /// The tag of a base's fixed mode, or 0 when the base follows the
    /// project (tags 0, 1, 2, 13 and above 17).
    static int fixedModeOfTag(int tag);
    /// The fixed frame duration of a tag; invalid for the project (0).
    static CMTime fixedFrameDurationOfTag(int tag);

    QVChannelFolder* getFolder() const { return _folder; }
    QVChannelBool* getCurrentTimecodeChannel() const { return _currentTimecode; }
    QVChannelTimecode* getValueChannel() const { return _value; }
    QVChannelTimecode* getOffsetChannel() const { return _offset; }
    QVChannelEnum* getFormatChannel() const { return _format; }
    QVChannelEnum* getTimecodeBaseChannel() const { return _base; }
    QVChannelText* getLabelChannel() const { return _label; }
    QVChannelBool* getUseProjectTimeChannel() const { return _useProjectTime; }
    const WGTimecodeFormatter& getFormatter() const { return *_formatter; }

private:
    void makeChannels();
    /// Whether the application runs inside the host editing application.
    static bool isHosted();

    QVChannelFolder* _folder = nullptr;
    QVChannelBool* _currentTimecode = nullptr;
    QVChannelTimecode* _value = nullptr;
    QVChannelTimecode* _offset = nullptr;
    QVChannelEnum* _format = nullptr;
    QVChannelEnum* _base = nullptr;
    QVChannelText* _label = nullptr;
    QVChannelBool* _useProjectTime = nullptr;
    std::unique_ptr<WGTimecodeFormatter> _formatter;
};
