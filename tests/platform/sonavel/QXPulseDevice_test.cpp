// The PulseAudio device against a private server the test starts
// (pulseaudio -n with the native protocol on a socket of its own and a null
// sink, in a runtime folder of its own): what the transport played, recorded
// from the sink's monitor, is the offline mix of the same track.

#include <sonavel/QXDevice.h>
#include <sonavel/QXMixer.h>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <support/HelperProcess.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kRate = 48000.0;

/// 0.1 + 0.3 sin(2π 440 t) on the left, its negative on the right.
QXStatus toneSupplier(void*, double t, std::uint32_t channels, std::uint32_t frames, float* out)
{
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double v = 0.1 + 0.3 * std::sin(2.0 * 3.14159265358979323846 * 440.0 * (t + i) / kRate);
        for (std::uint32_t c = 0; c < channels; ++c)
            out[i * channels + c] = static_cast<float>(c == 0 ? v : -v);
    }
    return kQXNoErr;
}

/// A pulseaudio server of the test's own, a helper process that ends with
/// the test however it ends. A watchdog bounds the whole test: past the
/// deadline it fails the test and kills the server, so that every client
/// call waiting on it returns.
class PrivatePulseServer : public ::testing::Test {
protected:
    static constexpr auto kDeadline = std::chrono::minutes(5);

    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "plexa-pulse-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _folder = pattern;
        std::filesystem::create_directories(_folder + "/.config/pulse");
        // The server's default format: what a client's server-info query reads.
        std::ofstream(_folder + "/.config/pulse/daemon.conf")
            << "default-sample-format = float32le\ndefault-sample-rate = 48000\ndefault-sample-channels = 2\n";
        _socket = _folder + "/native";
        std::string error;
        ASSERT_TRUE(_pulse.start({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                                  "--log-target=stderr", "--log-level=error", "-L",
                                  "module-native-protocol-unix socket=" + _socket + " auth-anonymous=1", "-L",
                                  "module-null-sink sink_name=plexa_test rate=48000 format=float32le channels=2"},
                                 error,
                                 {"HOME=" + _folder, "XDG_RUNTIME_DIR=" + _folder, "XDG_CONFIG_HOME=" + _folder + "/.config"}))
            << error;
        _watchdog = std::thread([this] {
            std::unique_lock lock(_mutex);
            if (!_done.wait_for(lock, kDeadline, [this] { return _finished; })) {
                ADD_FAILURE() << "the test ran past its deadline; its pulseaudio server was killed";
                _pulse.signalGroup(SIGKILL);
            }
        });
        // Wait (at most a minute) until the server takes clients.
        _server = "unix:" + _socket;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < deadline) {
            QXDeviceRef probe = nullptr;
            if (std::filesystem::exists(_socket) && QXDeviceCreatePulse(_server.c_str(), "probe", &probe) == kQXNoErr) {
                QXDeviceDestroy(probe);
                return;
            }
            ASSERT_TRUE(_pulse.running()) << "pulseaudio ended before it took clients: " << _pulse.log();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        FAIL() << "the private pulseaudio server did not answer on " << _socket << ": " << _pulse.log();
    }
    void TearDown() override
    {
        if (_watchdog.joinable()) {
            {
                std::lock_guard lock(_mutex);
                _finished = true;
            }
            _done.notify_all();
            _watchdog.join();
        }
        _pulse.stop();
        std::error_code ignored;
        std::filesystem::remove_all(_folder, ignored);
    }

    std::string _folder, _socket, _server;
    plexa::test::HelperProcess _pulse;
    std::thread _watchdog;
    std::mutex _mutex;
    std::condition_variable _done;
    bool _finished = false;
};

TEST_F(PrivatePulseServer, WhatPlayedIsTheOfflineMix)
{
    QXDeviceRef device = nullptr;
    ASSERT_EQ(QXDeviceCreatePulse(_server.c_str(), "plexa test", &device), kQXNoErr);
    double nominal = 0;
    ASSERT_EQ(QXDeviceGetNominalSampleRate(device, &nominal), kQXNoErr);
    EXPECT_EQ(nominal, kRate);

    const auto makeMixer = [](QXCallbackRef supplier) {
        QXMixerRef m = nullptr;
        EXPECT_EQ(QXMixerCreate(kQXMixerKindStandard, &m), kQXNoErr);
        QXMixerSetMixFormat(m, 2, kRate);
        QXTrackRef track = nullptr;
        EXPECT_EQ(QXMixerCreateTrackInterleavedSupplier(m, supplier, nullptr, 2, false, kQXTrackOptionsStandard, kRate,
                                                        nullptr, &track),
                  kQXNoErr);
        QXParameterRef level = nullptr;
        QXTrackGetLevelParameter(track, &level);
        QXParameterPostValueAtTime(level, 0.8f, 0);
        return m;
    };
    QXCallbackRef supplier = nullptr;
    QXCallbackMakeSupplier(&toneSupplier, &supplier);

    // The transport's end is awaited on its stop notifier.
    struct Stopped {
        std::mutex mutex;
        std::condition_variable changed;
        bool stopped = false;
    } stopped;
    QXCallbackRef stopNotifier = nullptr;
    QXCallbackMakeStopNotifier(
        [](void* ref) {
            auto* s = static_cast<Stopped*>(ref);
            std::lock_guard lock(s->mutex);
            s->stopped = true;
            s->changed.notify_all();
        },
        &stopNotifier);
    QXMixerRef live = makeMixer(supplier);
    ASSERT_EQ(QXMixerSetOutputDevice(live, device), kQXNoErr);
    QXTransportRef transport = nullptr;
    QXMixerGetTransport(live, &transport);
    ASSERT_EQ(QXTransportAddStopNotifier(transport, stopNotifier, &stopped), kQXNoErr);

    // Record the sink's monitor while the transport plays 0.5 s, until it
    // has heard what is compared below. A loaded machine may start the
    // playback late, so the recording waits on what it hears, not on a
    // length of time; 60 s of the monitor's audio bound it should nothing
    // ever be heard. A player that falls behind for a moment makes the
    // server play silence until its next samples come (an underrun, which
    // drops none of them): such runs of silent frames are left out of what
    // was heard. The tone itself is never silent in two frames running.
    const std::size_t compared = 4000, matched = 32;
    const std::size_t chunkFrames = 4800, mostFrames = 60 * 48000;
    std::vector<float> heard;
    std::size_t recordedFrames = 0;
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 48000, 2};
    int error = 0;
    pa_simple* recorder = pa_simple_new(_server.c_str(), "plexa test", PA_STREAM_RECORD, "plexa_test.monitor",
                                        "monitor", &spec, nullptr, nullptr, &error);
    ASSERT_NE(recorder, nullptr) << pa_strerror(error);
    std::thread recording([&] {
        bool started = false;
        std::size_t silent = 0;
        while (recordedFrames < mostFrames) {
            std::vector<float> chunk(chunkFrames * 2, 0.0f);
            if (pa_simple_read(recorder, chunk.data(), chunk.size() * sizeof(float), &error) < 0)
                return;
            recordedFrames += chunkFrames;
            for (std::size_t i = 0; i < chunkFrames; ++i) {
                const float left = chunk[i * 2], right = chunk[i * 2 + 1];
                if (!started && std::fabs(left) < 1e-6f)
                    continue;
                started = true;
                if (left == 0.0f && right == 0.0f) {
                    ++silent;
                    continue;
                }
                if (silent == 1)
                    heard.insert(heard.end(), {0.0f, 0.0f});
                silent = 0;
                heard.insert(heard.end(), {left, right});
            }
            if (heard.size() / 2 >= compared + matched)
                return;
        }
    });

    QXTransportSetStartTime(transport, 0);
    QXTransportSetEndTime(transport, 24000);
    ASSERT_EQ(QXTransportStart(transport), kQXNoErr);
    {
        std::unique_lock lock(stopped.mutex);
        EXPECT_TRUE(stopped.changed.wait_for(lock, kDeadline, [&] { return stopped.stopped; }))
            << "the transport stopped at its end time";
    }
    recording.join();
    QXTransportRemoveStopNotifier(transport, stopNotifier, &stopped);
    bool playing = true;
    QXTransportIsPlaying(transport, &playing);
    EXPECT_FALSE(playing);
    double now = 0;
    QXTransportGetCurrentTime(transport, &now);
    EXPECT_EQ(now, 24000);
    pa_simple_free(recorder);

    QXMixerRef offline = makeMixer(supplier);
    QXMixerGetTransport(offline, &transport);
    QXTransportSetStartTime(transport, 0);
    QXTransportSetEndTime(transport, 24000);
    QXStreamDescription d;
    QXStreamFormatBuildDescription(2, false, 0, 1, 32, &d, kRate);
    ASSERT_EQ(QXMixerStartProcessing(offline, &d, 0), kQXNoErr);
    std::vector<float> mixed(24000 * 2);
    std::uint32_t frames = 24000;
    double reached = 0;
    EXPECT_EQ(QXMixerProcess(offline, mixed.data(), &frames, &reached), kQXEndOfData);
    QXMixerStopProcessing(offline);

    // The monitor may start hearing after the start: where the first frame
    // it heard lies in the mix, then compared from there.
    ASSERT_GE(heard.size() / 2, compared + matched) << "the monitor heard too little";
    std::size_t at = 0;
    bool found = false;
    for (; at + compared <= 24000 && !found; ++at) {
        found = true;
        for (std::size_t j = 0; j < matched && found; ++j)
            found = std::fabs(heard[j * 2] - mixed[(at + j) * 2]) < 1e-6f;
        if (found)
            break;
    }
    ASSERT_TRUE(found) << "the recording matches no stretch of the mix";
    for (std::size_t i = 0; i < compared; ++i) {
        ASSERT_NEAR(heard[i * 2], mixed[(at + i) * 2], 1e-6) << i;
        ASSERT_NEAR(heard[i * 2 + 1], mixed[(at + i) * 2 + 1], 1e-6) << i;
    }

    QXMixerSetOutputDevice(live, nullptr);
    QXMixerDestroy(live);
    QXMixerDestroy(offline);
    QXDeviceDestroy(device);
    QXCallbackFree(supplier);
    QXCallbackFree(stopNotifier);
}

TEST(QXPulseDevice, NoServerIsAFailureNotAHang)
{
    QXDeviceRef device = nullptr;
    EXPECT_EQ(QXDeviceCreatePulse("unix:/nonexistent/plexa-no-server", "plexa test", &device), kQXDeviceErr);
    EXPECT_EQ(device, nullptr);
}

} // namespace
