/*
 * Gives the application small free functions for clocks, random numbers, file reading, rectangle
 * corners, texture limits, frame and sample arithmetic, and PNG images of bitmaps. The texture
 * functions share two replaceable hooks behind one mutex, and every size clamp runs through a
 * single template that asks for the limit, clamps, and then alerts. The frame and sample
 * conversions share a lookup that picks a cadence table for certain rates and leaves other rates
 * to a direct formula. Apart from the hooks and the state of random(), calls do not depend on
 * earlier ones.
 */
#include <Talvex/Application/QVUtilities.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWException.h>
#include <rasterine/RSInfo.h>
#include <runtime/Log.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <new>
#include <mutex>
#include <string>
#include <utility>

namespace {

// Reads a steady clock, so the count does not jump when the system time is set. Its zero point is
// unspecified: only differences mean anything, not dates.
std::uint64_t microsecondCounter()
{
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

// ---- Texture clamp hooks ----

constexpr double kDefaultMaxTextureSize = 16384.0;

// Guards both hooks below. It is not recursive, so no hook may be called while it is held.
std::mutex gHookMutex;
QVMaxTextureSizeQuery gMaxTextureSizeQuery;
QVTooLargeAlert gTooLargeAlert;

double maxTextureSize(int bitsPerChannel)
{
    // The hook is copied under the lock and called after release, so a query may itself replace
    // the hooks without deadlocking.
    QVMaxTextureSizeQuery query;
    {
        std::lock_guard<std::mutex> guard(gHookMutex);
        query = gMaxTextureSizeQuery;
    }
    if (query)
        return query(bitsPerChannel);
    // The graphics layer answers once a context exists.
    const int limit = RSInfo::getMaxTextureSize(0, bitsPerChannel);
    // A limit of zero or less counts as no answer and gives 16384. An installed query skips this
    // check, and its result is used as it is.
    return limit > 0 ? double(limit) : kDefaultMaxTextureSize;
}

// Tells the user, or the log, about a clamp that has already been applied. Returning early without
// a UI therefore silences the message but leaves the sizes clamped. A null theApp does not count
// as running without a UI.
void showTooLargeAlert(const KWString& objectName, int bitsPerChannel, double limit)
{
    if (theApp && theApp->noUI)
        return;
    QVTooLargeAlert alert;
    {
        std::lock_guard<std::mutex> guard(gHookMutex);
        alert = gTooLargeAlert;
    }
    const KWString message = QVLocalizedString("Object is too big message");
    if (alert) {
        alert(objectName, message, true, bitsPerChannel, limit);
        return;
    }
    rt::Log::warning(objectName.toUTF8() + ": " + message.toUTF8() + " (" + std::to_string(bitsPerChannel) +
                     " bits per channel, limit " + std::to_string(static_cast<long long>(limit)) + ")");
}

// Both sizes are clamped before the single alert, and zeros are raised last, without an alert.
// With a limit of 16384, 20000 x 0 becomes 16384 x 1 after one alert. Negative sizes pass through
// unchanged. For integer sizes the limit loses its fraction.
template <class T>
void clampSizes(const KWString& objectName, T* width, T* height, int bitsPerChannel)
{
    const double limit = maxTextureSize(bitsPerChannel);
    bool clamped = false;
    for (T* value : {width, height}) {
        if (value && static_cast<double>(*value) > limit) {
            *value = static_cast<T>(limit);
            clamped = true;
        }
    }
    if (clamped)
        showTooLargeAlert(objectName, bitsPerChannel, limit);
    for (T* value : {width, height})
        if (value && *value == 0)
            *value = 1;
}

// ---- Cadence tables ----

struct Cadence {
    // Holds frames + 1 ascending entries, from 0 up to the value of samples, so entry i + 1 exists
    // for every frame i of the cycle.
    const std::int32_t* table;
    int frames;  // frames per cycle
    std::int64_t samples; // samples per cycle
};

// Picks the table for a rate pair, and leaves out untouched when it returns false. Tables serve
// only rates divided by 1.001, where a frame is not always a whole number of samples but a cycle
// is: 5 frames at 30 / 1.001 last 5 x 1601.6 = 8008 samples at 48000. Comparing floats exactly
// works because these sample rates are exactly representable.
bool findCadence(int fps, bool rateFlag, float sampleRate, Cadence& out)
{
    if (!rateFlag)
        return false;
    if (fps == 30) {
        if (sampleRate == 32000.0f)
            out = {gFrameToSample30fps32k, 15, 16016};
        else if (sampleRate == 44100.0f)
            out = {gFrameToSample30fps44k, 100, 147147};
        else if (sampleRate == 48000.0f)
            out = {gFrameToSample30fps48k, 5, 8008};
        else
            return false;
        return true;
    }
    if (fps == 24 && sampleRate == 48000.0f) {
        out = {gFrameToSample24fps48k, 1, 2002};
        return true;
    }
    return false;
}

} // namespace

// ---- Clocks and numbers ----

std::uint32_t QVGetTime()
{
    // The mask comes before the division, so the result runs from 0 to 4294967 and then restarts.
    // Plain 32-bit unsigned subtraction does not give the elapsed time across that restart.
    return static_cast<std::uint32_t>(microsecondCounter() & 0xFFFFFFFFu) / 1000u;
}

double QVGetTimeInSeconds()
{
    const std::uint64_t counter = microsecondCounter();
    const auto low = static_cast<std::uint32_t>(counter & 0xFFFFFFFFu);
    const auto high = static_cast<std::uint32_t>(counter >> 32);
    // The high word counts units of 2^32 microseconds. A counter of 5000000000 splits into high 1
    // and low 705032704, giving 705.032704 + 4294.967296 = 5000 seconds.
    return static_cast<double>(low) / 1000000.0 + static_cast<double>(high) * 4294.967296;
}

float QVRandomFloat(float a, float b)
{
    // The largest values of random() round up to 2^31 as a float, so the factor can reach 1 and b
    // itself can be returned.
    const auto r = static_cast<float>(random());
    return a + r * (1.0f / 2147483648.0f) * (b - a);
}

// ---- Files ----

char* QVFileToString(const char* path)
{
    if (!path)
        return nullptr;
    std::FILE* file = std::fopen(path, "r");
    if (!file)
        return nullptr;
    char* buffer = nullptr;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long length = std::ftell(file);
        if (length >= 0 && std::fseek(file, 0, SEEK_SET) == 0) {
            const auto size = static_cast<std::size_t>(length);
            // A folder measures as LONG_MAX; nothrow keeps absurd sizes a plain failure.
            if (size < static_cast<std::size_t>(LONG_MAX))
                buffer = new (std::nothrow) char[size + 1];
            // An empty file gives a buffer holding only the terminator, not null. The length is
            // not returned, so a zero byte inside the file looks like its end to string functions.
            if (buffer) {
                buffer[size] = '\0';
                if (std::fread(buffer, 1, size, file) < size) {
                    delete[] buffer;
                    buffer = nullptr;
                }
            }
        }
    }
    std::fclose(file);
    return buffer;
}

// ---- Geometry ----

void QVGetCornersFromBounds3d(const KWRect<double>& bounds, float (*corners)[3])
{
    const auto x = static_cast<float>(bounds.x);
    const auto y = static_cast<float>(bounds.y);
    const auto w = static_cast<float>(bounds.width);
    const auto h = static_cast<float>(bounds.height);
    QVGetCornersFromBounds3d(x, x + w, y, y + h, corners);
}

// The corners go round the rectangle in order, so neighbouring rows share an edge. The caller must
// provide room for four rows.
void QVGetCornersFromBounds3d(float left, float right, float bottom, float top, float (*corners)[3])
{
    const float points[4][2] = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
    for (int i = 0; i < 4; ++i) {
        corners[i][0] = points[i][0];
        corners[i][1] = points[i][1];
        corners[i][2] = 0.0f;
    }
}

// ---- Texture size ----

double QVGetMaxTextureSize(int bitsPerChannel) { return maxTextureSize(bitsPerChannel); }

// The old query is handed back so that a caller can restore it later. A call already under way on
// another thread keeps using its own copy, so whatever the old query refers to must outlive that
// call.
QVMaxTextureSizeQuery QVSetMaxTextureSizeQuery(QVMaxTextureSizeQuery query)
{
    std::lock_guard<std::mutex> guard(gHookMutex);
    return std::exchange(gMaxTextureSizeQuery, std::move(query));
}

QVTooLargeAlert QVSetTooLargeAlert(QVTooLargeAlert alert)
{
    std::lock_guard<std::mutex> guard(gHookMutex);
    return std::exchange(gTooLargeAlert, std::move(alert));
}

void QVClampBoundsToMaxTextureSize(const KWString& objectName, double* width, double* height, int bitsPerChannel)
{
    clampSizes(objectName, width, height, bitsPerChannel);
}

void QVClampBoundsToMaxTextureSize(const KWString& objectName, std::uint32_t* width, std::uint32_t* height,
                                   int bitsPerChannel)
{
    clampSizes(objectName, width, height, bitsPerChannel);
}

void QVClampBoundsToMaxTextureSize(const KWString& objectName, KWRect<double>* bounds, int bitsPerChannel)
{
    if (bounds)
        clampSizes(objectName, &bounds->width, &bounds->height, bitsPerChannel);
}

// ---- Audio and video time ----

const std::int32_t gFrameToSample30fps32k[16] = {0,    1068, 2135,  3203,  4271,  5339,  6406,  7474,
                                                 8542, 9610, 10677, 11745, 12813, 13881, 14948, 16016};

// A frame lasts 1471.47 samples, so the steps mix 1471 and 1472. The entries are not simply the
// nearest whole numbers: frame 1 starts at 1472, so recomputing them by rounding would shift
// positions.
const std::int32_t gFrameToSample30fps44k[101] = {
    0,      1472,   2943,   4415,   5886,   7358,   8829,   10301,  11772,  13244,  14715,  16187,  17658,
    19130,  20601,  22073,  23544,  25016,  26487,  27959,  29430,  30902,  32373,  33844,  35315,  36787,
    38258,  39730,  41201,  42673,  44144,  45616,  47087,  48559,  50030,  51502,  52973,  54445,  55916,
    57388,  58859,  60331,  61802,  63274,  64745,  66217,  67688,  69159,  70630,  72102,  73573,  75045,
    76516,  77988,  79459,  80931,  82402,  83874,  85345,  86817,  88288,  89760,  91231,  92703,  94174,
    95646,  97117,  98589,  100060, 101532, 103003, 104474, 105945, 107417, 108888, 110360, 111831, 113303,
    114774, 116246, 117717, 119189, 120660, 122132, 123603, 125075, 126546, 128018, 129489, 130961, 132432,
    133904, 135375, 136847, 138318, 139790, 141261, 142733, 144204, 145676, 147147};

const std::int32_t gFrameToSample30fps48k[6] = {0, 1602, 3203, 4805, 6406, 8008};

const std::int32_t gFrameToSample24fps48k[2] = {0, 2002};

// Works on the absolute frame and restores the sign at the end. Without a table the position is
// calculated directly and rounded: frame 1 at 60 / 1.001 and 48000 is 800.8, so 801. With a table,
// whole cycles are added to an offset looked up within one cycle: frame 7 at 30 / 1.001 and 48000
// is 8008 + 3203 = 11211.
std::int64_t QVSoundSampleFromFrameInt(double frame, int fps, bool rateFlag, float sampleRate)
{
    const bool negative = frame < 0.0;
    const double a = std::fabs(frame);
    double samples = 0.0;
    Cadence cadence{};
    if (!findCadence(fps, rateFlag, sampleRate, cadence)) {
        if (fps == 0)
            return 0;
        samples = a * static_cast<double>(sampleRate) / static_cast<double>(fps);
        if (rateFlag)
            samples *= 1.001;
        samples = std::round(samples);
    } else {
        const double frames = cadence.frames;
        const double cycles = std::floor(a / frames);
        // Negative frames are read from the end of a cycle, so the cadence carries on unbroken
        // through zero. At 44100, frame -1 looks up entry 99 and gives -(147147 - 145676) = -1471,
        // while frame 1 gives 1472.
        const double x = negative ? (cycles + 1.0) * frames - a : a - cycles * frames;
        double whole = std::floor(x);
        double fraction = x - whole;
        if (whole > frames) { // guards against rounding past the cycle
            whole = frames;
            fraction = 0.0;
        }
        const auto i = static_cast<int>(whole);
        double offset = cadence.table[i];
        // A negative whole multiple of the cycle lands on the last entry, which has no successor,
        // so interpolation is skipped there. Elsewhere the part frame is rounded to a sample:
        // frame 1.5 at 48000 is 1602 + 801 = 2403.
        if (i < cadence.frames)
            offset += std::floor(fraction * (cadence.table[i + 1] - cadence.table[i]) + 0.5);
        const double cycleSamples = static_cast<double>(cadence.samples);
        samples = cycles * cycleSamples + (negative ? cycleSamples - offset : offset);
    }
    const auto result = static_cast<std::int64_t>(samples);
    return negative ? -result : result;
}

std::int64_t QVAudioSampleFromFrame(double frameCount, int fps, bool rateFlag, float sampleRate, double endFrame)
{
    if (frameCount == 0.0)
        return 0;
    if (endFrame == 0.0)
        return QVSoundSampleFromFrameInt(frameCount, fps, rateFlag, sampleRate);
    // Subtracting two rounded positions makes adjoining spans add up exactly. At 30 / 1.001 and
    // 48000, the frame ending at 1 has 1602 samples and the one ending at 2 has 1601, together the
    // 3203 at which frame 2 starts.
    return QVSoundSampleFromFrameInt(endFrame, fps, rateFlag, sampleRate) -
           QVSoundSampleFromFrameInt(endFrame - frameCount, fps, rateFlag, sampleRate);
}

double QVAudioFrameFromSample(double sample, float sampleRate, int fps, bool rateFlag, double* samplesIntoFrame)
{
    Cadence cadence{};
    if (!findCadence(fps, rateFlag, sampleRate, cadence)) {
        double frames = rateFlag ? sample / 1.001 : sample;
        frames = frames * static_cast<double>(fps) / static_cast<double>(sampleRate);
        if (samplesIntoFrame) {
            // The fraction of the frame, in samples of that frame.
            double whole = 0.0;
            double samplesPerFrame = static_cast<double>(sampleRate) / static_cast<double>(fps);
            if (rateFlag)
                samplesPerFrame *= 1.001;
            *samplesIntoFrame = std::modf(frames, &whole) * samplesPerFrame;
        }
        return frames;
    }
    const double cycleSamples = static_cast<double>(cadence.samples);
    // Rounding down keeps s at zero or above for negative samples too. At 30 / 1.001 and 48000,
    // sample -1602 gives cycle -1 and s = 6406, which is entry 4, so the frame is -5 + 4 = -1.
    const double cycles = std::floor(sample / cycleSamples);
    const double s = sample - cycles * cycleSamples;
    int low = 0;
    // The search keeps table[low] <= s, with high either above s or one past the last entry.
    // Starting high there lets every entry be tested without reading beyond the table.
    int high = cadence.frames + 1;
    while (high - low > 1) {
        const int mid = (low + high) / 2;
        if (cadence.table[mid] <= s)
            low = mid;
        else
            high = mid;
    }
    if (low >= cadence.frames) // only reachable through rounding of s
        low = cadence.frames - 1;
    const double start = cadence.table[low];
    // Divides by this frame's own length, so the fraction follows the cadence: sample 2403 at
    // 48000 lies 801 into a frame of 1601, giving about 1.5003.
    const double frames = cycles * cadence.frames + low + (s - start) / (cadence.table[low + 1] - start);
    if (samplesIntoFrame)
        *samplesIntoFrame = s - start;
    return frames;
}

// Does not use the cadence tables, so it can differ from them by a sample: 2002/30000 s at 48000
// is 3203.2 and becomes 3204, where the table has 3203. A fraction in sampleRate is dropped.
CMTime QVAudioSampleTimeFromFrameTime(CMTime time, float sampleRate)
{
    return CMTimeConvertScale(time, static_cast<CMTimeScale>(sampleRate), kCMTimeRoundingMethod_RoundAwayFromZero);
}

// Any part of a unit counts as a whole one: 1602/48000 s in timescale 30 is 1.00125 and becomes 2.
CMTime QVAudioFrameTimeFromSampleTime(CMTime time, int timescale)
{
    return CMTimeConvertScale(time, static_cast<CMTimeScale>(timescale), kCMTimeRoundingMethod_RoundAwayFromZero);
}

QVEncodedImage CreateCGImageFromKWBitmap(const std::shared_ptr<KWBitmap>& bitmap)
{
    return CreateNSImageFromKWBitmap(bitmap, 1.0);
}

QVEncodedImage CreateNSImageFromKWBitmap(const std::shared_ptr<KWBitmap>& bitmap, double scale)
{
    QVEncodedImage image;
    if (!bitmap)
        return image;
    try {
        // The sizes are filled in only after encoding succeeds, so a caught failure returns an
        // image with no data and zero sizes. Exceptions other than KWException pass to the caller.
        image.png = KWImageIO::encodePNG(*bitmap);
    } catch (const KWException& e) {
        rt::Log::warning(std::string("cannot make an image of a bitmap: ") + e.what());
        return image;
    }
    // Written as a negated test so that NaN also falls back to 1.
    if (!(scale > 0))
        scale = 1.0;
    image.pixelWidth = bitmap->getWidth();
    image.pixelHeight = bitmap->getHeight();
    image.width = image.pixelWidth / scale;
    image.height = image.pixelHeight / scale;
    return image;
}

bool QVIsImageSequenceURL(const KWURL& url) { return url.isSequence(); }

std::optional<std::vector<KWURL>> QVImageSequenceURLs(const KWURL& url)
{
    if (!url.isSequence())
        return std::nullopt;
    std::vector<KWURL> frames;
    const long count = url.getSequenceLength();
    frames.reserve(static_cast<std::size_t>(count));
    for (long index = 0; index < count; ++index) {
        const KWURL frame = url.getURLforIndex(index);
        // Skipped frames leave no gap, so a position in the result can be lower than the frame's
        // index in the sequence.
        if (frame.isEmpty())
            continue;
        const KWURL folder = frame.getContainingFolder();
        if (folder.isEmpty()) {
            frames.push_back(frame);
            continue;
        }
        std::string path = folder.getPath().toUTF8();
        // The separator is added only when missing, so a root folder does not produce a double
        // slash.
        if (path.back() != '/')
            path += '/';
        frames.push_back(KWURL(KWString(path + frame.getFilename().toUTF8())));
    }
    return frames;
}
