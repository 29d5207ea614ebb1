/*
 * Holds a scene's settings and moves them to and from the project file. The constructor fills them
 * from fixed values under an effect host and from the user's preferences otherwise. Writing goes
 * through writeHeader and then writeBody. Reading runs parseBegin, parseElement per element, then
 * parseEnd, which derives what the file left out. Both directions share one scope table, and frame
 * rate and NTSC flag together give the frame duration behind all time conversion here. Background
 * colours set or read are converted to the UI colour space of the working gamut, so the gamut has
 * to be known before the colour.
 */
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Audio/QVAudioHardwareSettings.h>
#include <Talvex/UI/state/detail/QVStateIO.h>

#include <paramlink/QVCoreGlobals.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWException.h>
#include <kernwell/KWScope.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

using QVStateIO::writeElement;
using QVStateIO::writeFlag;

namespace {

// Element and attribute numbers of the project file: frozen.
enum : std::uint32_t {
    kSSWidth = 2,
    kSSHeight = 3,
    kSSDuration = 4,
    kSSFrameRate = 5,
    kSSNTSC = 6,
    kSSPixelAspectRatio = 9,
    kSSBackgroundColor = 10,
    kSSAudioChannels = 11,
    kSSAudioBitsPerSample = 12,
    kSSAudioSampleRate = 13,
    kSSFieldRenderingMode = 15,
    kSSMotionBlurSamples = 17,
    kSSMotionBlurDuration = 18,
    kSSRenderMethod = 19,
    kSSStartTimecode = 20,
    kSSPresetPath = 25,
    kSSUse3D = 27,
    kSSLightingQuality = 28,
    kSSRenderBackground = 29,
    kSSAntialiasing = 30,
    kSSGlyphOSCMode = 34,
    kSSReflectionRecursionLimit = 35,
    kSSBlendBackground = 36,
    kSSBackgroundMode = 38,
    kSSAnimateFlag = 39,
    kSSParameterGamma = 40,
    kSSParameterColorSpaceID = 41,
    kSSShouldOverrideRltDuration = 42,
    kSSSavePreviewMovie = 43,
    kSSIntroducesAlpha = 44,
    kSSSharpScaling = 45,
    kSSGamut = 46,
    kSSWorkingGamut = 47,
    kSSViewGamut = 48,
    kSSProject360Mode = 49,
    kSSOriginalWidth = 50,
    kSSSceneSettings = 74,

    // Attribute numbers of the backgroundColor element. They overlap with element numbers (2 is
    // both width and green) without a clash, because the table below pairs each attribute with its
    // element's tag.
    kSSRed = 1,
    kSSGreen = 2,
    kSSBlue = 3,
    kSSAlpha = 4,
};

// Maps names to numbers: element tag second, attribute number third, with 0 there for an element
// itself. The null row ends the table. parseElement recognises its own elements by this array's
// address, so there must be just one instance of it.
const KWScope kQVSceneSettingsScope[] = {
    {"sceneSettings", kSSSceneSettings, 0},
    {"width", kSSWidth, 0},
    {"height", kSSHeight, 0},
    {"duration", kSSDuration, 0},
    {"frameRate", kSSFrameRate, 0},
    {"NTSC", kSSNTSC, 0},
    {"pixelAspectRatio", kSSPixelAspectRatio, 0},
    {"backgroundColor", kSSBackgroundColor, 0},
    {"red", kSSBackgroundColor, kSSRed},
    {"green", kSSBackgroundColor, kSSGreen},
    {"blue", kSSBackgroundColor, kSSBlue},
    {"alpha", kSSBackgroundColor, kSSAlpha},
    {"audioChannels", kSSAudioChannels, 0},
    {"audioBitsPerSample", kSSAudioBitsPerSample, 0},
    {"audioSampleRate", kSSAudioSampleRate, 0},
    {"fieldRenderingMode", kSSFieldRenderingMode, 0},
    {"motionBlurSamples", kSSMotionBlurSamples, 0},
    {"motionBlurDuration", kSSMotionBlurDuration, 0},
    {"renderMethod", kSSRenderMethod, 0},
    {"startTimecode", kSSStartTimecode, 0},
    {"presetPath", kSSPresetPath, 0},
    {"use3D", kSSUse3D, 0},
    {"lightingQuality", kSSLightingQuality, 0},
    {"renderBackground", kSSRenderBackground, 0},
    {"antialiasing", kSSAntialiasing, 0},
    {"glyphOSCMode", kSSGlyphOSCMode, 0},
    {"reflectionRecursionLimit", kSSReflectionRecursionLimit, 0},
    {"blendBackground", kSSBlendBackground, 0},
    {"backgroundMode", kSSBackgroundMode, 0},
    {"animateFlag", kSSAnimateFlag, 0},
    {"parameterGamma", kSSParameterGamma, 0},
    {"parameterColorSpaceID", kSSParameterColorSpaceID, 0},
    {"shouldOverrideRltDuration", kSSShouldOverrideRltDuration, 0},
    // The same flag under the spelling some writers used: read, never
    // written (a tag is written under its first name).
    {"shouldOverrideRNDuration", kSSShouldOverrideRltDuration, 0},
    {"savePreviewMovie", kSSSavePreviewMovie, 0},
    {"introducesAlpha", kSSIntroducesAlpha, 0},
    {"sharpScaling", kSSSharpScaling, 0},
    {"gamut", kSSGamut, 0},
    {"workingGamut", kSSWorkingGamut, 0},
    {"viewGamut", kSSViewGamut, 0},
    {"project360Mode", kSSProject360Mode, 0},
    {"originalWidth", kSSOriginalWidth, 0},
    {nullptr, 0, 0},
};

// With no application object this is false, and the callers then take the preference path.
bool isEffectHost() { return theApp != nullptr && theApp->hosted; }

// The colour expressed in `space` (alpha kept). A colour without a space is
// taken to be given in it already.
KWColor inSpace(const KWColor& color, const KWColorSpaceHandle& space)
{
    // Without a target space there is nothing to convert to, so the colour is returned as it came.
    if (!space)
        return color;
    // Only the space is attached here and the components stay untouched: a red of 0.5 with no
    // space becomes 0.5 in the target space. Skipping the conversion avoids rounding drift when
    // both spaces are the same.
    if (!color.getColorSpace() || KWColorSpaceHandle::isSameColorSpace(color.getColorSpace(), space))
        return KWColor(color.getRed(), color.getGreen(), color.getBlue(), color.getAlpha(), space);
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;
    // From here the two spaces differ, so the components are asked for in the target space and the
    // result is tagged with it.
    color.getRGBA(space, r, g, b, a);
    return KWColor(r, g, b, a, space);
}

// r = the rate rounded to a whole number, as a double (no integer
// conversion of a value that may not fit one).
double wholeRate(double rate) { return std::floor(rate + 0.5 + 1e-7); }

// The largest whole rate whose frame duration, 256 / (r × 256), has a 32-bit
// timescale.
constexpr double kMaxWholeRate = std::numeric_limits<std::int32_t>::max() / 256;

// Only exceptions of the base library's family leave a writer; anything
// else is a bug that ends the process.
template <class F>
void guardedWrite(F&& write)
{
    // Serves both write methods, so they share one rule for what may escape to their caller.
    try {
        write();
    } catch (const KWException&) {
        // A bare throw passes on the same exception object, so a derived type survives for the
        // caller's handlers.
        throw;
    } catch (...) {
        std::terminate();
    }
}

} // namespace

// Hands out the same array that the writers push and parseElement compares against.
const KWScope* QVSceneSettings::getScope() { return kQVSceneSettingsScope; }

// Every field not assigned here keeps the value from its declaration. That includes workingGamut,
// which both branches read to choose the space of the background colour.
QVSceneSettings::QVSceneSettings()
{
    const bool host = isEffectHost();
    if (host) {
        width = 720;
        height = 480;
        // Black with zero alpha: under a host the background starts fully transparent.
        backgroundColor = KWColor(0, 0, 0, 0, KWGetUIColorSpace(workingGamut));
        audioChannels = 2;
        // Counted in bytes, while the file stores bits: 4 here is written as 32.
        audioBytesPerSample = 4;
        audioSampleRate = 44100.0;
    } else {
        const QVPreferenceManager* prefs = QVPreferenceManager::Instance();
        width = static_cast<std::int32_t>(prefs->getDefaultProjectWidth());
        height = static_cast<std::int32_t>(prefs->getDefaultProjectHeight());
        KWColor color;
        prefs->getDefaultProjectBGColor(color);
        // The preference colour may come in another space, so it is converted, just as setBGColor
        // does for later changes.
        backgroundColor = inSpace(color, KWGetUIColorSpace(workingGamut));
        const QVAudioHardwareSettings& audio = QVAudioHardwareSettings::getInstance();
        audioChannels = audio.getNumChannels();
        audioBytesPerSample = audio.getBytesPerSample();
        audioSampleRate = audio.getSampleRate();
    }
    // The base width starts equal to the width; it gains a meaning of its own once
    // setTargetDisplayAspectRatio changes the width.
    originalWidth = width;
    // -1 marks the project size as unknown under a host, and the getters then answer with the
    // current width and height. Outside a host the size is captured here and does not follow later
    // changes of width or height.
    hostAppProjectWidth = host ? -1 : width;
    hostAppProjectHeight = host ? -1 : height;
}

QVSceneSettings::QVSceneSettings(const QVSceneSettings& other) = default;
QVSceneSettings& QVSceneSettings::operator=(const QVSceneSettings& other) = default;
QVSceneSettings::~QVSceneSettings() = default;

// ---- Frame rate and time ----------------------------------------------------------

void QVSceneSettings::setFrameRate(double rate, bool isNTSC)
{
    // The given values are stored first and replaced below only if the rate is a near miss of an
    // NTSC rate.
    frameRate = rate;
    ntsc = isNTSC;
    const double r = wholeRate(rate);
    const double d = rate - r;
    // Recognises fractional NTSC rates and stores them as the whole rate plus the flag: 29.97
    // rounds to 30 with d = -0.03, so it becomes 30 with ntsc set, even if isNTSC was false.
    // 23.976 and 59.94 become 24 and 60 likewise. An exact 30 has d = 0 and keeps the caller's
    // flag; 24.97 rounds to 25, which is not in the list, and stays as given.
    if (d > -0.1 && d < 0 && (r == 30 || r == 24 || r == 60)) {
        frameRate = r;
        ntsc = true;
    }
}

CMTime QVSceneSettings::getFrameDuration() const { return GetFrameDuration(frameRate, ntsc); }

// Tells whether GetFrameDuration can turn the rate into an integer safely. The finite test comes
// first since NaN and infinity have no whole rate. Zero passes, although it has no duration of its
// own and gets the fallback there.
bool QVSceneSettings::IsUsableFrameRate(double rate)
{
    return std::isfinite(rate) && rate >= 0 && wholeRate(rate) <= kMaxWholeRate;
}

// Works on the rounded rate, so 29.97 and 30 give the same result for the same flag. The NTSC flag
// matters only at 24, 30 and 60; at 25, for instance, it is ignored and the whole-rate path is
// taken.
CMTime QVSceneSettings::GetFrameDuration(double rate, bool isNTSC)
{
    // One thirtieth of a second, used for unusable rates and for those that round to 0, such as
    // 0.3, which would otherwise divide by zero below.
    const CMTime fallback = CMTimeMake(256, 7680);
    if (!IsUsableFrameRate(rate))
        return fallback;
    const double r = wholeRate(rate);
    if (isNTSC) {
        // Each NTSC duration is 1001/1000 of the whole-rate frame over a common timescale of
        // 120000: 4004/120000 equals 1001/30000. The common timescale keeps frame times exact
        // integers.
        if (r == 30)
            return CMTimeMake(4004, 120000);
        if (r == 24)
            return CMTimeMake(5005, 120000);
        if (r == 60)
            return CMTimeMake(2002, 120000);
    }
    // The cast fits because IsUsableFrameRate has already bounded the rate.
    const auto whole = static_cast<std::int32_t>(r);
    if (whole == 0)
        return fallback;
    // Rates that do not divide 600 get their own timescale: 7 gives 256/1792. The limit on whole
    // rates exists for this product, which must fit in 32 bits.
    if (600 % whole != 0)
        return CMTimeMake(256, whole * 256);
    // Divisors of 600 share the timescale 153600, which is 600 × 256: at 25 the value is 24 × 256
    // = 6144, and 6144/153600 is 1/25 s.
    return CMTimeMake((600 / whole) * 256, 153600);
}

// The stored NTSC rate is whole, so the real rate is worked out here and rounded to two decimals:
// 30 gives 29.97 and 24 gives 23.98. Use it for display only; frame times come from
// getFrameDuration, which does not round.
double QVSceneSettings::getDisplayFrameRate() const
{
    if (!ntsc)
        return frameRate;
    return std::floor(frameRate * 1000.0 / 1001.0 * 100 + 0.5 + 1e-7) * 0.01;
}

// Multiplies the frame duration by a frame number that may be fractional or negative. At 30
// without NTSC a frame lasts 5120/153600, so frame 1.5 is 7680/153600, or 0.05 s.
CMTime QVSceneSettings::getTimeForFrame(double frame) const
{
    const CMTime d = getFrameDuration();
    if (!std::isfinite(frame))
        return kCMTimeInvalid;
    // The product is computed as a double and range-checked before the cast, because converting an
    // out-of-range double to an integer is undefined in C++. Truncation goes towards zero, so
    // negative frames round up.
    const double value = std::trunc(static_cast<double>(d.value) * frame);
    // 2^63 is the first double beyond the 64-bit range.
    if (value >= 9223372036854775808.0)
        return kCMTimePositiveInfinity;
    // The lower bound is itself a valid 64-bit value, hence the strict comparison here against the
    // inclusive one above.
    if (value < -9223372036854775808.0)
        return kCMTimeNegativeInfinity;
    return CMTimeMake(static_cast<std::int64_t>(value), d.timescale);
}

// ---- Display aspect ratio -----------------------------------------------------------

double QVSceneSettings::getTargetDisplayAspectRatio() const
{
    // Width and height go through float, and setTargetDisplayAspectRatio does the same with the
    // height, so both work from the same rounded numbers.
    const double w = static_cast<float>(width);
    const double h = static_cast<float>(height);
    return w * pixelAspectRatio / h;
}

// Reaches the ratio by changing the width alone; height and pixel aspect ratio stay. Returns true
// only if the width changed. At 1920 × 1080 with square pixels, a ratio of 4/3 gives 1080 × 4/3 =
// 1440.
bool QVSceneSettings::setTargetDisplayAspectRatio(double ratio)
{
    // A ratio, height or pixel aspect ratio that cannot give a width leaves
    // the project as it is (the width would be a division by zero, NaN or
    // beyond any frame size).
    if (!std::isfinite(ratio) || ratio <= 0 || height <= 0 || !std::isfinite(pixelAspectRatio) ||
        pixelAspectRatio <= 0)
        return false;
    // A ratio already in effect is not applied again. This test divides by the height, so it has
    // to follow the checks above.
    if (std::fabs(ratio - getTargetDisplayAspectRatio()) < 1e-7)
        return false;
    const double h = static_cast<float>(height);
    const double exact = std::floor(h * ratio / pixelAspectRatio + 0.5 + 1e-7);
    // Written as a negated range so that a NaN would be refused too. It also keeps the cast below
    // within 32 bits and the width at 1 or more.
    if (!(exact >= 1 && exact <= std::numeric_limits<std::int32_t>::max()))
        return false;
    const auto newWidth = static_cast<std::int32_t>(exact);
    if (newWidth == width)
        return false;
    // Only the first change saves the base width; later ones leave it alone. Going from 1920 to
    // 1440 saves 1920, a further change to 2520 still keeps 1920, and a return to 1920 clears the
    // mark, so the next change saves afresh. This must run before width is overwritten.
    if (!originalWidthSaved) {
        originalWidth = width;
        originalWidthSaved = true;
    } else if (newWidth == originalWidth) {
        originalWidthSaved = false;
    }
    width = newWidth;
    return true;
}

// ---- Other accessors ----------------------------------------------------------------------

int QVSceneSettings::getBitDepth() const
{
    if (isEffectHost())
        return 2;
    return QVPreferenceManager::Instance()->getRenderingTechnology().getBitDepth();
}

std::int32_t QVSceneSettings::getHostAppProjectWidth() const
{
    return hostAppProjectWidth == -1 ? width : hostAppProjectWidth;
}

std::int32_t QVSceneSettings::getHostAppProjectHeight() const
{
    return hostAppProjectHeight == -1 ? height : hostAppProjectHeight;
}

// The conversion uses the working gamut of this moment, so set the gamut before the colour.
void QVSceneSettings::setBGColor(const KWColor& color)
{
    backgroundColor = inSpace(color, KWGetUIColorSpace(workingGamut));
}

// Changes the global flag along with the field, unlike parseElement, which sets the field alone.
void QVSceneSettings::setAnimateFlag(bool on)
{
    animateFlag = on;
    QVCoreGlobals::setAnimateFlag(on);
}

// ---- Writing --------------------------------------------------------------------------------

void QVSceneSettings::writeHeader(KWSerializerWriteStream& stream, bool /*flag*/)
{
    guardedWrite([&] {
        stream.pushScope(kQVSceneSettingsScope);
        stream.startElement(kSSSceneSettings);
        stream.popScope();
    });
}

void QVSceneSettings::writeBody(KWSerializerWriteStream& stream, bool /*flag1*/, bool /*flag2*/, bool /*flag3*/)
{
    guardedWrite([&] {
        stream.pushScope(kQVSceneSettingsScope);
        writeElement(stream, kSSWidth, width);
        writeElement(stream, kSSHeight, height);
        writeElement(stream, kSSDuration, duration);
        writeFlag(stream, kSSShouldOverrideRltDuration, overrideHostDuration);
        writeElement(stream, kSSFrameRate, frameRate);
        writeFlag(stream, kSSNTSC, ntsc);
        writeElement(stream, kSSPixelAspectRatio, pixelAspectRatio);
        // The gamuts go out before the background colour because parseElement interprets the
        // colour with the working gamut read so far.
        writeElement(stream, kSSWorkingGamut, static_cast<std::int32_t>(workingGamut));
        writeElement(stream, kSSViewGamut, static_cast<std::int32_t>(viewGamut));
        stream.startElement(kSSBackgroundColor);
        stream.writeAttribute(kSSRed, backgroundColor.getRed());
        stream.writeAttribute(kSSGreen, backgroundColor.getGreen());
        stream.writeAttribute(kSSBlue, backgroundColor.getBlue());
        stream.writeAttribute(kSSAlpha, backgroundColor.getAlpha());
        stream.endElement();
        writeElement(stream, kSSAudioChannels, audioChannels);
        // Bytes become bits in the file, and parseElement divides by 8 on the way back.
        writeElement(stream, kSSAudioBitsPerSample, static_cast<std::uint32_t>(audioBytesPerSample * 8));
        writeElement(stream, kSSFieldRenderingMode, static_cast<std::uint32_t>(fieldRenderingMode));
        writeElement(stream, kSSMotionBlurSamples, motionBlurSamples);
        writeElement(stream, kSSMotionBlurDuration, motionBlurDuration);
        writeFlag(stream, kSSSharpScaling, sharpScaling);
        writeElement(stream, kSSStartTimecode, startTimecode);
        writeElement(stream, kSSPresetPath, presetPath);
        writeElement(stream, kSSBackgroundMode, backgroundMode);
        writeElement(stream, kSSReflectionRecursionLimit, reflectionRecursionLimit);
        writeElement(stream, kSSGlyphOSCMode, glyphOSCMode);
        writeFlag(stream, kSSAnimateFlag, animateFlag);
        writeElement(stream, kSSParameterColorSpaceID,
                     static_cast<std::int32_t>(KWColorSpaceCache::colorSpaceIDToInt(parameterColorSpaceID)));
        writeFlag(stream, kSSSavePreviewMovie, savePreviewMovie);
        // Written only when false: parseBegin presets true, so a missing element reads back as
        // true.
        if (!introducesAlpha)
            writeFlag(stream, kSSIntroducesAlpha, false);
        if (project360Mode != 0)
            writeElement(stream, kSSProject360Mode, static_cast<std::int32_t>(project360Mode));
        // The width from before the first change of display aspect ratio,
        // while the project is at another: without it a reopened project
        // would take its current ratio for its base one.
        if (originalWidthSaved && originalWidth > 0 && originalWidth != width)
            writeElement(stream, kSSOriginalWidth, originalWidth);
        stream.popScope();
    });
}

// These settings have no factories to announce, so nothing is marked.
void QVSceneSettings::markFactoriesForSerialization(KWSerializerWriteStream& /*stream*/, bool /*flag*/) {}

// ---- Reading --------------------------------------------------------------------------------

bool QVSceneSettings::parseBegin(KWSerializerReadStream& stream)
{
    // Clears the marks that tell parseEnd whether the file named a background mode or a base
    // width. Without this, marks left from earlier use of the object would pass for file content.
    backgroundModeSet = false;
    backgroundMode = 0;
    introducesAlpha = true;
    originalWidthSaved = false;
    stream.pushScope(kQVSceneSettingsScope);
    return true;
}

// Runs after the last element, since both steps below depend on which elements appeared and on the
// final width and colour.
bool QVSceneSettings::parseEnd(KWSerializerReadStream& /*stream*/)
{
    // Files without the element (or with one that names no other width)
    // are at their base width.
    if (!originalWidthSaved || originalWidth <= 0 || originalWidth == width) {
        originalWidthSaved = false;
        originalWidth = width;
    }
    // With no mode element in the file, the mode comes from the colour: red 0.2 with alpha 1 gives
    // mode 2, while black, or any colour with alpha 0, gives mode 0. Alpha is then set to 1, which
    // must come after the test that reads it.
    if (!backgroundModeSet) {
        const bool coloured = backgroundColor.getRed() > 0 || backgroundColor.getGreen() > 0 ||
                              backgroundColor.getBlue() > 0;
        backgroundMode = backgroundColor.getAlpha() > 0 && coloured ? 2 : 0;
        backgroundModeSet = true;
        backgroundColor.setRGBA(backgroundColor.getRed(), backgroundColor.getGreen(), backgroundColor.getBlue(), 1.0f);
    }
    return true;
}

// Handles one element at a time and returns true throughout, even for elements it ignores. Where a
// value needs converting, it is read into a local first and the field is assigned only if the read
// succeeded, so a failed read keeps the field's earlier value.
bool QVSceneSettings::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    // Tags are plain numbers that another scope may reuse, so elements of other tables are skipped
    // before the switch looks at the tag.
    if (element.getScopeTable() != kQVSceneSettingsScope)
        return true;
    std::int32_t i = 0;
    std::uint32_t u = 0;
    bool b = false;
    switch (element.getTag()) {
    case kSSWidth:
        stream.getAsInt32(element, width);
        break;
    case kSSHeight:
        stream.getAsInt32(element, height);
        break;
    case kSSDuration:
        stream.getAsUInt32(element, duration);
        break;
    case kSSShouldOverrideRltDuration:
        stream.getAsBool(element, overrideHostDuration);
        break;
    case kSSPixelAspectRatio:
        stream.getAsDouble(element, pixelAspectRatio);
        break;
    case kSSAudioChannels:
        stream.getAsUInt32(element, audioChannels);
        break;
    case kSSAudioBitsPerSample:
        if (stream.getAsUInt32(element, u))
            audioBytesPerSample = u / 8;
        break;
    case kSSFieldRenderingMode:
        if (stream.getAsUInt32(element, u))
            fieldRenderingMode = static_cast<QVFieldRenderingMode>(u);
        break;
    case kSSMotionBlurSamples:
        stream.getAsUInt32(element, motionBlurSamples);
        break;
    case kSSMotionBlurDuration:
        stream.getAsDouble(element, motionBlurDuration);
        break;
    case kSSStartTimecode:
        stream.getAsUInt32(element, startTimecode);
        break;
    case kSSPresetPath:
        stream.getAsString(element, presetPath);
        break;
    case kSSGlyphOSCMode:
        stream.getAsUInt32(element, glyphOSCMode);
        break;
    case kSSReflectionRecursionLimit:
        stream.getAsInt32(element, reflectionRecursionLimit);
        break;
    case kSSAnimateFlag:
        // The field only: loading a project does not switch record mode on.
        stream.getAsBool(element, animateFlag);
        break;
    case kSSSavePreviewMovie:
        stream.getAsBool(element, savePreviewMovie);
        break;
    case kSSIntroducesAlpha:
        stream.getAsBool(element, introducesAlpha);
        break;
    case kSSSharpScaling:
        stream.getAsBool(element, sharpScaling);
        break;
    case kSSWorkingGamut:
        stream.getAsInt32(element, workingGamut);
        break;
    case kSSViewGamut:
        stream.getAsInt32(element, viewGamut);
        break;
    case kSSProject360Mode:
        stream.getAsInt32(element, project360Mode);
        break;
    case kSSOriginalWidth:
        // The mark is set here, but parseEnd drops it again if the width turns out to be zero,
        // negative or equal to the final width.
        if (stream.getAsInt32(element, i)) {
            originalWidth = i;
            originalWidthSaved = true;
        }
        break;
    // Rate and flag share this case because the frame duration needs both. They arrive as separate
    // elements, so the time scale is set after each one, and whichever comes second leaves it
    // right for the pair.
    case kSSFrameRate:
    case kSSNTSC: {
        bool read = false;
        if (element.getTag() == kSSFrameRate) {
            // A rate that is not finite, negative or beyond any frame
            // duration (it is later turned into whole frames per second)
            // is not taken: the rate stays as it was.
            double rate = 0;
            read = stream.getAsDouble(element, rate);
            if (read && IsUsableFrameRate(rate))
                frameRate = rate;
        } else {
            read = stream.getAsBool(element, ntsc);
        }
        // Old files count times in frames; the scene's reader converts them
        // with the frame duration of the rate held so far.
        if (read && stream.getMajorVersion() <= 4)
            stream.setTimeScale(GetFrameDuration(frameRate, ntsc));
        break;
    }
    case kSSBackgroundColor: {
        // The starting values are opaque black.
        double r = 0;
        double g = 0;
        double bl = 0;
        double a = 1;
        stream.getAttributeAsDouble(element, kSSRed, r);
        stream.getAttributeAsDouble(element, kSSGreen, g);
        stream.getAttributeAsDouble(element, kSSBlue, bl);
        stream.getAttributeAsDouble(element, kSSAlpha, a);
        const KWColorSpaceHandle ui = KWGetUIColorSpace(workingGamut);
        // Files before version 4 give the colour in generic RGB, so it is converted to the UI
        // space; from version 4 on it is already in that space and keeps its components.
        const KWColorSpaceHandle given = stream.getMajorVersion() >= 4 ? ui : KWColorSpaceCache::cgGenericRGB();
        const KWColor color(static_cast<float>(r), static_cast<float>(g), static_cast<float>(bl),
                            static_cast<float>(a), given);
        backgroundColor = inSpace(color, ui);
        break;
    }
    case kSSBackgroundMode:
        if (stream.getAsInt32(element, backgroundMode))
            backgroundModeSet = true;
        break;
    case kSSParameterColorSpaceID:
        if (stream.getAsInt32(element, i))
            parameterColorSpaceID = KWColorSpaceCache::intToColorSpaceID(i, KWColorSpaceCache::kSRGB);
        break;
    // Maps the gamut element onto the working gamut: 3 and above become 1, anything lower becomes
    // 0. writeBody does not write this element; it writes workingGamut instead.
    case kSSGamut:
        if (stream.getAsInt32(element, i))
            workingGamut = i > 2 ? 1 : 0;
        break;
    // An on/off form of the background mode. On means at least mode 1 but does not lower a 2
    // already read; off gives 0 only if no mode was read before. Either way the mode counts as
    // set, so parseEnd does not derive it from the colour.
    case kSSRenderBackground:
        if (stream.getAsBool(element, b)) {
            if (b)
                backgroundMode = backgroundModeSet ? std::max(backgroundMode, 1) : 1;
            else if (!backgroundModeSet)
                backgroundMode = 0;
            backgroundModeSet = true;
        }
        break;
    // Only a true value counts and selects mode 2. Together with renderBackground the result is 2
    // in either order, as that case keeps the larger mode.
    case kSSBlendBackground:
        if (stream.getAsBool(element, b) && b) {
            backgroundMode = 2;
            backgroundModeSet = true;
        }
        break;
    default:
        // audioSampleRate, renderMethod, use3D, lightingQuality,
        // antialiasing, parameterGamma and unknown elements are dropped.
        break;
    }
    return true;
}
