/*
 * Turns JSON settings files into export settings, times into frame counts and timecode text, and
 * targets into output paths, and keeps the process-wide hand-off and renderer flags. The settings
 * list is read on the first call of QVShareSettings::all and does not change afterwards, so
 * pointers from QVShareSettings::named stay good. A timecode stores a time and a frame duration;
 * its frame count is worked out from both on each call, and its text from that count. The hand-off
 * is read and replaced under one mutex, but a copy of it is called with the mutex released.
 */
#include <Talvex/Transcode/QVShareKit.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/detail/QVTalvexBundle.h>

#include <runtime/Bundle.h>
#include <runtime/Interaction.h>
#include <runtime/Json.h>
#include <runtime/Log.h>
#include <runtime/Workspace.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <atomic>
#include <filesystem>
#include <mutex>

namespace {

bool endsWith(const std::string& text, const std::string& tail)
{
    // The size test has to come first: size() is unsigned, so with a text shorter than the tail
    // the subtraction would wrap and compare would throw std::out_of_range.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Strips only the extension given: "a/b.mov" with "mov" gives "a/b", and with "png" it comes back
// unchanged. An empty extension strips nothing, so a trailing dot stays.
std::string withoutExtension(const std::string& path, const std::string& extension)
{
    const std::string dotted = "." + extension;
    if (!extension.empty() && endsWith(path, dotted))
        return path.substr(0, path.size() - dotted.size());
    return path;
}

// The known modes give exact fractions, so the NTSC rates carry no rounding error. Modes 5 and 6,
// like 10 and 11, share a duration; what tells them apart is the drop-frame choice in withSeconds.
CMTime frameDurationOfMode(int mode, double rate)
{
    switch (mode) {
    case 1: return CMTimeMake(1001, 24000);
    case 2: return CMTimeMake(1, 24);
    case 3: return CMTimeMake(1, 25);
    case 5:
    case 6: return CMTimeMake(1001, 30000);
    case 7: return CMTimeMake(1, 30);
    case 8: return CMTimeMake(1, 50);
    case 10:
    case 11: return CMTimeMake(1001, 60000);
    case 12: return CMTimeMake(1, 60);
    default: break;
    }
    // Written as a negation so that NaN, for which every ordered comparison is false, ends up at
    // 1/30 together with zero and negative rates.
    if (!(rate > 0.0) || !std::isfinite(rate))
        return CMTimeMake(1, 30);
    return CMTimeMakeWithSeconds(1.0 / rate, 600000);
}

} // namespace

// --- Settings -------------------------------------------------------------------------------

const char* QVShareSetting::kindName(Kind kind)
{
    switch (kind) {
    case Kind::movie: return "movie";
    case Kind::imageSequence: return "imageSequence";
    case Kind::audio: return "audio";
    }
    // Reached only by a value cast from outside the enumeration.
    return "movie";
}

// Checks the fields in order and stops at the first bad one, so the caller gets a whole setting or
// none, with the reason in error when that is not null. Unknown keys are ignored. The
// post-processing, source-property and stomp fields are not read from the file and keep their
// defaults.
std::optional<QVShareSetting> QVShareSetting::fromJson(const rt::Json& json, std::string* error)
{
    auto fail = [&](const std::string& why) -> std::optional<QVShareSetting> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!json.isObject())
        return fail("a setting is a JSON object");
    QVShareSetting setting;
    const rt::Json* name = json.find("name");
    if (!name || !name->isString() || name->asString().empty())
        return fail("the setting has no name");
    setting.name = name->asString();
    const rt::Json* kind = json.find("kind");
    // A missing kind becomes an empty string, which matches none of the three names and fails
    // below; it does not fall back to the default movie.
    const std::string kindText = kind ? kind->asString() : std::string();
    if (kindText == "movie")
        setting.kind = Kind::movie;
    else if (kindText == "imageSequence")
        setting.kind = Kind::imageSequence;
    else if (kindText == "audio")
        setting.kind = Kind::audio;
    else
        return fail("\"" + setting.name + "\": kind is movie, imageSequence or audio");
    if (const rt::Json* codec = json.find("codec"))
        setting.videoCodecType = codec->asString();
    if (setting.videoCodecType.size() > 4)
        return fail("\"" + setting.name + "\": a codec type has at most four characters");
    if (const rt::Json* container = json.find("container"))
        setting.container = container->asString();
    if (const rt::Json* extension = json.find("extension"))
        setting.extension = extension->asString();
    // outputURL and frameFile put their own dot in front of the extension, so "mov" passes while
    // ".mov" and "a/b" are refused. A missing key fails here too, as an empty string.
    if (setting.extension.empty() || setting.extension.find_first_of("/.") != std::string::npos)
        return fail("\"" + setting.name + "\": the extension is a name without dot or slash");
    // Absent and empty differ: without the key supportedColorSpaces stays unset, while an empty
    // array sets an empty list.
    if (const rt::Json* spaces = json.find("colorSpaces")) {
        if (!spaces->isArray())
            return fail("\"" + setting.name + "\": colorSpaces is an array");
        std::vector<QVShareColorSpace> list;
        for (std::size_t i = 0; i < spaces->size(); ++i) {
            const rt::Json& item = spaces->at(i);
            const rt::Json* spec = item.find("spec");
            if (!spec || !spec->isInteger())
                return fail("\"" + setting.name + "\": each colour space has an integer spec");
            QVShareColorSpace space;
            space.colorSpec = static_cast<QVShareColorSpec>(spec->asInteger());
            if (const rt::Json* wide = item.find("wide"))
                space.isWideColorGamut = wide->asBool();
            list.push_back(space);
        }
        setting.supportedColorSpaces = std::move(list);
    }
    if (const rt::Json* audio = json.find("audio"))
        setting.supportsAudio = audio->asBool();
    return setting;
}

// A parse failure passes the parser's message on as it is; for a file that parses but is no
// setting, the path is put in front of the reason.
std::optional<QVShareSetting> QVShareSetting::settingWithContentsOfFile(const std::string& path, std::string* error)
{
    rt::Json json;
    std::string why;
    rt::Json::Limits limits;
    limits.maxBytes = 64 * 1024;
    if (!rt::Json::parseFile(path, json, why, limits)) {
        if (error)
            *error = why;
        return std::nullopt;
    }
    std::optional<QVShareSetting> setting = fromJson(json, &why);
    if (!setting && error)
        *error = path + ": " + why;
    return setting;
}

const std::vector<QVShareSetting>& QVShareSettings::all()
{
    // The first caller fills the list while other threads calling at that moment wait for it, as
    // C++ guarantees for a local static. Files added later are not seen until the next run.
    static const std::vector<QVShareSetting> settings = [] {
        std::vector<QVShareSetting> found;
        const std::shared_ptr<rt::Bundle> bundle = QVTalvexBundle();
        if (!bundle)
            return found;
        const std::filesystem::path folder = std::filesystem::path(bundle->resourcesPath()) / "ExportSettings";
        std::error_code error;
        std::vector<std::filesystem::path> files;
        // With the error_code argument a missing folder gives an empty range where the plain
        // constructor would throw.
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.path().extension() == ".json")
                files.push_back(entry.path());
        // Directory order is unspecified. Sorting fixes the order of the list, and with it which
        // setting named finds when two files use the same name.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            std::string why;
            // A bad file is logged and left out, so it does not cost the others.
            if (std::optional<QVShareSetting> setting = QVShareSetting::settingWithContentsOfFile(file.string(), &why))
                found.push_back(std::move(*setting));
            else
                rt::Log::error("QVShareSettings: " + why);
        }
        return found;
    }();
    return settings;
}

const QVShareSetting* QVShareSettings::named(const std::string& name)
{
    for (const QVShareSetting& setting : all())
        if (setting.name == name)
            return &setting;
    return nullptr;
}

// --- Timecodes ------------------------------------------------------------------------------

QVShareTimecode QVShareTimecode::withTime(const CMTime& time, const CMTime& frameDuration, bool dropFrame,
                                          std::uint32_t audioFrameRate)
{
    QVShareTimecode timecode;
    timecode.time = time;
    timecode.frameDuration = frameDuration;
    timecode.dropFrame = dropFrame;
    timecode.audioFrameRate = audioFrameRate;
    return timecode;
}

QVShareTimecode QVShareTimecode::withSeconds(double seconds, double rate, int timecodeMode,
                                             std::uint32_t audioFrameRate)
{
    QVShareTimecode timecode;
    timecode.frameDuration = frameDurationOfMode(timecodeMode, rate);
    // In units of 1/600000 s a frame of each mode above is a whole number, for example 25025 for
    // mode 1 and 24000 for mode 3, so frame starts can be held exactly.
    timecode.time = CMTimeMakeWithSeconds(seconds, 600000);
    timecode.dropFrame = timecodeMode == 5 || timecodeMode == 10;
    timecode.timecodeMode = timecodeMode;
    timecode.audioFrameRate = audioFrameRate;
    return timecode;
}

double QVShareTimecode::seconds() const
{
    return CMTimeGetSeconds(time);
}

// Rounds to the nearest frame because a frame start held as a double may come out just below a
// whole number: 2.9999 counts as 3. A frame duration that is zero, negative or NaN gives 0.
std::int64_t QVShareTimecode::signedVideoFrames() const
{
    const double frame = CMTimeGetSeconds(frameDuration);
    if (!(frame > 0.0))
        return 0;
    return static_cast<std::int64_t>(std::llround(seconds() / frame));
}

std::string QVShareTimecode::text() const
{
    const double frameSeconds = CMTimeGetSeconds(frameDuration);
    const double rate = frameSeconds > 0.0 ? 1.0 / frameSeconds : 30.0;
    const auto nominal = static_cast<std::int64_t>(std::llround(rate));
    // 29.97 is about 0.03 away from 30 and counts as fractional; the margin of 0.001 absorbs the
    // division error of whole rates.
    const bool ntsc = std::fabs(rate - double(nominal)) > 1e-3;
    std::int64_t frames = signedVideoFrames();
    const bool negative = frames < 0;
    if (negative)
        frames = -frames;
    // ckSource sets dropFrame whatever the project's rate, so this test is what keeps 23.976, 24,
    // 25 and 30 fps counting straight.
    const bool drop = dropFrame && ntsc && (nominal == 30 || nominal == 60);
    if (drop) {
        // Frame numbers 0 and 1 (0 to 3 at 59.94) are skipped at the start of
        // every minute but each tenth.
        const std::int64_t dropped = nominal == 30 ? 2 : 4;
        // At 29.97 ten minutes hold 18000 - 18 = 17982 frames, and a minute that skips numbers
        // holds 1798.
        const std::int64_t perTenMinutes = nominal * 600 - dropped * 9;
        const std::int64_t perMinute = nominal * 60 - dropped;
        const std::int64_t tens = frames / perTenMinutes;
        const std::int64_t rest = frames % perTenMinutes;
        std::int64_t added = dropped * 9 * tens;
        // The first minute of each ten skips nothing, hence the subtraction. Frame 1799 gives 1797
        // / 1798 = 0 and reads 00:00:59;29; frame 1800 gives 1, becomes 1802 and reads
        // 00:01:00;02.
        if (rest >= dropped)
            added += dropped * ((rest - dropped) / perMinute);
        frames += added;
    }
    // A rate below one half rounds to 0, and dividing by it would fail.
    const std::int64_t fps = nominal > 0 ? nominal : 30;
    const std::int64_t ff = frames % fps;
    const std::int64_t totalSeconds = frames / fps;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s%02lld:%02lld:%02lld%c%02lld", negative ? "-" : "",
                  static_cast<long long>(totalSeconds / 3600), static_cast<long long>((totalSeconds / 60) % 60),
                  static_cast<long long>(totalSeconds % 60), drop ? ';' : ':', static_cast<long long>(ff));
    return buffer;
}

// --- Sources and targets ----------------------------------------------------------------------

QVShareSource QVShareSource::sourceWithURL(const std::string& url)
{
    QVShareSource source;
    source.url = url;
    return source;
}

QVShareSource QVShareSource::sourceWithMediaServerAttributes(const std::string& url,
                                                             rt::PropertyList::Dictionary attributes)
{
    QVShareSource source = sourceWithURL(url);
    source.mediaServerAttributes = std::move(attributes);
    return source;
}

std::string QVShareTarget::outputURL() const
{
    if (setting.kind == QVShareSetting::Kind::imageSequence)
        return frameFile(0);
    const std::string dotted = "." + setting.extension;
    if (endsWith(explicitDestinationURL, dotted))
        return explicitDestinationURL;
    return explicitDestinationURL + dotted;
}

// The extension is taken off before the number goes in, so it does not appear twice: "shot.png"
// and frame 12 give "shot.0012.png". Frame 12345 keeps all five digits.
std::string QVShareTarget::frameFile(std::int64_t frame) const
{
    char number[32];
    std::snprintf(number, sizeof number, "%04lld", static_cast<long long>(frame));
    return withoutExtension(explicitDestinationURL, setting.extension) + "." + number + "." + setting.extension;
}

// --- The encoding application and the media server -----------------------------------------

namespace {

std::mutex gWorkspaceMutex;
std::atomic<bool> gStandaloneRenderer{true};
std::once_flag gRendererRegistration;
std::atomic<bool> gRendererRegistered{false};

} // namespace

QVShareWorkspace& QVShareWorkspace::sharedWorkspace()
{
    static QVShareWorkspace workspace;
    return workspace;
}

// Hands out a copy, so the function runs without the mutex held and may itself call setHandoff
// without a deadlock.
QVShareWorkspace::Handoff QVShareWorkspace::handoff() const
{
    std::lock_guard lock(gWorkspaceMutex);
    return _handoff;
}

void QVShareWorkspace::setHandoff(Handoff handoff)
{
    std::lock_guard lock(gWorkspaceMutex);
    _handoff = std::move(handoff);
}

bool QVShareWorkspace::isEncodraInstalled() const { return static_cast<bool>(handoff()); }

int QVShareWorkspace::EncodraRequiredAlert() const
{
    rt::Alert alert;
    alert.message = QVLocalizedUTF8("Encodra Required Alert Message");
    alert.informativeText = QVLocalizedUTF8("Encodra Required Alert Informative Text");
    alert.buttons = {QVLocalizedUTF8("Encodra Required Alert Store Button"),
                     QVLocalizedUTF8("Encodra Required Alert Cancel Button")};
    // The first button asks for the application store's page.
    return rt::Interaction::current().runAlert(alert) == 1000 ? 1 : 0;
}

bool QVShareWorkspace::openInEncodra(const QVShareBatch& batch) const
{
    // One copy serves for both the test and the call, so a hand-off removed by another thread in
    // between is not called empty.
    const Handoff give = handoff();
    return give && give(batch);
}

bool QVShareWorkspace::openApplicationStorePage() const
{
    return rt::Workspace::current().openURL(kEncodraStorePage);
}

void ZavrinMediaServer::setIsStandaloneRenderer(bool standalone) { gStandaloneRenderer = standalone; }

bool ZavrinMediaServer::isStandaloneRenderer() { return gStandaloneRenderer; }

void ZavrinMediaServer::registerMediaServerRenderer()
{
    std::call_once(gRendererRegistration, [] { gRendererRegistered = true; });
}

bool ZavrinMediaServer::isRendererRegistered() { return gRendererRegistered; }
