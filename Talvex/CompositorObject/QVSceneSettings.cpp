#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Audio/QVAudioHardwareSettings.h>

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

namespace {

// Element and attribute numbers of the project file: frozen.
enum : std::uint32_t {
    kWidth = 2,
    kHeight = 3,
    kDuration = 4,
    kFrameRate = 5,
    kNTSC = 6,
    kPixelAspectRatio = 9,
    kBackgroundColor = 10,
    kAudioChannels = 11,
    kAudioBitsPerSample = 12,
    kAudioSampleRate = 13,
    kFieldRenderingMode = 15,
    kMotionBlurSamples = 17,
    kMotionBlurDuration = 18,
    kRenderMethod = 19,
    kStartTimecode = 20,
    kPresetPath = 25,
    kUse3D = 27,
    kLightingQuality = 28,
    kRenderBackground = 29,
    kAntialiasing = 30,
    kGlyphOSCMode = 34,
    kReflectionRecursionLimit = 35,
    kBlendBackground = 36,
    kBackgroundMode = 38,
    kAnimateFlag = 39,
    kParameterGamma = 40,
    kParameterColorSpaceID = 41,
    kShouldOverrideRltDuration = 42,
    kSavePreviewMovie = 43,
    kIntroducesAlpha = 44,
    kSharpScaling = 45,
    kGamut = 46,
    kWorkingGamut = 47,
    kViewGamut = 48,
    kProject360Mode = 49,
    kSceneSettings = 74,

    kRed = 1,
    kGreen = 2,
    kBlue = 3,
    kAlpha = 4,
};

const KWScope kQVSceneSettingsScope[] = {
    {"sceneSettings", kSceneSettings, 0},
    {"width", kWidth, 0},
    {"height", kHeight, 0},
    {"duration", kDuration, 0},
    {"frameRate", kFrameRate, 0},
    {"NTSC", kNTSC, 0},
    {"pixelAspectRatio", kPixelAspectRatio, 0},
    {"backgroundColor", kBackgroundColor, 0},
    {"red", kBackgroundColor, kRed},
    {"green", kBackgroundColor, kGreen},
    {"blue", kBackgroundColor, kBlue},
    {"alpha", kBackgroundColor, kAlpha},
    {"audioChannels", kAudioChannels, 0},
    {"audioBitsPerSample", kAudioBitsPerSample, 0},
    {"audioSampleRate", kAudioSampleRate, 0},
    {"fieldRenderingMode", kFieldRenderingMode, 0},
    {"motionBlurSamples", kMotionBlurSamples, 0},
    {"motionBlurDuration", kMotionBlurDuration, 0},
    {"renderMethod", kRenderMethod, 0},
    {"startTimecode", kStartTimecode, 0},
    {"presetPath", kPresetPath, 0},
    {"use3D", kUse3D, 0},
    {"lightingQuality", kLightingQuality, 0},
    {"renderBackground", kRenderBackground, 0},
    {"antialiasing", kAntialiasing, 0},
    {"glyphOSCMode", kGlyphOSCMode, 0},
    {"reflectionRecursionLimit", kReflectionRecursionLimit, 0},
    {"blendBackground", kBlendBackground, 0},
    {"backgroundMode", kBackgroundMode, 0},
    {"animateFlag", kAnimateFlag, 0},
    {"parameterGamma", kParameterGamma, 0},
    {"parameterColorSpaceID", kParameterColorSpaceID, 0},
    {"shouldOverrideRltDuration", kShouldOverrideRltDuration, 0},
    {"savePreviewMovie", kSavePreviewMovie, 0},
    {"introducesAlpha", kIntroducesAlpha, 0},
    {"sharpScaling", kSharpScaling, 0},
    {"gamut", kGamut, 0},
    {"workingGamut", kWorkingGamut, 0},
    {"viewGamut", kViewGamut, 0},
    {"project360Mode", kProject360Mode, 0},
    {nullptr, 0, 0},
};

bool isEffectHost() { return theApp != nullptr && theApp->hosted; }

// The colour expressed in `space` (alpha kept). A colour without a space is
// taken to be given in it already.
KWColor inSpace(const KWColor& color, const KWColorSpaceHandle& space)
{
    if (!space)
        return color;
    if (!color.getColorSpace() || KWColorSpaceHandle::isSameColorSpace(color.getColorSpace(), space))
        return KWColor(color.getRed(), color.getGreen(), color.getBlue(), color.getAlpha(), space);
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;
    color.getRGBA(space, r, g, b, a);
    return KWColor(r, g, b, a, space);
}

// r = the rate rounded to a whole number, as a double (no integer
// conversion of a value that may not fit one).
double wholeRate(double rate) { return std::floor(rate + 0.5 + 1e-7); }

template <class T>
void writeElement(KWSerializerWriteStream& stream, std::uint32_t tag, T value)
{
    stream.startElement(tag);
    stream.writeValue(value);
    stream.endElement();
}

void writeFlag(KWSerializerWriteStream& stream, std::uint32_t tag, bool value)
{
    writeElement(stream, tag, static_cast<std::int32_t>(value ? 1 : 0));
}

// Only exceptions of the base library's family leave a writer; anything
// else is a bug that ends the process.
template <class F>
void guardedWrite(F&& write)
{
    try {
        write();
    } catch (const KWException&) {
        throw;
    } catch (...) {
        std::terminate();
    }
}

} // namespace

const KWScope* QVSceneSettings::getScope() { return kQVSceneSettingsScope; }

QVSceneSettings::QVSceneSettings()
{
    const bool host = isEffectHost();
    if (host) {
        width = 720;
        height = 480;
        backgroundColor = KWColor(0, 0, 0, 0, KWGetUIColorSpace(workingGamut));
        audioChannels = 2;
        audioBytesPerSample = 4;
        audioSampleRate = 44100.0;
    } else {
        const QVPreferenceManager* prefs = QVPreferenceManager::Instance();
        width = static_cast<std::int32_t>(prefs->getDefaultProjectWidth());
        height = static_cast<std::int32_t>(prefs->getDefaultProjectHeight());
        KWColor color;
        prefs->getDefaultProjectBGColor(color);
        backgroundColor = inSpace(color, KWGetUIColorSpace(workingGamut));
        const QVAudioHardwareSettings& audio = QVAudioHardwareSettings::getInstance();
        audioChannels = audio.getNumChannels();
        audioBytesPerSample = audio.getBytesPerSample();
        audioSampleRate = audio.getSampleRate();
    }
    originalWidth = width;
    hostAppProjectWidth = host ? -1 : width;
    hostAppProjectHeight = host ? -1 : height;
}

QVSceneSettings::QVSceneSettings(const QVSceneSettings& other) = default;
QVSceneSettings& QVSceneSettings::operator=(const QVSceneSettings& other) = default;
QVSceneSettings::~QVSceneSettings() = default;

// ---- Frame rate and time ----------------------------------------------------------

void QVSceneSettings::setFrameRate(double rate, bool isNTSC)
{
    frameRate = rate;
    ntsc = isNTSC;
    const double r = wholeRate(rate);
    const double d = rate - r;
    if (d > -0.1 && d < 0 && (r == 30 || r == 24 || r == 60)) {
        frameRate = r;
        ntsc = true;
    }
}

CMTime QVSceneSettings::getFrameDuration() const { return GetFrameDuration(frameRate, ntsc); }

CMTime QVSceneSettings::GetFrameDuration(double rate, bool isNTSC)
{
    constexpr double kMaxWholeRate = std::numeric_limits<std::int32_t>::max() / 256;
    const CMTime fallback = CMTimeMake(256, 7680);
    if (!std::isfinite(rate) || rate < 0)
        return fallback;
    const double r = wholeRate(rate);
    if (r > kMaxWholeRate)
        return fallback;
    if (isNTSC) {
        if (r == 30)
            return CMTimeMake(4004, 120000);
        if (r == 24)
            return CMTimeMake(5005, 120000);
        if (r == 60)
            return CMTimeMake(2002, 120000);
    }
    const auto whole = static_cast<std::int32_t>(r);
    if (whole == 0)
        return fallback;
    if (600 % whole != 0)
        return CMTimeMake(256, whole * 256);
    return CMTimeMake((600 / whole) * 256, 153600);
}

double QVSceneSettings::getDisplayFrameRate() const
{
    if (!ntsc)
        return frameRate;
    return std::floor(frameRate * 1000.0 / 1001.0 * 100 + 0.5 + 1e-7) * 0.01;
}

CMTime QVSceneSettings::getTimeForFrame(double frame) const
{
    const CMTime d = getFrameDuration();
    if (!std::isfinite(frame))
        return kCMTimeInvalid;
    const double value = std::trunc(static_cast<double>(d.value) * frame);
    // 2^63 is the first double beyond the 64-bit range.
    if (value >= 9223372036854775808.0)
        return kCMTimePositiveInfinity;
    if (value < -9223372036854775808.0)
        return kCMTimeNegativeInfinity;
    return CMTimeMake(static_cast<std::int64_t>(value), d.timescale);
}

// ---- Display aspect ratio -----------------------------------------------------------

double QVSceneSettings::getTargetDisplayAspectRatio() const
{
    const double w = static_cast<float>(width);
    const double h = static_cast<float>(height);
    return w * pixelAspectRatio / h;
}

bool QVSceneSettings::setTargetDisplayAspectRatio(double ratio)
{
    // A ratio, height or pixel aspect ratio that cannot give a width leaves
    // the project as it is (the width would be a division by zero, NaN or
    // beyond any frame size).
    if (!std::isfinite(ratio) || ratio <= 0 || height <= 0 || !std::isfinite(pixelAspectRatio) ||
        pixelAspectRatio <= 0)
        return false;
    if (std::fabs(ratio - getTargetDisplayAspectRatio()) < 1e-7)
        return false;
    const double h = static_cast<float>(height);
    const double exact = std::floor(h * ratio / pixelAspectRatio + 0.5 + 1e-7);
    if (!(exact >= 1 && exact <= std::numeric_limits<std::int32_t>::max()))
        return false;
    const auto newWidth = static_cast<std::int32_t>(exact);
    if (newWidth == width)
        return false;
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

void QVSceneSettings::setBGColor(const KWColor& color)
{
    backgroundColor = inSpace(color, KWGetUIColorSpace(workingGamut));
}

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
        stream.startElement(kSceneSettings);
        stream.popScope();
    });
}

void QVSceneSettings::writeBody(KWSerializerWriteStream& stream, bool /*flag1*/, bool /*flag2*/, bool /*flag3*/)
{
    guardedWrite([&] {
        stream.pushScope(kQVSceneSettingsScope);
        writeElement(stream, kWidth, width);
        writeElement(stream, kHeight, height);
        writeElement(stream, kDuration, duration);
        writeFlag(stream, kShouldOverrideRltDuration, overrideHostDuration);
        writeElement(stream, kFrameRate, frameRate);
        writeFlag(stream, kNTSC, ntsc);
        writeElement(stream, kPixelAspectRatio, pixelAspectRatio);
        writeElement(stream, kWorkingGamut, static_cast<std::int32_t>(workingGamut));
        writeElement(stream, kViewGamut, static_cast<std::int32_t>(viewGamut));
        stream.startElement(kBackgroundColor);
        stream.writeAttribute(kRed, backgroundColor.getRed());
        stream.writeAttribute(kGreen, backgroundColor.getGreen());
        stream.writeAttribute(kBlue, backgroundColor.getBlue());
        stream.writeAttribute(kAlpha, backgroundColor.getAlpha());
        stream.endElement();
        writeElement(stream, kAudioChannels, audioChannels);
        writeElement(stream, kAudioBitsPerSample, static_cast<std::uint32_t>(audioBytesPerSample * 8));
        writeElement(stream, kFieldRenderingMode, static_cast<std::uint32_t>(fieldRenderingMode));
        writeElement(stream, kMotionBlurSamples, motionBlurSamples);
        writeElement(stream, kMotionBlurDuration, motionBlurDuration);
        writeFlag(stream, kSharpScaling, sharpScaling);
        writeElement(stream, kStartTimecode, startTimecode);
        writeElement(stream, kPresetPath, presetPath);
        writeElement(stream, kBackgroundMode, backgroundMode);
        writeElement(stream, kReflectionRecursionLimit, reflectionRecursionLimit);
        writeElement(stream, kGlyphOSCMode, glyphOSCMode);
        writeFlag(stream, kAnimateFlag, animateFlag);
        writeElement(stream, kParameterColorSpaceID,
                     static_cast<std::int32_t>(KWColorSpaceCache::colorSpaceIDToInt(parameterColorSpaceID)));
        writeFlag(stream, kSavePreviewMovie, savePreviewMovie);
        if (!introducesAlpha)
            writeFlag(stream, kIntroducesAlpha, false);
        if (project360Mode != 0)
            writeElement(stream, kProject360Mode, static_cast<std::int32_t>(project360Mode));
        stream.popScope();
    });
}

void QVSceneSettings::markFactoriesForSerialization(KWSerializerWriteStream& /*stream*/, bool /*flag*/) {}

// ---- Reading --------------------------------------------------------------------------------

bool QVSceneSettings::parseBegin(KWSerializerReadStream& stream)
{
    backgroundModeSet = false;
    backgroundMode = 0;
    introducesAlpha = true;
    stream.pushScope(kQVSceneSettingsScope);
    return true;
}

bool QVSceneSettings::parseEnd(KWSerializerReadStream& /*stream*/)
{
    if (!backgroundModeSet) {
        const bool coloured = backgroundColor.getRed() > 0 || backgroundColor.getGreen() > 0 ||
                              backgroundColor.getBlue() > 0;
        backgroundMode = backgroundColor.getAlpha() > 0 && coloured ? 2 : 0;
        backgroundModeSet = true;
        backgroundColor.setRGBA(backgroundColor.getRed(), backgroundColor.getGreen(), backgroundColor.getBlue(), 1.0f);
    }
    return true;
}

bool QVSceneSettings::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    if (element.getScopeTable() != kQVSceneSettingsScope)
        return true;
    std::int32_t i = 0;
    std::uint32_t u = 0;
    bool b = false;
    switch (element.getTag()) {
    case kWidth:
        stream.getAsInt32(element, width);
        break;
    case kHeight:
        stream.getAsInt32(element, height);
        break;
    case kDuration:
        stream.getAsUInt32(element, duration);
        break;
    case kShouldOverrideRltDuration:
        stream.getAsBool(element, overrideHostDuration);
        break;
    case kPixelAspectRatio:
        stream.getAsDouble(element, pixelAspectRatio);
        break;
    case kAudioChannels:
        stream.getAsUInt32(element, audioChannels);
        break;
    case kAudioBitsPerSample:
        if (stream.getAsUInt32(element, u))
            audioBytesPerSample = u / 8;
        break;
    case kFieldRenderingMode:
        if (stream.getAsUInt32(element, u))
            fieldRenderingMode = static_cast<QVFieldRenderingMode>(u);
        break;
    case kMotionBlurSamples:
        stream.getAsUInt32(element, motionBlurSamples);
        break;
    case kMotionBlurDuration:
        stream.getAsDouble(element, motionBlurDuration);
        break;
    case kStartTimecode:
        stream.getAsUInt32(element, startTimecode);
        break;
    case kPresetPath:
        stream.getAsString(element, presetPath);
        break;
    case kGlyphOSCMode:
        stream.getAsUInt32(element, glyphOSCMode);
        break;
    case kReflectionRecursionLimit:
        stream.getAsInt32(element, reflectionRecursionLimit);
        break;
    case kAnimateFlag:
        // The field only: loading a project does not switch record mode on.
        stream.getAsBool(element, animateFlag);
        break;
    case kSavePreviewMovie:
        stream.getAsBool(element, savePreviewMovie);
        break;
    case kIntroducesAlpha:
        stream.getAsBool(element, introducesAlpha);
        break;
    case kSharpScaling:
        stream.getAsBool(element, sharpScaling);
        break;
    case kWorkingGamut:
        stream.getAsInt32(element, workingGamut);
        break;
    case kViewGamut:
        stream.getAsInt32(element, viewGamut);
        break;
    case kProject360Mode:
        stream.getAsInt32(element, project360Mode);
        break;
    case kFrameRate:
    case kNTSC: {
        const bool read = element.getTag() == kFrameRate ? stream.getAsDouble(element, frameRate)
                                                         : stream.getAsBool(element, ntsc);
        // Old files count times in frames; the scene's reader converts them
        // with the frame duration read so far.
        if (read && stream.getMajorVersion() <= 4)
            stream.setTimeScale(GetFrameDuration(frameRate, ntsc));
        break;
    }
    case kBackgroundColor: {
        double r = 0;
        double g = 0;
        double bl = 0;
        double a = 1;
        stream.getAttributeAsDouble(element, kRed, r);
        stream.getAttributeAsDouble(element, kGreen, g);
        stream.getAttributeAsDouble(element, kBlue, bl);
        stream.getAttributeAsDouble(element, kAlpha, a);
        const KWColorSpaceHandle ui = KWGetUIColorSpace(workingGamut);
        const KWColorSpaceHandle given = stream.getMajorVersion() >= 4 ? ui : KWColorSpaceCache::cgGenericRGB();
        const KWColor color(static_cast<float>(r), static_cast<float>(g), static_cast<float>(bl),
                            static_cast<float>(a), given);
        backgroundColor = inSpace(color, ui);
        break;
    }
    case kBackgroundMode:
        if (stream.getAsInt32(element, backgroundMode))
            backgroundModeSet = true;
        break;
    case kParameterColorSpaceID:
        if (stream.getAsInt32(element, i))
            parameterColorSpaceID = KWColorSpaceCache::intToColorSpaceID(i, KWColorSpaceCache::kSRGB);
        break;
    case kGamut:
        if (stream.getAsInt32(element, i))
            workingGamut = i > 2 ? 1 : 0;
        break;
    case kRenderBackground:
        if (stream.getAsBool(element, b)) {
            if (b)
                backgroundMode = backgroundModeSet ? std::max(backgroundMode, 1) : 1;
            else if (!backgroundModeSet)
                backgroundMode = 0;
            backgroundModeSet = true;
        }
        break;
    case kBlendBackground:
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
