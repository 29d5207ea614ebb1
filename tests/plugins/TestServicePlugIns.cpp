// The out-of-process test plug-ins: each runs in plexa-fxhost, one process
// per UUID. An invert filter (the parameter filter's inversion, its
// "Amount" read while rendering), and three that misbehave on frame 2: one
// crashes, one hangs for ever, one writes a malformed record on the host's
// socket before answering. And a filter that copies its input (the
// round trip's benchmark), one that says what its process was given, a
// checkerboard generator, a filter that asks for frames of another
// picture and of its own input to be scheduled, one that reports what the
// host tells it of the render under way, and one that asks the host about
// its lights, times and colour gamut and answers what it was told. And one
// that tries what its process's confinement refuses, and one that notes the
// render states it is told of.

#include "PathOutline.h"
#include "RenderQuestions.h"

#include <extenda/FxBundle.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <vector>
#include <unistd.h>

extern char** environ;

namespace {

/// Inverts 8-bit colours against their alpha and 32-bit float ones against
/// theirs; "Amount" (1) is read at the render's time, and the render fails
/// when it cannot be.
class TestServiceInvert : public FxFilter {
public:
    using FxFilter::FxFilter;

    bool addParameters() override
    {
        auto* creation = fxAPI<FxParameterCreationAPI>(apiManager());
        return creation && creation->addFloatSlider("Amount", 1, 1.0, 0.0, 1.0, 0.0, 1.0, 0.1, 0);
    }

    bool properties(FxPropertySink& sink) const override
    {
        sink.setBool("PixelIndependent", true);
        return true;
    }

    std::uint64_t capabilities() const override { return kFxCapability_OutputSize; }

    /// Its input grown by 20 pixels each way; 100 x 50 without one.
    bool getOutputWidth(std::uint32_t* width, std::uint32_t* height, const FxImage* input,
                       const FxRenderInfo&) override
    {
        *width = input ? static_cast<std::uint32_t>(input->info().width) + 20 : 100;
        *height = input ? static_cast<std::uint32_t>(input->info().height) + 20 : 50;
        return true;
    }

    bool renderOutput(FxImage* output, const FxImage* input, const FxRenderInfo& info) override
    {
        auto* retrieval = fxAPI<FxParameterRetrievalAPI>(apiManager());
        double amount = 0;
        if (!retrieval || !retrieval->getFloatValue(&amount, 1, info.time))
            return false;
        if (!misbehave(info) || !output || !input || output->kind() != FxImage::kBitmap ||
            input->kind() != FxImage::kBitmap)
            return false;
        auto* out = static_cast<FxBitmap*>(output);
        const auto* in = static_cast<const FxBitmap*>(input);
        const FxImageInfo& shape = out->info();
        for (std::int32_t y = 0; y < shape.height; ++y) {
            if (shape.depth == FxImageInfo::kDepth32Float) {
                const auto* src = reinterpret_cast<const float*>(static_cast<const char*>(in->data) + y * in->rowBytes);
                auto* dst = reinterpret_cast<float*>(static_cast<char*>(out->data) + y * out->rowBytes);
                // Alpha first, premultiplied: each colour becomes alpha minus it.
                for (std::int32_t x = 0; x < shape.width; ++x) {
                    for (int c = 1; c < 4; ++c)
                        dst[4 * x + c] = src[4 * x] - src[4 * x + c];
                    dst[4 * x] = src[4 * x];
                }
                continue;
            }
            const auto* src = static_cast<const std::uint8_t*>(in->data) + y * in->rowBytes;
            auto* dst = static_cast<std::uint8_t*>(out->data) + y * out->rowBytes;
            for (std::int32_t x = 0; x < shape.width; ++x) {
                for (int c = 1; c < 4; ++c)
                    dst[4 * x + c] = static_cast<std::uint8_t>(src[4 * x] - src[4 * x + c]);
                dst[4 * x] = src[4 * x];
            }
        }
        return true;
    }

protected:
    /// What the misbehaving subclasses do on their frame; true to go on.
    virtual bool misbehave(const FxRenderInfo&) { return true; }
};

class TestServiceCrash : public TestServiceInvert {
public:
    using TestServiceInvert::TestServiceInvert;

protected:
    bool misbehave(const FxRenderInfo& info) override
    {
        if (info.time.frame == 2.0)
            std::abort();
        return true;
    }
};

class TestServiceHang : public TestServiceInvert {
public:
    using TestServiceInvert::TestServiceInvert;

protected:
    bool misbehave(const FxRenderInfo& info) override
    {
        // Blocks for ever: only the host's limit ends it.
        while (info.time.frame == 2.0)
            ::pause();
        return true;
    }
};

class TestServiceMalformed : public TestServiceInvert {
public:
    using TestServiceInvert::TestServiceInvert;

protected:
    bool misbehave(const FxRenderInfo& info) override
    {
        if (info.time.frame == 2.0) {
            // A record whose header announces more payload than it holds,
            // sent where the host waits for the render's answer.
            const char bogus[40] = {2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                                    0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0};
            ::send(3, bogus, sizeof bogus, MSG_NOSIGNAL);
        }
        return true;
    }
};

/// Says what its process was given: on standard output its open
/// descriptors and the names of its environment's variables, on standard
/// error one line (the host copies both into its log).
class TestServiceReport : public FxFilter {
public:
    using FxFilter::FxFilter;
    bool addParameters() override
    {
        std::string fds = "descriptors:";
        if (DIR* dir = ::opendir("/proc/self/fd")) {
            std::vector<int> open;
            while (const dirent* entry = ::readdir(dir))
                if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != ::dirfd(dir))
                    open.push_back(std::atoi(entry->d_name));
            ::closedir(dir);
            std::sort(open.begin(), open.end());
            for (int fd : open)
                fds += " " + std::to_string(fd);
        }
        std::string names = "environment:";
        std::vector<std::string> variables;
        for (char** entry = environ; entry && *entry; ++entry) {
            const std::string text = *entry;
            variables.push_back(text.substr(0, text.find('=')));
        }
        std::sort(variables.begin(), variables.end());
        for (const std::string& name : variables)
            names += " " + name;
        // A host property, as the host's capabilities told the process.
        double answer = -1;
        auto* host = fxAPI<FxHostPropertiesAPI>(apiManager());
        if (!host || !host->numberProperty("Answer", &answer))
            answer = -1;
        std::printf("%s\n%s\nproperty: %g\n", fds.c_str(), names.c_str(), answer);
        std::fflush(stdout);
        std::fprintf(stderr, "a line on standard error\n");
        return true;
    }
    bool renderOutput(FxImage*, const FxImage*, const FxRenderInfo&) override { return false; }
};

/// A generator: a checkerboard of 4-pixel squares, opaque white and black.
class TestServiceChecker : public FxGenerator {
public:
    using FxGenerator::FxGenerator;
    bool renderOutput(FxImage* output, const FxRenderInfo&) override
    {
        if (!output || output->kind() != FxImage::kBitmap || output->info().depth != FxImageInfo::kDepth8)
            return false;
        auto* out = static_cast<FxBitmap*>(output);
        for (std::int32_t y = 0; y < out->info().height; ++y) {
            auto* row = static_cast<std::uint8_t*>(out->data) + y * out->rowBytes;
            for (std::int32_t x = 0; x < out->info().width; ++x) {
                const std::uint8_t v = ((x / 4 + y / 4) % 2) ? 0 : 255;
                row[4 * x] = 255; // alpha first
                row[4 * x + 1] = row[4 * x + 2] = row[4 * x + 3] = v;
            }
        }
        return true;
    }
};

/// The generator bundle's board in its own process: squares of 8 pixels
/// (at scale 1), orange and blue, in 32-bit float bitmaps. It asks for the
/// hardware, but a texture never reaches it: it fails on one. Its frames
/// must come in order: each render fails unless its frame was set up once
/// before it and the frame before was cleaned up.
class TestServiceTextureChecker : public FxGenerator {
public:
    using FxGenerator::FxGenerator;
    std::uint64_t capabilities() const override { return kFxCapability_FrameSetup | kFxCapability_FrameCleanup; }
    bool frameSetup(const FxRenderInfo&, bool* hardware, bool* software) override
    {
        ++_setUps;
        *hardware = true;
        *software = true;
        return true;
    }
    bool frameCleanup() override
    {
        ++_cleanUps;
        return true;
    }
    bool renderOutput(FxImage* output, const FxRenderInfo&) override
    {
        static constexpr float kColorA[4] = {1.0f, 0.5f, 0.0f, 1.0f};
        static constexpr float kColorB[4] = {0.0f, 0.25f, 1.0f, 1.0f};
        const bool inOrder = _setUps == _renders + 1 && _cleanUps == _renders;
        ++_renders;
        if (!inOrder || !output || output->kind() != FxImage::kBitmap ||
            output->info().depth != FxImageInfo::kDepth32Float)
            return false;
        auto* out = static_cast<FxBitmap*>(output);
        for (std::int32_t y = 0; y < out->info().height; ++y) {
            auto* row = reinterpret_cast<float*>(static_cast<std::uint8_t*>(out->data) + y * out->rowBytes);
            for (std::int32_t x = 0; x < out->info().width; ++x) {
                const float* color = ((x / 8 + y / 8) % 2) ? kColorB : kColorA;
                row[4 * x] = color[3]; // alpha first
                for (int c = 0; c < 3; ++c)
                    row[4 * x + 1 + c] = color[c];
            }
        }
        return true;
    }

private:
    int _setUps = 0, _cleanUps = 0, _renders = 0;
};

/// Copies its input to its output: the round trip's own cost.
class TestServicePassThrough : public FxFilter {
public:
    using FxFilter::FxFilter;
    bool renderOutput(FxImage* output, const FxImage* input, const FxRenderInfo&) override
    {
        if (!output || !input || output->kind() != FxImage::kBitmap || input->kind() != FxImage::kBitmap)
            return false;
        auto* out = static_cast<FxBitmap*>(output);
        const auto* in = static_cast<const FxBitmap*>(input);
        const std::int64_t row = out->rowBytes < in->rowBytes ? out->rowBytes : in->rowBytes;
        for (std::int32_t y = 0; y < out->info().height; ++y)
            std::memcpy(static_cast<char*>(out->data) + y * out->rowBytes,
                        static_cast<const char*>(in->data) + y * in->rowBytes, static_cast<std::size_t>(row));
        return true;
    }
};

/// Reads one frame before and two frames after the render's from the
/// picture its image parameter "Other" (1) names; of its own input it reads
/// three frames and one frame before the render's and the render's own
/// before frame 10, and none from frame 10 on. Copies its input.
class TestServiceSchedule : public TestServicePassThrough {
public:
    using TestServicePassThrough::TestServicePassThrough;
    static constexpr double kLastFrameRead = 9.0;
    bool addParameters() override
    {
        auto* creation = fxAPI<FxParameterCreationAPI>(apiManager());
        return creation && creation->addImageReference("Other", 1, 0);
    }
    bool properties(FxPropertySink& sink) const override
    {
        sink.setBool("MayRemapTime", true);
        return true;
    }
    std::uint64_t capabilities() const override
    {
        return kFxCapability_Scheduling | kFxCapability_FilterScheduling;
    }
    std::uint32_t numberOfFramesToScheduleForRender(FxTime renderTime) override
    {
        return renderTime.frame <= kLastFrameRead ? 3 : 0;
    }
    bool scheduleFramesForRender(std::uint32_t count, FxTime* frames, FxTime renderTime) override
    {
        if (count != 3 || renderTime.frame > kLastFrameRead)
            return false;
        frames[0].frame = renderTime.frame - 3.0;
        frames[1].frame = renderTime.frame - 1.0;
        frames[2].frame = renderTime.frame;
        return true;
    }
    std::uint32_t numberOfFramesToScheduleAtRenderTime(FxTime, std::uint32_t parmId) override
    {
        return parmId == 1 ? 2 : 0;
    }
    bool schedule(std::uint32_t count, FxTime* frames, std::uint32_t parmId, FxTime renderTime) override
    {
        if (parmId != 1 || count != 2)
            return false;
        frames[0].frame = renderTime.frame - 1.0;
        frames[1].frame = renderTime.frame + 2.0;
        return true;
    }
};

/// Notes, in order, what it is told around each render, and answers its
/// notes as dynamic properties: "note.<i>" is code × 1000 + frame, code 1
/// for a render state set up (at its frame), 2 for a render (its frame), 3
/// for a frame's clean-up (frame 0), 4 for a state removed (the frame it
/// was set up for); "notes" their count and "states" the states it holds.
/// Its render fails on frame 3. Copies its input. (Also served in the
/// host's process, where it is told of no render states.)
class TestServiceThreadState : public TestServicePassThrough {
public:
    using TestServicePassThrough::TestServicePassThrough;
    std::uint64_t capabilities() const override
    {
        return kFxCapability_ThreadState | kFxCapability_DynamicProperties | kFxCapability_FrameCleanup;
    }
    bool setupPluginStateForThread(FxTime renderTime) override
    {
        _states.push_back(renderTime.frame);
        note(1, renderTime.frame);
        return true;
    }
    void removePluginStateForThread() override
    {
        note(4, _states.empty() ? -1.0 : _states.back());
        if (!_states.empty())
            _states.pop_back();
    }
    bool renderOutput(FxImage* output, const FxImage* input, const FxRenderInfo& info) override
    {
        note(2, info.time.frame);
        return info.time.frame != 3.0 && TestServicePassThrough::renderOutput(output, input, info);
    }
    bool frameCleanup() override
    {
        note(3, 0.0);
        return true;
    }
    bool dynamicProperties(FxPropertySink& sink, FxTime, FxError*) const override
    {
        for (std::size_t i = 0; i < _notes.size(); ++i)
            sink.setNumber(("note." + std::to_string(i)).c_str(), _notes[i]);
        sink.setNumber("notes", double(_notes.size()));
        sink.setNumber("states", double(_states.size()));
        return true;
    }

private:
    void note(int code, double frame) { _notes.push_back(code * 1000.0 + frame); }
    std::vector<double> _notes;
    std::vector<double> _states;
};

/// Asks the host, while it renders, about its lights, its times, the
/// colour gamut and keyframes (the questions of RenderQuestions.h), and answers what it
/// was told as its dynamic properties; pressing a button asks for a light
/// outside a render. Copies its input.
class TestServiceRenderQuestions : public TestServicePassThrough {
public:
    using TestServicePassThrough::TestServicePassThrough;
    bool renderOutput(FxImage* output, const FxImage* input, const FxRenderInfo& info) override
    {
        renderquestions::askDuringRender(apiManager(), info.time, _answers);
        return TestServicePassThrough::renderOutput(output, input, info);
    }
    void pushButton(std::uint32_t) override { renderquestions::askOutsideRender(apiManager(), _answers); }
    bool dynamicProperties(FxPropertySink& sink, FxTime, FxError*) const override
    {
        for (const auto& [name, value] : _answers)
            sink.setNumber(name.c_str(), value);
        return true;
    }

private:
    renderquestions::Answers _answers;
};

/// Writes what its process learns of the render under way from the host
/// into every output pixel (floats, alpha first): alpha 1; red the pixel
/// transform's x translation / 100; green the timeline's rate numerator /
/// 100000; blue the focal length / 100.
class TestServiceRenderProbe : public FxFilter {
public:
    using FxFilter::FxFilter;
    bool renderOutput(FxImage* output, const FxImage*, const FxRenderInfo&) override
    {
        auto* transforms = fxAPI<FxPixelTransformsAPI>(apiManager());
        auto* threeD = fxAPI<Fx3DAPI>(apiManager());
        auto* timing = fxAPI<FxTimingAPI>(apiManager());
        if (!output || output->kind() != FxImage::kBitmap || output->info().depth != FxImageInfo::kDepth32Float ||
            !transforms || !threeD || !timing)
            return false;
        const float values[4] = {1.0f, float(transforms->pixelTransform().m[0][3] / 100.0),
                                 float(double(timing->timelineFpsNumeratorForEffect()) / 100000.0),
                                 float(threeD->focalLengthAtTime(0.0) / 100.0)};
        auto* out = static_cast<FxBitmap*>(output);
        for (std::int32_t y = 0; y < out->info().height; ++y)
            for (std::int32_t x = 0; x < out->info().width; ++x)
                std::memcpy(static_cast<char*>(out->data) + y * out->rowBytes + 16 * x, values, 16);
        return true;
    }
};

/// Tries what a confined plug-in may not do, and says on standard output
/// (the host's log) how each attempt ended: writing a file in its home
/// folder, opening a network or a local socket, setting up io_uring,
/// keeping capabilities, reserving a huge address range; and
/// what it may do: writing a file in its TMPDIR.
class TestServiceConfined : public FxFilter {
public:
    using FxFilter::FxFilter;
    bool addParameters() override
    {
        const auto outcome = [](bool done) { return done ? std::string("done") : std::string(std::strerror(errno)); };
        const char* home = std::getenv("HOME");
        const std::string outside = std::string(home ? home : "/nonexistent") + "/x";
        const int file = ::open(outside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const std::string homeOutcome = outcome(file >= 0);
        if (file >= 0)
            ::close(file);
        const int network = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const std::string socketOutcome = outcome(network >= 0);
        if (network >= 0)
            ::close(network);
        const int local = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const std::string localOutcome = outcome(local >= 0);
        if (local >= 0)
            ::close(local);
        // io_uring would make the same sockets without socket(2).
        struct {
            std::uint32_t words[30];
        } uringParameters{};
        const long uring = ::syscall(425 /* io_uring_setup */, 4, &uringParameters);
        const std::string uringOutcome = outcome(uring >= 0);
        if (uring >= 0)
            ::close(static_cast<int>(uring));
        std::string capabilities;
        if (FILE* status = std::fopen("/proc/self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, status))
                if (std::strncmp(line, "CapEff:", 7) == 0 || std::strncmp(line, "CapPrm:", 7) == 0 ||
                    std::strncmp(line, "CapBnd:", 7) == 0) {
                    std::string text(line);
                    capabilities += " " + text.substr(0, 3 + 3) + "=" + text.substr(text.find_first_not_of(" \t", 7));
                    capabilities.pop_back(); // the line's end
                }
            std::fclose(status);
        }
        // Reserved only (nothing is touched), so that without a limit the
        // kernel grants it whatever the machine's memory.
        const std::size_t huge = std::size_t(64) << 30;
        void* range = ::mmap(nullptr, huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        const std::string memoryOutcome = outcome(range != MAP_FAILED);
        if (range != MAP_FAILED)
            ::munmap(range, huge);
        const char* temporary = std::getenv("TMPDIR");
        const std::string inside = std::string(temporary ? temporary : "/nonexistent") + "/y";
        const int own = ::open(inside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const std::string temporaryOutcome = outcome(own >= 0);
        if (own >= 0)
            ::close(own);
        std::printf("home: %s\nsocket: %s\nlocal socket: %s\nio_uring: %s\ncapabilities:%s\nmemory: %s\ntemporary: %s\n",
                    homeOutcome.c_str(), socketOutcome.c_str(), localOutcome.c_str(), uringOutcome.c_str(),
                    capabilities.c_str(), memoryOutcome.c_str(), temporaryOutcome.c_str());
        std::fflush(stdout);
        return true;
    }
    bool renderOutput(FxImage*, const FxImage*, const FxRenderInfo&) override { return false; }
};

/// The path outline generator in its own process.
class TestServicePathOutline : public pathoutline::PathOutline {
public:
    using pathoutline::PathOutline::PathOutline;
};

} // namespace

static const FxPlugInClassEntry kClasses[] = {
    EXTENDA_PLUGIN_CLASS(TestServiceInvert, kFxProtocol_Filter),
    EXTENDA_PLUGIN_CLASS(TestServiceCrash, kFxProtocol_Filter),
    EXTENDA_PLUGIN_CLASS(TestServiceHang, kFxProtocol_Filter),
    EXTENDA_PLUGIN_CLASS(TestServiceMalformed, kFxProtocol_Filter),
    EXTENDA_PLUGIN_CLASS(TestServicePassThrough, kFxProtocol_Filter),
    EXTENDA_PLUGIN_CLASS(TestServiceReport, kFxProtocol_Filter),
    EXTENDA_PLUGIN_CLASS(TestServiceChecker, kFxProtocol_Generator),
    EXTENDA_PLUGIN_CLASS(TestServiceSchedule, kFxProtocol_Filter),
    EXTENDA_PLUGIN_CLASS(TestServiceRenderProbe, kFxProtocol_Filter),
    EXTENDA_PLUGIN_CLASS(TestServiceTextureChecker, kFxProtocol_Generator),
    EXTENDA_PLUGIN_CLASS(TestServiceRenderQuestions, kFxProtocol_Filter),
    EXTENDA_PLUGIN_CLASS(TestServiceConfined, kFxProtocol_Filter),
    EXTENDA_PLUGIN_CLASS(TestServicePathOutline, kFxProtocol_Generator),
    EXTENDA_PLUGIN_CLASS(TestServiceThreadState, kFxProtocol_Filter),
};

EXTENDA_BUNDLE_ENTRY(kClasses)
