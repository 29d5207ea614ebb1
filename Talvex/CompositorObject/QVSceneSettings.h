#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorGamut.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWSerializer.h>
#include <kernwell/KWString.h>

#include <cstdint>

struct KWScope;

/// Field rendering of a project: 0 off, 1 upper field first, 2 lower field
/// first (the render engine interprets it).
using QVFieldRenderingMode = std::int32_t;
/// 360 mode of a project; 0 is not a 360 project.
using QV360ProjectMode = std::int32_t;

/// The project properties of a scene: frame size, duration, frame rate with
/// its NTSC flag, pixel aspect ratio, gamuts, background, audio format,
/// field rendering, motion blur, timecode start, 360 mode and switches of
/// the interface and of the host editing application. The scene embeds one
/// and writes it as the "sceneSettings" child of its element.
///
/// The fields are plain data: the scene, the document and the inspector read
/// and write them directly. Every frame-to-time conversion of the engine
/// uses the frame duration of GetFrameDuration.
///
/// Defaults: a new settings object takes width, height and background from
/// the preferences, the audio format from the audio hardware settings and
/// the render bit depth from the rendering preferences; an effect host (the
/// application's `hosted` flag) takes 720 × 480, transparent black, 2
/// channels of 4 bytes at 44100 Hz and bit depth 2 instead.
class QV_EXPORT QVSceneSettings : public KWSerializer {
public:
    QVSceneSettings();
    QVSceneSettings(const QVSceneSettings& other);
    QVSceneSettings& operator=(const QVSceneSettings& other);
    ~QVSceneSettings() override;

    // --- Frame rate and time --------------------------------------------------

    /// Stores rate and ntsc; a rate a little below 24, 30 or 60 (less than
    /// 0.1 under it: 23.976, 29.97, 59.94) is stored as that whole rate with
    /// the NTSC flag set.
    void setFrameRate(double rate, bool ntsc);
    /// The duration of one frame at frameRate and ntsc.
    CMTime getFrameDuration() const;
    /// The duration of one frame at any rate: NTSC 24, 30 and 60 give
    /// 5005, 4004 and 2002 / 120000; otherwise, with r the rate rounded to a
    /// whole number, r = 0 gives 256/7680, an r that does not divide 600
    /// gives 256/(r·256), and any other ((600/r)·256)/153600. A rate that is
    /// not finite, is negative, or whose r·256 does not fit the 32-bit
    /// timescale gives 256/7680 too.
    static CMTime GetFrameDuration(double rate, bool ntsc);
    /// Whether a frame rate read from a file can stand: finite, not
    /// negative, and rounded to a whole rate no larger than the frame
    /// duration's timescale can hold (8388607). 0 stands for "no rate" (the
    /// document then takes its defaults). Readers keep what they had for any
    /// other value, as for a value that is no number.
    static bool IsUsableFrameRate(double rate);
    /// With ntsc the nominal rate × 1000/1001 to two decimals (29.97);
    /// otherwise frameRate.
    double getDisplayFrameRate() const;
    /// The time of a (possibly fractional) frame: the frame duration with its
    /// value multiplied by frame and truncated toward zero; the timescale is
    /// kept. Invalid for a frame that is not finite; a product beyond the
    /// 64-bit value saturates to the infinity of its sign.
    CMTime getTimeForFrame(double frame) const;

    // --- Display aspect ratio ------------------------------------------------------

    /// width × pixelAspectRatio ÷ height (width and height taken through
    /// single precision).
    double getTargetDisplayAspectRatio() const;
    /// The settings' part of a change of the display aspect ratio: the width
    /// that shows `ratio` at the current height and pixel aspect ratio
    /// (rounded to the nearest pixel). Nothing changes, and the answer is
    /// false, when ratio is within 1e-7 of the current one, when the width
    /// would stay, or when ratio, height or pixel aspect ratio cannot give a
    /// width (not finite or not positive, or a width outside 1 ..
    /// 2147483647). Otherwise the width before the first change is kept in
    /// originalWidth (originalWidthSaved is cleared again when the width
    /// comes back to it), the width is set and the answer is true; the scene
    /// then records the undo step and tells its nodes.
    bool setTargetDisplayAspectRatio(double ratio);

    // --- Other accessors ---------------------------------------------------------------

    /// 2 for an effect host; otherwise the rendering preferences' bit depth.
    int getBitDepth() const;
    void setHostAppProjectWidth(std::int32_t width) { hostAppProjectWidth = width; }
    void setHostAppProjectHeight(std::int32_t height) { hostAppProjectHeight = height; }
    /// The stored value, or the width (height) when it is −1.
    std::int32_t getHostAppProjectWidth() const;
    std::int32_t getHostAppProjectHeight() const;
    void setGlyphOSCMode(std::uint32_t mode) { glyphOSCMode = mode; }
    std::uint32_t getGlyphOSCMode() const { return glyphOSCMode; }
    void setFieldRenderingMode(QVFieldRenderingMode mode) { fieldRenderingMode = mode; }
    void set360ProjectMode(QV360ProjectMode mode) { project360Mode = mode; }
    QV360ProjectMode get360ProjectMode() const { return project360Mode; }
    bool is360Project() const { return project360Mode != 0; }
    /// Stores the colour converted into the interface colour space of the
    /// working gamut.
    void setBGColor(const KWColor& color);
    bool getAnimateFlag() const { return animateFlag; }
    /// Stores the flag and sets the channel library's record switch
    /// (QVCoreGlobals::setAnimateFlag) to it.
    void setAnimateFlag(bool on);

    // --- KWSerializer ----------------------------------------------------------------------

    /// Starts the "sceneSettings" element.
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    /// Writes the fields as child elements in their fixed order (see the
    /// source); audioSampleRate and the host application's size are not
    /// written, originalWidth only while originalWidthSaved holds it (a
    /// width other than the current one).
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    /// Does nothing.
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    /// Without any background-mode element, derives the mode from the
    /// background colour and makes the colour opaque.
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

    /// The scope table of the element (names and numbers are those of the
    /// project file).
    static const KWScope* getScope();

    /// The longest project, in frames.
    static constexpr std::uint32_t kMaximumSceneDuration = 432000;

    // --- Fields, in declaration order ----------------------------------------------------------

    std::int32_t width;
    std::int32_t height;
    std::uint32_t duration = 150;            ///< frames
    bool overrideHostDuration = false;
    std::uint32_t startTimecode = 0;
    double frameRate = 30.0;                 ///< with ntsc: the nominal rate
    bool ntsc = false;
    double pixelAspectRatio = 1.0;
    KWWorkingGamutValue workingGamut = 0;
    KWColorGamutValue viewGamut = -1;        ///< −1: follows the working gamut
    KWColor backgroundColor;
    std::int32_t backgroundMode = 0;
    bool backgroundModeSet = true;
    QVFieldRenderingMode fieldRenderingMode = 2;
    std::uint32_t motionBlurSamples = 8;
    double motionBlurDuration = 1.0;
    bool sharpScaling = false;
    std::int32_t reflectionRecursionLimit = 2;
    KWString presetPath;
    std::uint32_t audioChannels;
    std::uint32_t audioBytesPerSample;
    double audioSampleRate;
    std::uint32_t glyphOSCMode = 0;
    bool animateFlag = false;
    KWColorSpaceCache::ID parameterColorSpaceID = KWColorSpaceCache::kSRGB;
    bool originalWidthSaved = false;
    std::int32_t originalWidth;
    bool savePreviewMovie = false;
    std::int32_t hostAppProjectWidth;
    std::int32_t hostAppProjectHeight;
    bool introducesAlpha = true;
    QV360ProjectMode project360Mode = 0;
};
