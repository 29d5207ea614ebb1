// plexa audio FILE -o OUT: the project's mix (the master track's, through an
// offline mixer of every enabled audio track) written as a WAV, AIFF or FLAC
// file; plexa audio FILE --play: the mix played live through the output
// device (PulseAudio, or the null device in real time).

#include "CommandOptions.h"
#include "Commands.h"
#include "FrameSelection.h"
#include "HeadlessSession.h"
#include "MediaProblems.h"
#include "RenderInterruption.h"
#include "RenderOutput.h"
#include "ScratchPreferences.h"

#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <footloom/FLAudioWriter.h>
#include <kernwell/KWAudioBuffer.h>
#include <kernwell/KWFileWriteStream.h>
#include <kernwell/KWURL.h>
#include <runtime/PollLoop.h>
#include <sonavel/QXMixer.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace plexa {

namespace {

/// Frames mixed per step (one cache block of the tracks).
constexpr std::uint32_t kStepFrames = 4096;

// What the command line asked for. Zero or null stands for "not given" in the numbers and texts,
// so later code can tell a choice from a default and take the project's value instead. The texts
// are bare pointers, not copies: what they point to must outlive this object.
struct AudioOptions {
    const char* file = nullptr;
    const char* output = nullptr;
    const char* frames = nullptr;
    const char* seconds = nullptr;
    double rate = 0.0;
    std::uint32_t channels = 0;
    const char* format = nullptr;
    bool overwrite = false;
    bool json = false;
    bool quiet = false;
    bool play = false;
    bool loop = false;
    bool allowMissingMedia = false; // --allow-missing-media: sound mixed as silence leaves the status 0
    // Never null, so the strcmp calls in readAudioOptions and play need no test first.
    const char* device = "default";
    double playFor = 0.0; // 0: until the range ends (or a signal, with --loop)
};

// Accepts text only when strtod consumes it to the end: "12x" and an empty text fail, and so do
// "inf", "nan" and an overflowing "1e999" through isfinite. out is written even on failure, so
// callers must go by the result.
bool parseNumber(const char* text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && !*end && std::isfinite(out);
}

// Builds the option table whose entries write into o; the lambdas hold o by reference, so o must
// outlive the returned object. Each custom check returns an empty string to accept a value, or the
// wording of what it wants to refuse it.
CommandOptions audioOptions(AudioOptions& o)
{
    return CommandOptions("audio", {"FILE -o OUT [options]", "FILE --play [--device default|null] [--loop] [--for S]"},
                          "Mixes a project's sound: every enabled audio track through the master\n"
                          "track, with their levels, pans, mutes and solos, in the project's\n"
                          "channels and sample coding, at 44100 Hz (a project file holds no sound\n"
                          "rate; --rate mixes at another). -o writes the mix as WAV, AIFF or FLAC\n"
                          "by OUT's extension, whole or not at all; --play plays it live, at the\n"
                          "output device's rate.",
                          "Sound whose file is missing, empty or unreadable mixes as silence: -o\n"
                          "writes the mix and lists each as \"plexa: MEDIA: REASON (its sound mixed\n"
                          "as silence)\" (with --json in \"mediaProblems\"), exit status 1 (0 with\n"
                          "--allow-missing-media).\n"
                          "Exit status: 0 done; 1 mixing failed or some sound was missing (listed);\n"
                          "2 usage error; 3 the project is unreadable, or (--play) no output device\n"
                          "opens; 4 OUT exists or cannot be written.")
        .text("-o|--output", "OUT", "write the mix to OUT (.wav, .aif, .aiff, .flac)", o.output)
        .custom("--rate", "HZ", "mix at this rate (default 44100)",
                [&o](const char* v) {
                    // Whole rates only: 44100.5 is refused, so the later cast to an unsigned
                    // integer for the file writer loses nothing of a rate given here.
                    if (!parseNumber(v, o.rate) || o.rate < 8000.0 || o.rate > 192000.0 || o.rate != std::floor(o.rate))
                        return std::string("a whole number of Hz from 8000 to 192000");
                    return std::string();
                })
        .custom("--channels", "2|6", "stereo or 5.1 (default the project's)",
                [&o](const char* v) {
                    if (std::strcmp(v, "2") == 0)
                        o.channels = 2;
                    else if (std::strcmp(v, "6") == 0)
                        o.channels = 6;
                    else
                        return std::string("2 or 6");
                    return std::string();
                })
        .custom("--format", "s16|s24|f32", "sample coding (default the project's; FLAC holds\ns16 or s24)",
                [&o](const char* v) {
                    if (std::strcmp(v, "s16") != 0 && std::strcmp(v, "s24") != 0 && std::strcmp(v, "f32") != 0)
                        return std::string("s16, s24 or f32");
                    // Keeps the pointer into the argument itself; mixdown later compares and
                    // copies it as a name.
                    o.format = v;
                    return std::string();
                })
        .text("--frames", "A-B", "mix frames A to B (inclusive)", o.frames)
        .text("--seconds", "A-B", "mix from A to B seconds\n(default for both: the project's play range)", o.seconds)
        .flag("--overwrite", "replace OUT when it exists", o.overwrite)
        .flag("--allow-missing-media",
              "sound mixed as silence (missing, empty, unreadable)\n"
              "is still listed but leaves the exit status 0",
              o.allowMissingMedia)
        .flag("--play", "play the mix through the output device", o.play)
        .custom("--device", "default|null",
                "the sound server (PulseAudio or PipeWire), or the\n"
                "null device, which plays into nothing in real time",
                [&o](const char* v) {
                    if (std::strcmp(v, "default") != 0 && std::strcmp(v, "null") != 0)
                        return std::string("default or null");
                    o.device = v;
                    return std::string();
                })
        .flag("--loop", "play the range over and over", o.loop)
        .custom("--for", "S", "stop playing after S seconds",
                [&o](const char* v) {
                    // Zero is refused because playFor uses it for "no limit".
                    if (!parseNumber(v, o.playFor) || o.playFor <= 0.0 || o.playFor > 86400.0)
                        return std::string("seconds above 0 and at most 86400");
                    return std::string();
                })
        .flag("-q|--quiet", "no progress line or summary", o.quiet)
        .flag("--json", "report as one JSON object", o.json)
        .operand("FILE", o.file);
}

/// A usage error found after the arguments were read (a range the project
/// cannot hold), in the table's one form.
int audioUsageError(const std::string& message)
{
    // The table needs an object to bind to, but a message reads nothing from it, so a throwaway
    // one serves callers that hold only a const AudioOptions.
    AudioOptions unused;
    return audioOptions(unused).usageError(message);
}

// Parses the arguments, then checks the combinations a single option's check cannot see. Returns
// -1 to go on, or an exit status of 0 or more to end with, the same convention parse() follows.
int readAudioOptions(int argc, char** argv, AudioOptions& o)
{
    const CommandOptions options = audioOptions(o);
    if (const int status = options.parse(argc, argv); status >= 0)
        return status;
    // True when both or neither were given: the two sides are equal exactly then. o.play in the
    // message tells which of the two cases it is.
    if (o.play == (o.output != nullptr))
        return options.usageError(o.play ? "give either -o OUT or --play, not both" : "give -o OUT or --play");
    if (o.frames && o.seconds)
        return options.usageError("give --frames or --seconds, not both");
    // Tests the values and not whether the options were typed, so "--device default" along with -o
    // passes as harmless, while "--device null" is refused.
    if (!o.play && (o.loop || o.playFor > 0.0 || std::strcmp(o.device, "default") != 0))
        return options.usageError("--loop, --for and --device go with --play");
    if (o.play && (o.overwrite || o.format || o.channels))
        return options.usageError("--overwrite, --format and --channels go with -o OUT");
    // An unknown extension is caught here, before the project is opened; mixdown can then rely on
    // the path naming a container.
    if (o.output && FLAudioWriter::containerForPath(o.output).empty())
        return options.usageError(std::string("\"") + o.output + "\": writes .wav, .aif, .aiff and .flac files");
    return -1;
}

/// The range to mix, in samples at rate: [first, first + count).
struct SampleRange {
    // Counted from the start of the timeline, in frames of sound: one count covers all channels,
    // so stereo and 5.1 give the same numbers.
    std::uint64_t first = 0;
    std::uint64_t count = 0;
};

// Turns --frames, --seconds or, with neither, the project's play range into samples at rate. All
// three pass through seconds, so the checks at the end cover them alike. On false, why holds the
// reason, and range may already have been written.
bool rangeFromOptions(const AudioOptions& o, const QVScene& scene, double rate, SampleRange& range, std::string& why)
{
    // The length of one frame in seconds, so a frame number is multiplied by it to get a time.
    const double fps = CMTimeGetSeconds(scene.getSettings().getFrameDuration());
    double start = 0.0, end = 0.0; // seconds
    if (o.frames) {
        const std::optional<FrameSelection::Range> r = FrameSelection::parseRange(o.frames, &why);
        if (!r)
            return false;
        // The shared range syntax also allows a step, but sound has to be one unbroken stretch.
        if (r->step != 1) {
            why = "--frames wants A-B without a step";
            return false;
        }
        start = double(r->first) * fps;
        // The last frame is included, so the end is where the next one starts. At 25 frames a
        // second, 10-19 runs from 0.4 s to 0.8 s, which at 44100 Hz is first 17640 and count
        // 17640.
        end = double(r->last + 1) * fps;
    } else if (o.seconds) {
        const std::string text = o.seconds;
        // The search starts at index 1 so a leading minus is read as a sign: "-5-10" splits into
        // -5 and 10, and is then refused for A below 0. An exponent's minus does count as the
        // dash, so "1e-3-2" fails on "1e".
        const std::size_t dash = text.find('-', 1);
        double a = 0, b = 0;
        if (dash == std::string::npos || !parseNumber(text.substr(0, dash).c_str(), a) ||
            !parseNumber(text.substr(dash + 1).c_str(), b) || a < 0.0 || b <= a) {
            why = "--seconds wants A-B with 0 <= A < B, not \"" + text + "\"";
            return false;
        }
        start = a;
        end = b;
    } else {
        const KWTimeRange& play = scene.getPlayRange();
        start = CMTimeGetSeconds(play.start);
        end = CMTimeGetSeconds(CMTimeAdd(play.start, play.duration));
    }
    // Written as a negation so that a NaN time fails too. A negative start must stop here, before
    // the cast to an unsigned count.
    if (!(end > start) || start < 0.0) {
        why = "the range to mix is empty";
        return false;
    }
    // Both ends are rounded, not the length, so neighbouring ranges meet without gap or overlap.
    // At 30000/1001 frames a second and 44100 Hz, frame 0 is [0, 1471) and frame 1 is [1471,
    // 2943), one sample longer.
    range.first = static_cast<std::uint64_t>(std::llround(start * rate));
    const auto last = static_cast<std::uint64_t>(std::llround(end * rate));
    // A range shorter than a sample can round to equal ends; the comparison keeps the unsigned
    // subtraction from wrapping, and the zero is refused next.
    range.count = last > range.first ? last - range.first : 0;
    // The cap is a day of samples at this rate: 3,810,240,000 at 44100 Hz.
    if (range.count == 0 || range.count > std::uint64_t(rate) * 86400) {
        why = "the range to mix is empty or longer than a day";
        return false;
    }
    return true;
}

// Mixes the range block by block into a temporary file and renames it over OUT once it is
// complete. Each failure or stop before the rename removes the temporary and leaves an existing
// OUT as it was. Returns the command's exit status.
int mixdown(const AudioOptions& o, QVScene& scene)
{
    const QVSceneSettings& settings = scene.getSettings();
    const double rate = o.rate > 0.0 ? o.rate : settings.audioSampleRate;
    // --rate was already held to these limits, so a refusal here concerns the project's own rate;
    // hence status 3 and not a usage error. The negated form refuses NaN as well.
    if (!(rate >= 8000.0 && rate <= 192000.0)) {
        std::fprintf(stderr, "plexa: %s: the project's sample rate %g is not one this writes\n", o.file, rate);
        return 3;
    }
    // A project count other than 6 is mixed as stereo.
    const std::uint32_t channels = o.channels ? o.channels : (settings.audioChannels == 6 ? 6u : 2u);
    FLAudioWriter::Format format = FLAudioWriter::Format::F32;
    std::string formatName = "f32";
    if (o.format) {
        formatName = o.format;
    } else {
        // Follows the project's bytes per sample: 2 gives s16, 3 gives s24, anything else f32. The
        // name is kept beside the enum value because the summary and the JSON print it.
        formatName = settings.audioBytesPerSample == 2 ? "s16" : settings.audioBytesPerSample == 3 ? "s24" : "f32";
        // FLAC holds integer samples, so a floating-point project falls back to the finer of the
        // two integer codings. This adjusts the project's default; a coding given with --format is
        // not changed.
        if (formatName == "f32" && FLAudioWriter::containerForPath(o.output) == "flac")
            formatName = "s24";
    }
    format = formatName == "s16" ? FLAudioWriter::Format::S16
             : formatName == "s24" ? FLAudioWriter::Format::S24
                                   : FLAudioWriter::Format::F32;
    SampleRange range;
    std::string why;
    // Settled before anything is touched on disk, so a bad range leaves no trace.
    if (!rangeFromOptions(o, scene, rate, range, why))
        return audioUsageError(why);
    // Any entry of that name counts, a link to nothing too: the output
    // replaces the entry, never what a link names.
    if (!o.overwrite && std::filesystem::exists(std::filesystem::symlink_status(o.output))) {
        std::fprintf(stderr, "plexa: %s: exists; give --overwrite to replace it\n", o.output);
        return 4;
    }
    // A project without sound has no master track: its mix is silence.
    QVAudioMasterTrack* master = QVAudioMasterTrack::findInScene(&scene);
    // The sound that cannot be read mixes as silence: it is listed.
    const MediaProblemCollection mediaReport;
    QVAudioMixer mixer(&scene, rate);
    // Offline: the loop below pulls blocks as fast as they can be mixed, with no device setting
    // the pace.
    mixer.setLive(false);
    // A scene without enabled tracks mixes silence.
    mixer.createMixerTracks(nullptr, QVAudioMixer::kPlayTimeline, channels);

    // Before the temporary file exists: a stop request from here on removes it.
    RenderInterruption interruption;
    // What a killed run left beside the output.
    RenderOutput::removeStaleTemporaries({o.output}, true);
    // Held locked while this run writes it: a later run's clean-up leaves it.
    const KWLockedTemporary held(o.output);
    const std::string temporary = held.path();
    // An empty path is how the holder reports that no temporary could be made; errno is read at
    // once, before another call can change it.
    if (temporary.empty()) {
        std::fprintf(stderr, "plexa: %s: cannot be written: %s\n", o.output, std::strerror(errno));
        return 4;
    }
    FLAudioWriter writer;
    // The container comes from OUT's extension, not from the temporary's name, which need not end
    // the same way.
    if (!writer.open(temporary, channels, static_cast<std::uint32_t>(rate), format,
                     FLAudioWriter::containerForPath(o.output), &why)) {
        std::filesystem::remove(temporary);
        std::fprintf(stderr, "plexa: %s: cannot be written: %s\n", o.output, why.c_str());
        return 4;
    }
    // The progress line redraws itself with a carriage return, which makes sense on a terminal but
    // would clutter a log or a pipe.
    const bool progress = !o.quiet && !o.json && ::isatty(STDERR_FILENO);
    float peak = 0.0f;
    std::vector<std::int16_t> s16;
    std::vector<std::int32_t> s24;
    int lastPercent = -1;
    // done moves on only after a block was written. The last block takes what is left: 10000
    // frames go as 4096, 4096 and 1808.
    for (std::uint64_t done = 0; done < range.count;) {
        // Looked at once a block, so a stop request waits for at most one block of mixing and
        // writing.
        if (const int signal = RenderInterruption::requested()) {
            std::filesystem::remove(temporary);
            std::fprintf(stderr, "plexa: audio: stopped by %s\n", RenderInterruption::nameOf(signal));
            return RenderInterruption::exitCodeFor(signal);
        }
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(kStepFrames, range.count - done));
        std::shared_ptr<KWAudioBuffer> block;
        // The master track pulls the tracks through the mixer passed to it and returns its own
        // buffer; without one, the mixer fills a buffer made here. Both ways lead to
        // floating-point samples for the code below.
        if (master) {
            block = master->getSampleData(range.first + done, n, channels, rate, 4, &mixer, false);
        } else {
            block = std::make_shared<KWAudioBuffer>(n, channels);
            mixer.mix(static_cast<std::int64_t>(range.first + done), n, channels, rate, block->getSamples());
        }
        // A missing block and a block without samples are treated alike, as a failed mix. Silence
        // arrives as a real buffer of zeros, not as null.
        const float* samples = block ? block->getSamples() : nullptr;
        if (!samples) {
            std::filesystem::remove(temporary);
            std::fprintf(stderr, "plexa: %s: mixing failed at sample %llu\n", o.file,
                         static_cast<unsigned long long>(range.first + done));
            return 1;
        }
        // Samples over all channels, 24576 for a full 5.1 block. The conversions loop over this
        // count, while write() is given n, the frames.
        const std::size_t count = std::size_t(n) * channels;
        // Taken from the floating-point mix before integer coding, so a reported peak above 1.0
        // shows a mix that goes beyond full scale.
        for (std::size_t i = 0; i < count; ++i)
            peak = std::max(peak, std::fabs(samples[i]));
        bool written = false;
        if (format == FLAudioWriter::Format::S16) {
            s16.resize(count);
            for (std::size_t i = 0; i < count; ++i)
                s16[i] = static_cast<std::int16_t>(QXCodeIntegerSample(samples[i], 16));
            written = writer.write(s16.data(), n, &why);
        } else if (format == FLAudioWriter::Format::S24) {
            // 24-bit samples travel in 32-bit integers, there being no 24-bit type.
            s24.resize(count);
            for (std::size_t i = 0; i < count; ++i)
                s24[i] = QXCodeIntegerSample(samples[i], 24);
            written = writer.write(s24.data(), n, &why);
        } else {
            written = writer.write(samples, n, &why);
        }
        if (!written) {
            std::filesystem::remove(temporary);
            std::fprintf(stderr, "plexa: %s: cannot be written: %s\n", o.output, why.c_str());
            return 4;
        }
        done += n;
        if (progress) {
            const int percent = static_cast<int>(100.0 * double(done) / double(range.count));
            // Prints on a change of the whole percent, so a long mix writes about a hundred
            // updates and not one for each block. Truncation keeps 100 for the last block.
            if (percent != lastPercent) {
                std::fprintf(stderr, "\rplexa: audio: %d %%", percent);
                lastPercent = percent;
            }
        }
    }
    if (progress)
        std::fputc('\n', stderr);
    std::error_code renamed;
    // Must come before the rename: closing finishes the file and can still fail, and OUT must not
    // be replaced by an incomplete one.
    if (!writer.close(&why)) {
        std::filesystem::remove(temporary);
        std::fprintf(stderr, "plexa: %s: cannot be written: %s\n", o.output, why.c_str());
        return 4;
    }
    // The error_code form reports failure without throwing, so the temporary can be removed and
    // status 4 returned.
    std::filesystem::rename(temporary, o.output, renamed);
    if (renamed) {
        std::filesystem::remove(temporary);
        std::fprintf(stderr, "plexa: %s: cannot be written: %s\n", o.output, renamed.message().c_str());
        return 4;
    }
    // Collected after the last block, when all reading of media for this mix is done. OUT is
    // already in place by now: missing sound changes the exit status, not whether the file is
    // written.
    const std::vector<MediaProblem> soundLacking = QVMediaRenderReport::takeOutsideFrames();
    printSoundProblems(soundLacking);
    if (o.json) {
        std::printf("{\"file\": %s, \"range\": {\"first_sample\": %llu, \"frames\": %llu, \"seconds\": %s}, "
                    "\"rate\": %s, \"channels\": %u, \"format\": %s, \"peak\": %s, \"mediaProblems\": %s}\n",
                    jsonText(o.output).c_str(), static_cast<unsigned long long>(range.first),
                    static_cast<unsigned long long>(range.count), jsonExactNumber(double(range.count) / rate).c_str(),
                    jsonExactNumber(rate).c_str(), channels, jsonText(formatName).c_str(),
                    jsonExactNumber(peak).c_str(), mediaProblemsJSON(soundLacking).c_str());
    } else if (!o.quiet) {
        std::printf("%s: %llu frames at %g Hz, %u channels, %s, peak %.6f\n", o.output,
                    static_cast<unsigned long long>(range.count), rate, channels, formatName.c_str(), double(peak));
    }
    return soundLacking.empty() || o.allowMissingMedia ? 0 : 1;
}

// Plays the range through the chosen device while this thread runs the main loop, until the range
// ends, --for runs out or a signal arrives. Unlike mixdown, it works at the mixer's hardware rate.
int play(const AudioOptions& o, QVScene& scene)
{
    // The option's check lets through just "default" and "null", so one flag settles the choice.
    const bool pulse = std::strcmp(o.device, "default") == 0;
    // The device has to be chosen before the mixer is built below, since the mixer's rate is read
    // right after its construction.
    if (pulse && !QVAudioMixer::useSoundServer()) {
        std::fprintf(stderr, "plexa: audio: no output device: the sound server does not answer\n");
        return 3;
    }
    if (!pulse)
        QVAudioMixer::setDefaultDevice(QVAudioMixer::Device::NullRealTime);
    rt::PollLoop loop;
    // loop is a local, so each return from here on first installs null again; otherwise the global
    // main loop would refer to a destroyed object.
    rt::MainLoop::install(&loop);
    RenderInterruption interruption;
    int code = 0;
    {
        // Declared after loop and in a block of its own, so on the normal way out it is destroyed
        // while the main loop is still installed.
        QVAudioMixer mixer(&scene, 0.0);
        const double rate = mixer.getHardwareSampleRate();
        SampleRange range;
        std::string why;
        if (!rangeFromOptions(o, scene, rate, range, why)) {
            rt::MainLoop::install(nullptr);
            return audioUsageError(why);
        }
        // With the rate as time scale, one unit of CMTime is one sample: at 48000 Hz the value
        // 48000 is exactly one second, and the sample range converts without rounding.
        const CMTimeScale scale = static_cast<CMTimeScale>(rate);
        const CMTime from = CMTimeMake(static_cast<CMTimeValue>(range.first), scale);
        const CMTime to = CMTimeMake(static_cast<CMTimeValue>(range.first + range.count), scale);
        // Looping follows the scene's play range, so the requested range is put there. This
        // changes the opened scene in memory; nothing here saves it.
        if (o.loop)
            scene.setPlayRange(KWTimeRange{from, CMTimeSubtract(to, from)});
        std::uint32_t flags = QVAudioMixer::kPlayTimeline | QVAudioMixer::kPlayExtentGate;
        if (o.loop)
            flags |= QVAudioMixer::kPlayLoop;
        if (!mixer.openOutputDevice()) {
            std::fprintf(stderr, "plexa: audio: no output device opened\n");
            rt::MainLoop::install(nullptr);
            return 3;
        }
        mixer.createMixerTracks(nullptr, flags, 0);
        const auto began = std::chrono::steady_clock::now();
        // A looping transport gets no end time, as its bounds come from the play range set above.
        if (!mixer.start(from, o.loop ? kCMTimeZero : to, false, flags, nullptr)) {
            std::fprintf(stderr, "plexa: audio: the transport did not start\n");
            rt::MainLoop::install(nullptr);
            return 3;
        }
        // A position on the timeline, not a length: a range of 48000 samples from 96000 ends at
        // 144000. The polling loop compares the mixer's position with it.
        const double endSample = double(range.first + range.count);
        if (!o.loop) {
            // The engine stops at the range's end, to the sample.
            QXTransportRef transport = nullptr;
            QXMixerGetTransport(mixer.getEngineMixer(), &transport);
            QXTransportSetEndTime(transport, endSample);
        }
        // Polls in steps of 5 ms, so the exits below are noticed that much late at worst, plus
        // whatever the loop's own work takes. With --loop, the signal and --for are the two ways
        // out.
        while (true) {
            loop.runFor(0.005);
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            if (RenderInterruption::requested()) {
                code = RenderInterruption::exitCodeFor(RenderInterruption::requested());
                break;
            }
            // Measured on the steady clock from just before the start, so it counts real time and
            // not samples played.
            if (o.playFor > 0.0 && elapsed >= o.playFor)
                break;
            if (!o.loop && double(mixer.getSampleTime().value) >= endSample)
                break;
            // Covers a transport that has stopped without its reported position reaching the end,
            // which would otherwise keep this loop running forever.
            if (!o.loop && !mixer.isPlaying())
                break;
        }
        // Time, position and pass count are read before stop(), which may reset them.
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        const double played = double(mixer.getSampleTime().value) - double(range.first);
        const int epoch = mixer.getLoopEpoch();
        mixer.stop(true, true);
        // Gives the main loop one more short run while the mixer still exists, for work that
        // stopping has queued.
        loop.runFor(0.01);
        if (o.json)
            std::printf("{\"device\": %s, \"rate\": %s, \"played_seconds\": %s, \"wall_seconds\": %s, "
                        "\"loop_epoch\": %d}\n",
                        jsonText(pulse ? "default" : "null").c_str(), jsonExactNumber(rate).c_str(),
                        jsonExactNumber(played / rate).c_str(), jsonExactNumber(wall).c_str(), epoch);
        else if (!o.quiet)
            std::printf("played %.3f s in %.3f s (loop passes %d)\n", played / rate, wall, epoch);
    }
    rt::MainLoop::install(nullptr);
    return code;
}

} // namespace

// Prints the help from the same table that parses the arguments, so the two cannot drift apart.
void audioUsage()
{
    AudioOptions o;
    audioOptions(o).printUsage();
}

// Entry point of the command; returns the process's exit status. The options are settled first, so
// a usage error or a request for help ends before a session is set up or a project read.
int audioCommand(int argc, char** argv)
{
    AudioOptions o;
    if (const int code = readAudioOptions(argc, argv, o); code >= 0)
        return code;
    HeadlessSession session(HeadlessSession::Application::headless);
    QVDocument document(false);
    QVScene* scene = openProjectScene(o.file, document);
    if (!scene)
        return 3;
    return o.play ? play(o, *scene) : mixdown(o, *scene);
}

} // namespace plexa
