// plexa waveform FILE --track ID|NAME --pixels-per-second P [--height H] -o OUT.png: the
// waveform strip of an audio track as the audio timeline draws it.

#include "ErrorText.h"
#include "CommandOptions.h"
#include "Commands.h"
#include "HeadlessSession.h"
#include "RenderOutput.h"

#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVTimelineViewAudio.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWAudioBuffer.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace plexa {

namespace {

// Draws the waveform of one audio track over the length of its bar and writes it as a PNG.
// waveformCommand() checks arguments and output before it starts the engine, finds the track, and
// works out the bar's size in pixels and the duration of a chunk. It then walks the track chunk by
// chunk, rasterising peak data into a small bitmap and copying that into the strip. Two clocks are
// in play: the bar is measured in scene time, while chunks and samples are in the track's own
// time, which differs by the root channel's offset.
struct WaveformArguments {
    const char* file = nullptr;
    const char* out = nullptr;
    std::string track;
    // A scale of 0 stands for "not given": the option's reader accepts only numbers above 0, so
    // the command can test for it after parsing.
    double pps = 0, height = 34;
    bool json = false, overwrite = false;
};

CommandOptions waveformOptions(WaveformArguments& a)
{
    return CommandOptions(
               "waveform", {"FILE --track ID|NAME --pixels-per-second P [--height H] [--overwrite] [--json] -o OUT.png"},
               "Writes the waveform of an audio track over its whole bar as the audio timeline draws\n"
               "it at P pixels a second: chunks of ten pixels' worth of whole samples, each from the\n"
               "track's peak data, one column per pixel, in the waveform colour on transparency,\n"
               "H pixels high (default 34, the waveform of a 40-point bar).",
               "Exit codes: 0 written, 1 the track has no sound to draw, 2 usage or unknown track,\n"
               "3 FILE unreadable, 4 OUT exists (without --overwrite) or cannot be written.")
        .text("--track", "ID|NAME", "the audio track, by identifier or name", a.track)
        .custom("--pixels-per-second", "P", "the timeline's scale",
                [&a](const char* v) {
                    double d = 0;
                    if (!readFiniteNumber(v, d) || !(d > 0 && d <= 1e6))
                        return std::string("a number above 0, up to 1000000");
                    a.pps = d;
                    return std::string();
                })
        .number("--height", "H", "the strip's height in pixels (default 34)", a.height, 1, 4096)
        .text("-o|--output", "OUT.png", "the PNG file written", a.out)
        .flag("--overwrite", "replace OUT if it exists", a.overwrite)
        .flag("--json", "one JSON object on standard output", a.json)
        .operand("FILE", a.file);
}

} // namespace

void waveformUsage()
{
    WaveformArguments a;
    waveformOptions(a).printUsage();
}

int waveformCommand(int argc, char** argv)
{
    WaveformArguments a;
    // Kept in a variable because the checks after parsing report through the same object.
    const CommandOptions options = waveformOptions(a);
    if (const int status = options.parse(argc, argv); status >= 0)
        return status;
    if (a.track.empty())
        return options.usageError("--track ID|NAME is missing");
    if (!(a.pps > 0))
        return options.usageError("--pixels-per-second P is missing");
    if (!a.out)
        return options.usageError("-o OUT.png is missing");
    // The comparison is exact, so "strip.PNG" is refused as well. A wrong extension is caught
    // before any project is opened.
    if (std::filesystem::path(a.out).extension() != ".png")
        return options.usageError("the strip is written as a PNG file (OUT.png)");
    const char* file = a.file;
    const char* out = a.out;
    const std::string& trackName = a.track;
    const double pps = a.pps, height = a.height;
    const bool json = a.json, overwrite = a.overwrite;
    std::error_code error;
    // With an error code passed in, exists() does not throw. A path that cannot be examined gives
    // false and is reported like an absent one.
    if (!std::filesystem::exists(file, error)) {
        std::fprintf(stderr, "plexa: %s: no such file\n", file);
        return 3;
    }
    if (const int refused = refuseOutput(file, out, overwrite))
        return refused;

    HeadlessSession session(HeadlessSession::Application::headless);
    QVDocument document(false);
    QVObjectManipulator* object = nullptr;
    if (const int failed = openSceneObject(document, session, file, trackName, &object))
        return failed;
    // The lookup accepts any kind of object that matches the key, so the type has to be checked
    // here.
    auto* track = dynamic_cast<QVAudioTrack*>(object);
    if (!track) {
        std::fprintf(stderr, "plexa: %s: \"%s\" is not an audio track\n", file, trackName.c_str());
        return 2;
    }
    QVScene* scene = document.getScene();
    const double rate = scene->getSettings().audioSampleRate;
    // The time one pixel covers, in billionths of a second: at 100 pixels a second it is
    // 10000000/1000000000. Even at the upper limit of 1000000 pixels a second, 1000 units remain.
    const CMTime spp = CMTimeMakeWithSeconds(1.0 / pps, 1000000000);
    const CMTime chunk = QVTimelineViewAudio::chunkDurationFor(rate, spp);
    // Without a numeric chunk duration or a channel there is nothing to step by or to draw, so the
    // command stops before it computes with either.
    if (!CMTIME_IS_NUMERIC(chunk) || track->getChannelCount() == 0) {
        std::fprintf(stderr, "plexa: %s: \"%s\" has no sound to draw (sample rate %g, %u channels)\n", file,
                     trackName.c_str(), rate, track->getChannelCount());
        return 1;
    }

    // The bar: the track's extent in scene time; chunks in the track's own time.
    const KWTimeRange extent = track->getTimeExtent();
    const CMTime o = track->getRootChannel() ? track->getRootChannel()->getTimeOffset() : kCMTimeZero;
    // Rounds to the nearest pixel. The extra 1e-7 lifts values that arithmetic error left just
    // short of a half: 12.49999995 becomes 13, not 12.
    auto points = [&](const CMTime& t) { return std::floor(CMTimeGetSeconds(t) * pps + 0.5 + 1e-7); };
    const double x0 = points(extent.start);
    // Each end is rounded by itself and then subtracted. At 100 pixels a second, a bar from 1.004
    // to 3.006 seconds runs from pixel 100 to 301 and is 201 wide, where rounding its length alone
    // would give 200. A very short bar still gets one column.
    const auto width = static_cast<std::uint32_t>(std::max(1.0, points(extent.getEnd()) - x0));
    // A fraction is cut off, so 34.9 gives 34 rows. The option's lower bound of 1 keeps at least
    // one row.
    const auto H = static_cast<std::uint32_t>(height);
    const auto chunkPixels = static_cast<std::uint32_t>(std::max(1.0, points(chunk)));
    // The exact width of a chunk, which may be fractional, is kept beside the whole number of
    // columns it is rasterised in: 10.4 against 10, for instance.
    const double w = CMTimeGetSeconds(chunk) * pps;
    const CMTime start = KW_CMTimeSaferSubtract(extent.start, o);
    const CMTime end = KW_CMTimeSaferSubtract(extent.getEnd(), o);

    KWBitmap strip(static_cast<int>(width), static_cast<int>(H), KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(),
                   false);
    // Zero bytes are transparent pixels, so whatever no chunk covers stays clear. Going through
    // each row's address makes no assumption about padding between rows.
    for (std::uint32_t y = 0; y < H; ++y)
        std::memset(strip.getRowAddress(static_cast<int>(y)), 0, static_cast<std::size_t>(width) * 4);
    // Chunks start at multiples of their duration in the track's time, not at the bar's edge, so
    // trimming the bar does not shift the grid. The first chunk may therefore begin left of the
    // bar.
    CMTime chunkStart = KW_CMTimeFloorToSampleDuration(start, chunk);
    // A track has no samples before its own zero, so the walk starts there at the earliest. The
    // zero is given the chunk's timescale.
    if (CMTimeCompare(chunkStart, kCMTimeZero) < 0)
        chunkStart = CMTimeConvertScale(kCMTimeZero, chunk.timescale, kCMTimeRoundingMethod_Default);
    // The first cell's left edge relative to the bar, which may be negative. With chunks of 0.1
    // second, 100 pixels a second, no offset and a bar from 0.25 second, the chunk starts at 0.2
    // and this is 20 - 25 = -5.
    double x = points(KW_CMTimeSaferAdd(chunkStart, o)) - x0;
    int chunks = 0;
    while (CMTimeCompare(chunkStart, end) < 0) {
        const CMTime chunkEnd = KW_CMTimeSaferAdd(chunkStart, chunk);
        // A chunk without a request leaves its cell transparent and is not counted, but the walk
        // still moves on by a full chunk.
        if (const auto request = QVTimelineViewAudio::requestFor(track, rate, chunkStart, chunkEnd, chunkPixels)) {
            const std::uint64_t first = static_cast<std::uint64_t>(std::max<CMTimeValue>(0, request->startSample.value));
            const auto count = static_cast<std::uint32_t>(request->endSample.value - request->startSample.value);
            const QVAudioRef peaks = track->getPeakData(first, count, track->getChannelCount(), request->rate, 4, nullptr);
            QVTimelineAudioBitmap bitmap = QVTimelineViewAudio::createEmptyBitmap(chunkPixels, H);
            // Without peak data the bitmap stays empty; the chunk is still copied and counted.
            if (peaks && peaks->getData())
                QVTimelineViewAudio::rasterisePeaks(peaks->getData(), peaks->getByteSize(), count,
                                                    track->getChannelCount(), request->horizontalScale,
                                                    QVTimelineViewAudio::kRasterColor, bitmap);
            // The chunk's picture stretched over its cell, clipped to the bar.
            for (double dx = std::max(0.0, std::floor(x)); dx < std::min<double>(width, x + w); ++dx) {
                const auto sx = static_cast<std::uint32_t>(
                    std::min<double>(chunkPixels - 1, std::floor((dx - x) * chunkPixels / w)));
                for (std::uint32_t y = 0; y < H; ++y) {
                    // Pixels replace what the strip holds, with no blending. The four bytes are
                    // copied as they are, so the bitmap's pixel layout has to match that of the
                    // strip.
                    const std::uint32_t v = bitmap.pixel(sx, y);
                    std::memcpy(strip.getRowAddress(static_cast<int>(y)) + static_cast<std::size_t>(dx) * 4, &v, 4);
                }
            }
            ++chunks;
        }
        chunkStart = chunkEnd;
        // Advances by the exact width and not by the whole columns, so no rounding error builds
        // up: ten chunks of 10.4 pixels end at 104, not at 100.
        x += w;
    }
    // Encoding happens inside the block as well, so a picture that cannot be encoded ends with the
    // same exit code as a failed write.
    try {
        RenderOutput::removeStaleTemporaries({out});
        RenderOutput::writeAtomically(out, RenderOutput::encodeFrame(strip, RenderOutput::kRGBA));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plexa: %s: %s\n", out, errorText(e, out).c_str());
        return 4;
    }
    // Reporting the chunk's value as a number of samples relies on its duration being counted in
    // samples.
    if (json)
        std::printf("{\"file\": %s, \"track\": %u, \"output\": %s, \"width\": %u, \"height\": %u, "
                    "\"chunkSamples\": %lld, \"chunkPixels\": %u, \"chunks\": %d}\n",
                    jsonText(file).c_str(), track->getObjectID(), jsonText(out).c_str(), width, H,
                    static_cast<long long>(chunk.value), chunkPixels, chunks);
    else
        std::printf("%s: %u x %u, %d chunks of %lld samples\n", out, width, H, chunks,
                    static_cast<long long>(chunk.value));
    return 0;
}

} // namespace plexa
