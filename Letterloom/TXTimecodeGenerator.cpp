/*
 * Builds the text of a timecode generator and stores it on the text layer before layout. The
 * constructors find or create the parameter channels in the layer's object folder and, where
 * needed, choose the list of timecode bases. For a render, prepareForRender checks the time
 * against the node's extent, generateString turns it into a frame count and then a timecode in the
 * chosen base, and the layout runs last. The chosen base is a tag that yields two things kept
 * apart: a mode, which decides how frames are numbered, and a target frame duration, which decides
 * how long one counted frame is.
 */
#include <Letterloom/TXTimecodeGenerator.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <cmtime/CMTimeHelpers.h>
#include <cmtime/KWTimeRange.h>
#include <Talvex/Application/QVLocking.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelText.h>
#include <paramlink/QVChannelTimecode.h>
#include <reelbase/HostBridge.h>
#include <reelbase/RBMediaRefChannel.h>
#include <reelbase/RBPlexaEffect.h>
#include <widgetry/WGTimecodeFormatter.h>

#include <cmath>
#include <limits>
#include <mutex>

const KWUUID TXTimecodeGenerator::kFactoryID{0x213B4CD0u, 0x21C2492Bu, 0x9591E32Cu, 0x571F1EBAu};

namespace {

// Tags are the values the Timecode Base channel yields, so they must keep their meaning in both
// lists while their places differ: tag 1 is second here and third in the host's list.
constexpr std::int32_t kApplicationTags[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 17};
constexpr std::int32_t kHostTags[] = {0, 13, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 17};
constexpr int kSourceTag = 13;
constexpr std::uint64_t kHiddenFlag = 0x2;

KWString txcText(const char* key) { return QVLocalizedString(key); }

/// The child of folder with this identifier when it is a T, else the channel
/// make() creates (a copy's folder holds the channels already).
template <class T, class Make>
T* tcAdopt(QVChannelFolder& folder, std::uint32_t id, Make make)
{
    // A child with the right identifier but another type fails the cast and counts as missing, so
    // make() runs for it too.
    if (auto* existing = dynamic_cast<T*>(folder.getChildWithID(id)))
        return existing;
    return make();
}

/// The frame a time falls in at a frame duration (floor, exact on rational
/// times); 0 for an unusable duration.
std::int64_t tcFrameOf(const CMTime& time, const CMTime& frameDuration)
{
    if (!CMTIME_IS_NUMERIC(time) || !CMTIME_IS_NUMERIC(frameDuration) || frameDuration.value <= 0 ||
        time.timescale <= 0 || frameDuration.timescale <= 0)
        return 0;
    // The product of a 64-bit value and a 32-bit timescale can exceed 64 bits, hence the 128-bit
    // arithmetic.
    const __int128 num = __int128(time.value) * frameDuration.timescale;
    const __int128 den = __int128(time.timescale) * frameDuration.value;
    __int128 q = num / den;
    // Integer division truncates toward zero, so a negative time with a remainder needs one less.
    // For -1/60 s at 1/30 s, num is -30 and den is 60; q starts at 0 and becomes -1.
    if (num % den != 0 && num < 0)
        --q;
    constexpr __int128 lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
    // Counts beyond the 32-bit range stick at its ends, which also keeps the narrowing from 128
    // bits well defined.
    return static_cast<std::int64_t>(q < lo ? lo : q > hi ? hi : q);
}

/// count × a frame duration, without 32-bit overflow of the multiplier.
CMTime tcTimes(const CMTime& frame, std::int64_t count)
{
    if (count >= std::numeric_limits<std::int32_t>::min() && count <= std::numeric_limits<std::int32_t>::max())
        return CMTimeMultiply(frame, static_cast<std::int32_t>(count));
    // CMTimeMultiply takes a 32-bit multiplier; larger counts go through a double instead of being
    // cut off.
    return CMTimeMultiplyByFloat64(frame, static_cast<double>(count));
}

/// The generator's parameter folder in the layer's object folder (the
/// folder the project file keeps): a copy's copied one, else a new one.
QVChannelFolder* tcParameterFolder(QVSceneNode& node, std::uint32_t id)
{
    QVChannelFolder& object = node.getObjectFolder();
    if (auto* existing = dynamic_cast<QVChannelFolder*>(object.getChildWithID(id)))
        return existing;
    return new QVChannelFolder(QVChannelFolder_Factory::getInstance(), QVLocalizedString(KWString("Text Timecode Generator Name")), &object,
                               id, 0x1000);
}

} // namespace

TXTimecodeGenerator::TXTimecodeGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : TXTextGenerator(factory, name, objectID), _formatter(std::make_unique<WGTimecodeFormatter>())
{
    // An Offset below zero can put the shown time before zero, so the formatter has to accept
    // negative timecodes.
    _formatter->setAllowsNegative(true);
    // The folder must be set before makeChannels, which dereferences it, and the channels must
    // exist before the list of bases is installed on one of them.
    _folder = tcParameterFolder(*this, kFolderID);
    makeChannels();
    setAlignmentAtCursor(1, false);
    setTimecodeBaseForPlexaOrRLT(!isHosted(), true);
}

TXTimecodeGenerator::TXTimecodeGenerator(const TXTimecodeGenerator& source, std::uint32_t copyFlags)
    : TXTextGenerator(source, copyFlags), _formatter(std::make_unique<WGTimecodeFormatter>())
{
    // The copy gets a formatter of its own, so the settings that generateString changes on it are
    // not shared with the source.
    _formatter->setAllowsNegative(true);
    _folder = tcParameterFolder(*this, kFolderID);
    makeChannels();
    // The source media's tag is only in the host's list, so a hosted copy that uses it needs that
    // list installed.
    if (_base->getValueAsInt(kCMTimeZero) == kSourceTag && isHosted())
        setTimecodeBaseForPlexaOrRLT(false, true);
}

TXTimecodeGenerator::~TXTimecodeGenerator() = default;

// Without an application object the answer is no, which gives a new generator the application's
// list.
bool TXTimecodeGenerator::isHosted() { return theApp && theApp->hosted; }

// Fills the channel pointers from the folder. It serves new and copied generators alike, since
// each channel is created only when the folder has none of that type under its identifier.
void TXTimecodeGenerator::makeChannels()
{
    QVChannelFolder& f = *_folder;
    _currentTimecode = tcAdopt<QVChannelBool>(f, kCurrentTimecodeID, [&] {
        return new QVChannelBool(true, txcText("Text Timecode Generator Current Timecode"), &f, kCurrentTimecodeID, 0);
    });
    _value = tcAdopt<QVChannelTimecode>(f, kValueID, [&] {
        return new QVChannelTimecode(txcText("Text Timecode Generator Value"), &f, kValueID, 0);
    });
    _offset = tcAdopt<QVChannelTimecode>(f, kOffsetID, [&] {
        auto* c = new QVChannelTimecode(txcText("Text Timecode Generator Offset"), &f, kOffsetID, 0);
        // Offset holds one value for the whole extent, though generateString asks for its frame
        // count at the render time.
        c->setKeyframable(false);
        return c;
    });
    _format = tcAdopt<QVChannelEnum>(f, kFormatID, [&] {
        return new QVChannelEnum(0, txcText("Text Timecode Generator Format Enum"),
                                 txcText("Text Timecode Generator Format"), &f, kFormatID, 0);
    });
    _base = tcAdopt<QVChannelEnum>(f, kTimecodeBaseID, [&] {
        return new QVChannelEnum(0, KWString(), txcText("Text Timecode Generator Timecode Base"), &f, kTimecodeBaseID,
                                 0);
    });
    _label = tcAdopt<QVChannelText>(f, kLabelID, [&] {
        return new QVChannelText(txcText("Text Timecode Generator Label"), &f, kLabelID, 0);
    });
    _useProjectTime = tcAdopt<QVChannelBool>(f, kUseProjectTimeID, [&] {
        return new QVChannelBool(false, KWString("Use Project Time"), &f, kUseProjectTimeID, kHiddenFlag);
    });
}

// Replaces tags and names together, because the two lists differ in both length and order;
// changing one alone would pair names with the wrong tags.
void TXTimecodeGenerator::setTimecodeBaseForPlexaOrRLT(bool forApplication, bool announce)
{
    if (forApplication) {
        _base->setTags(kApplicationTags, std::size(kApplicationTags));
        _base->setStrings(txcText("Text Timecode Generator Timecode Base Enum Plexa"), announce);
    } else {
        _base->setTags(kHostTags, std::size(kHostTags));
        _base->setStrings(txcText("Text Timecode Generator Timecode Base Enum RLT"), announce);
    }
}

QVSceneNode* TXTimecodeGenerator::getPreviewSceneNode() { return makePreviewNode(kFactoryID, 16); }

bool TXTimecodeGenerator::parseEnd(KWSerializerReadStream& stream)
{
    // The base's reading comes first, so that the tag tested below is the one the file gave.
    const bool result = TXTextGenerator::parseEnd(stream);
    // Unlike the copy constructor, this does not ask whether the application is hosted: a file
    // that uses tag 13 gets a list containing it either way.
    if (_base->getValueAsInt(kCMTimeZero) == kSourceTag)
        setTimecodeBaseForPlexaOrRLT(false, true);
    return result;
}

// The order of the tests matters. Rates that are exactly 24, 30 or 60 with the drop-frame flag are
// caught before the whole-rate tests, which would otherwise return their plain modes. Elsewhere
// the flag has no effect: 25 with drop-frame is still k25.
int TXTimecodeGenerator::getTimecodeMode(double rate, bool dropFrame)
{
    // Rounds to the nearest whole rate; a difference under 1e-7 counts as none. For 29.97, R is
    // floor(30.47) = 30 and the difference is 0.03, so the rate is fractional. A fraction matters
    // only near 24, 30 and 60: 119.88 gives R = 120 and returns k120.
    const double R = std::floor(rate + 0.5 + 1e-7);
    const bool fractional = std::fabs(R - rate) >= 1e-7;
    if (rate == 24.0 && dropFrame)
        return KWTimecodeMode::k23_976;
    if (R == 24 && fractional)
        return KWTimecodeMode::k23_976;
    if (rate == 30.0 && dropFrame)
        return KWTimecodeMode::k29_97Drop;
    if (R == 30 && fractional)
        return dropFrame ? KWTimecodeMode::k29_97Drop : KWTimecodeMode::k29_97;
    if (rate == 60.0 && dropFrame)
        return KWTimecodeMode::k59_94Drop;
    if (R == 60 && fractional)
        return dropFrame ? KWTimecodeMode::k59_94Drop : KWTimecodeMode::k59_94;
    if (R == 24)
        return KWTimecodeMode::k24;
    if (R == 25)
        return KWTimecodeMode::k25;
    if (R == 30)
        return KWTimecodeMode::k30;
    if (R == 50)
        return KWTimecodeMode::k50;
    if (R == 60)
        return KWTimecodeMode::k60;
    if (R == 90)
        return KWTimecodeMode::k90;
    if (R == 100)
        return KWTimecodeMode::k100;
    if (R == 120)
        return KWTimecodeMode::k120;
    return KWTimecodeMode::kOther;
}

// A result of 0 tells getTimecodeBase that the tag has no mode of its own and that the scene or
// sequence decides.
int TXTimecodeGenerator::fixedModeOfTag(int tag)
{
    switch (tag) {
    case 3: return KWTimecodeMode::k23_976;
    case 4: return KWTimecodeMode::k24;
    case 5: return KWTimecodeMode::k25;
    case 6: return KWTimecodeMode::k29_97;
    case 7: return KWTimecodeMode::k29_97Drop;
    case 8: return KWTimecodeMode::k30;
    case 9: return KWTimecodeMode::k50;
    case 10: return KWTimecodeMode::k59_94;
    case 11: return KWTimecodeMode::k59_94Drop;
    case 12: return KWTimecodeMode::k60;
    case 14: return KWTimecodeMode::kOther;
    case 15: return KWTimecodeMode::k90;
    case 16: return KWTimecodeMode::k100;
    case 17: return KWTimecodeMode::k120;
    default: return 0;
    }
}

// The fractional rates are exact ratios: 4004/120000 is 1001/30000 s, one frame at 29.97. Whole
// rates divide evenly, as 5120/153600 is 1/30 s. Drop-frame tags share the duration of their plain
// partner, because drop-frame changes the numbering of frames and not their length.
CMTime TXTimecodeGenerator::fixedFrameDurationOfTag(int tag)
{
    switch (tag) {
    case 0: return kCMTimeInvalid;
    case 1: return CMTimeMake(15360, 153600);
    case 2: return CMTimeMake(10240, 153600);
    case 3: return CMTimeMake(5005, 120000);
    case 4: return CMTimeMake(6400, 153600);
    case 5: return CMTimeMake(6144, 153600);
    case 6:
    case 7: return CMTimeMake(4004, 120000);
    case 8: return CMTimeMake(5120, 153600);
    case 9: return CMTimeMake(3072, 153600);
    case 10:
    case 11: return CMTimeMake(2002, 120000);
    case 12: return CMTimeMake(2560, 153600);
    case 15: return CMTimeMake(2560, 230400);
    case 16: return CMTimeMake(2560, 256000);
    case 17: return CMTimeMake(2560, 307200);
    default: return CMTimeMake(5120, 153600); // 13, 14 and any other tag
    }
}

// The host bridge is asked only after the scene is known to have a host, so outside one it is
// never touched.
std::shared_ptr<RBPlexaEffect> TXTimecodeGenerator::associatedModelObject() const
{
    QVScene* scene = getScene();
    if (!scene || scene->getHost() == 0)
        return nullptr;
    // A hosted scene's root channel lies in the effect's folder.
    return HostBridge::current()->plexaEffectFor(scene->getRootChannel()->getParent());
}

bool TXTimecodeGenerator::getFrameRateAndDropFrameForSequence(double* rate, bool* dropFrame) const
{
    double r = 0.0;
    bool drop = false;
    bool found = false;
    auto rateOf = [](const CMTime& frame) {
        // The rate is the inverse of the frame duration: 1001/30000 s gives about 29.97. An
        // unusable duration gives 0 instead of a division by zero.
        return frame.value > 0 && frame.timescale > 0 ? static_cast<double>(frame.timescale) / frame.value : 0.0;
    };
    // Only a host effect has a sequence; outside a host there is none to ask.
    if (const std::shared_ptr<RBPlexaEffect> effect = associatedModelObject()) {
        const RBAnchoredObject* anchored = effect->effectStackAnchoredObject();
        if (const RBSequence* sequence = anchored ? anchored->sequence() : nullptr) {
            r = rateOf(sequence->timecodeFrameDuration());
            drop = sequence->timecodeDisplayDropFrame();
            found = true;
        }
    }
    // Either pointer may be null. Results are written even on failure, as 0 and false, so callers
    // must go by the return value.
    if (rate)
        *rate = r;
    if (dropFrame)
        *dropFrame = drop;
    return found;
}

int TXTimecodeGenerator::getTimecodeBase() const
{
    // The base is read at time zero here and wherever else this code needs it, so one choice holds
    // for the whole extent.
    const int tag = _base->getValueAsInt(kCMTimeZero);
    if (const int fixed = fixedModeOfTag(tag))
        return fixed;
    QVScene* scene = getScene();
    if (!scene)
        return KWTimecodeMode::kNone;
    // An unhosted scene describes its rate by its settings; a hosted one goes by the sequence, and
    // without a sequence there is no mode.
    if (scene->getHost() == 0)
        return getTimecodeMode(scene->getSettings().frameRate, scene->getSettings().ntsc);
    double rate = 0.0;
    bool drop = false;
    if (getFrameRateAndDropFrameForSequence(&rate, &drop))
        return getTimecodeMode(rate, drop);
    return KWTimecodeMode::kNone;
}

CMTime TXTimecodeGenerator::getTargetFrameDuration() const
{
    const int tag = _base->getValueAsInt(kCMTimeZero);
    // Only tag 0 goes on to the scene. Tags 1 and 2 have fixed durations here although
    // fixedModeOfTag gives them no mode.
    if (tag != 0)
        return fixedFrameDurationOfTag(tag);
    QVScene* scene = getScene();
    if (!scene)
        return kCMTimeInvalid;
    if (scene->getHost() == 0)
        return scene->getFrameDuration();
    double rate = 0.0;
    bool drop = false;
    if (!getFrameRateAndDropFrameForSequence(&rate, &drop))
        return kCMTimeInvalid;
    const double R = std::floor(rate + 0.5 + 1e-7);
    // Rebuilds the NTSC flag from the rate, by the same rounding as getTimecodeMode: 29.97 differs
    // from 30 by 0.03 and sets it, while 25 sets it only with drop-frame.
    const bool ntsc = drop || ((R == 24 || R == 30 || R == 60) && std::fabs(R - rate) >= 1e-7);
    return QVSceneSettings::GetFrameDuration(rate, ntsc);
}

KWTimecodeMode TXTimecodeGenerator::getTimecodeModeRecord() const
{
    const int code = getTimecodeBase();
    KWTimecodeMode mode = KWTimecodeMode::fromCode(code);
    // kOther alone does not say how many frames make a second, so the count comes from the target
    // duration: 1/12 s gives 12.
    if (code == KWTimecodeMode::kOther) {
        const CMTime target = getTargetFrameDuration();
        const double seconds = CMTimeGetSeconds(target);
        // An invalid duration gives NaN seconds, fails the comparison and falls back to 30. The
        // clamp on the next line keeps the conversion to int in range for extreme durations.
        const double fps = seconds > 0 && std::isfinite(seconds) ? std::round(1.0 / seconds) : 30.0;
        mode = mode.withFps(static_cast<int>(std::clamp(fps, 1.0, 1e6)));
    }
    return mode;
}

// Picks the start time and frame duration, then either formats the source media's timecode itself
// or hands over to the other form. Where it returns early, out keeps what the caller passed in.
void TXTimecodeGenerator::generateString(KWString& out, const QVRenderParams& params)
{
    const CMTime t = params.getTime();
    QVScene* scene = getScene();
    const CMTime sceneFrame = scene ? scene->getFrameDuration() : CMTimeMake(1, 30);
    // The host's fields: effect time, source time, host and source frame
    // durations, and the source's drop-frame flag (all unset off-host).
    const CMTime* hostTimes = params.getHostTimes();
    const CMTime hostEffectTime = hostTimes[0], sourceTime = hostTimes[1];
    const CMTime hostFrame = hostTimes[2], sourceFrame = hostTimes[3];
    const bool sourceDropFrame = params.getHostFlags()[0];

    if (_base->getValueAsInt(kCMTimeZero) == kSourceTag) {
        // An indefinite source time yields no text. An invalid one does not stop here: it leaves
        // the render time and the scene's frame duration in use.
        if (CMTIME_IS_INDEFINITE(sourceTime))
            return;
        const std::int64_t o = _offset->getFrameCount(t);
        CMTime start = t, d = sceneFrame;
        bool drop = false;
        if (CMTIME_IS_VALID(sourceTime) && CMTIME_IS_NUMERIC(sourceTime)) {
            start = sourceTime;
            d = sourceFrame;
            drop = sourceDropFrame;
        }
        WGVideoTimecode timecode;
        // Offset counts in frames of the duration picked above, so 10 at 1/25 s moves the timecode
        // by 0.4 s.
        timecode.time = CMTimeAdd(start, tcTimes(d, o));
        timecode.frameDuration = d;
        timecode.dropFrame = drop;
        _formatter->setTimecodeFormat(_format->getValueAsInt(kCMTimeZero));
        // The format must be set first, since this test reads it back from the formatter; the two
        // settings are needed for the HMS format only.
        if (_formatter->timecodeFormat() == WGTimecodeFormatter::kHMSFormat) {
            _formatter->setHMSSecondsDecimalPlaces(2);
            _formatter->setHMSHas24HourRollover(false);
        }
        out = KWString(_label->getString().toUTF8() + _formatter->stringForObjectValue(timecode));
        return;
    }

    CMTime start = t, d = sceneFrame;
    const CMTime hostTime = params.getHostTime();
    if (CMTIME_IS_VALID(hostTime) && CMTIME_IS_NUMERIC(hostTime)) {
        // Within a host effect the time comes from the effect's field; otherwise the host time
        // itself is used. Both are counted in the host's frames.
        start = params.getPlexaEffect() ? hostEffectTime : hostTime;
        d = hostFrame;
    }
    const KWTimecodeMode mode = getTimecodeModeRecord();
    // No mode means there is no scene, or a hosted one without a sequence.
    if (mode.isNone())
        return;
    generateString(out, start, d, getTargetFrameDuration(), mode);
}

void TXTimecodeGenerator::generateString(KWString& out, const CMTime& time, const CMTime& frameDuration,
                                         const CMTime& target, const KWTimecodeMode& mode)
{
    WGExtendedTimecode timecode;
    timecode.setTimecodeMode(mode);
    if (_currentTimecode->getValueAsInt(kCMTimeZero) != 0) {
        QVScene* scene = getScene();
        const std::int64_t S = scene ? scene->getSettings().startTimecode : 0;
        const std::int64_t n = tcFrameOf(time, frameDuration);
        const std::int64_t o = _offset->getFrameCount(time);
        // Frames are counted at frameDuration but laid out at target, so the frame number is kept
        // and not the elapsed time. With no start timecode or Offset, 2 s at 1/30 s is frame 60;
        // at a target of 1/24 s that becomes 2.5 s, shown as 2 seconds and 12 frames.
        const CMTime shown = CMTimeAdd(CMTimeAdd(tcTimes(target, S), tcTimes(target, n)), tcTimes(target, o));
        timecode = WGExtendedTimecode::withTime(shown, mode);
    } else {
        // Uses the mode set on the object above. The other branch replaces the whole object, which
        // is why it passes the mode again.
        timecode.setVideoFrames(_value->getFrameCount(time));
    }
    _formatter->setTimecodeFormat(_format->getValueAsInt(kCMTimeZero));
    if (_formatter->timecodeFormat() == WGTimecodeFormatter::kHMSFormat) {
        _formatter->setHMSSecondsDecimalPlaces(2);
        _formatter->setHMSHas24HourRollover(false);
    }
    out = KWString(_label->getString().toUTF8() + _formatter->stringForObjectValue(timecode));
}

// The parameters start from their defaults and take the state; the checks and the locking are left
// to the other form.
void TXTimecodeGenerator::prepareForRender(const QVRenderState& state)
{
    QVRenderParams params;
    params.setState(state);
    prepareForRender(params);
}

void TXTimecodeGenerator::prepareForRender(const QVRenderParams& params)
{
    {
        // The group lock covers reading the extent, generating the text and storing it. The inner
        // block releases it before the layout starts.
        std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
        const KWTimeRange extent = getTimeExtent();
        QVScene* scene = getScene();
        const CMTime d = scene ? scene->getFrameDuration() : kCMTimeZero;
        CMTime t = params.getTime();
        // Flooring needs a positive duration; without a scene d is zero and the time is used as it
        // is.
        if (CMTimeCompare(d, kCMTimeZero) > 0)
            t = KW_CMTimeFloorToSampleDuration(t, d);
        // The last frame starts one frame before the end: for an extent of 10 s from 0 at 1/30 s,
        // last is 299/30 s, and a render at 10 s is outside. The floored time serves this test
        // only, as generateString reads the time from params again.
        const CMTime last = CMTimeSubtract(CMTimeAdd(extent.start, extent.duration), d);
        if (CMTimeCompare(t, extent.start) < 0 || CMTimeCompare(t, last) > 0)
            return;
        KWString text;
        generateString(text, params);
        storeGeneratedString(text, params.getRenderState());
    }
    // Calls the layout's preparation directly, after the new string is stored, so that it lays out
    // this frame's text and not the previous one.
    TXTextLayout::prepareForRender(params);
}
