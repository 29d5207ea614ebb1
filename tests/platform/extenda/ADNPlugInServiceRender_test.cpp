// Out-of-process plug-ins in plexa-fxhost: renders through shared memory,
// sessions of one process, error 16, processes that crash, hang or answer
// nonsense (each loses that render only), the restart policy on a fake
// clock, and four render threads calling one process.

#include <extenda/ADNAddonry.h>
#include <extenda/ADNPlugIn.h>
#include <extenda/ADNPlugInService.h>
#include <extenda/ADNRemoteChannel.h>
#include <extenda/ExtendaAPIRegistry.h>
#include <extenda/FxBundle.h>

#include <runtime/Log.h>

#include "KOLTileableXPCPlugIn.h"

#include "ADNFxHostProtocol.h"
#include "platform/runtime/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <cctype>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <linux/capability.h>
#include <unistd.h>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

// These select plug-ins found by the folder scan in SetUp. The crash, hang and malformed UUIDs are
// also spelled out inside the expected log lines further down, so a change here has to be made
// there too.
constexpr const char* kInvertUUID = "7A1C0E52-3B4D-4E6F-8A9B-0C1D2E3F4A01";
constexpr const char* kCrashUUID = "7A1C0E52-3B4D-4E6F-8A9B-0C1D2E3F4A02";
constexpr const char* kHangUUID = "7A1C0E52-3B4D-4E6F-8A9B-0C1D2E3F4A03";
constexpr const char* kMalformedUUID = "7A1C0E52-3B4D-4E6F-8A9B-0C1D2E3F4A04";
constexpr const char* kReportUUID = "7A1C0E52-3B4D-4E6F-8A9B-0C1D2E3F4A06";
constexpr const char* kCheckerUUID = "7A1C0E52-3B4D-4E6F-8A9B-0C1D2E3F4A07";
constexpr const char* kConfinedUUID = "7A1C0E52-3B4D-4E6F-8A9B-0C1D2E3F4A0C";
// The one plug-in here that is created straight through its class entry in this process, as the
// reference for the remote inversion.
constexpr const char* kInProcessUUID = "3F2A1C55-7D0E-4B1A-9C61-5E2B7A0D4F10";

/// The host's side of one instance: it takes the plug-in's one slider and
/// answers its value, counting the reads.
class FakeParameters final : public FxParameterCreationAPI, public FxParameterRetrievalAPI {
public:
    bool conformsToProtocol(const char*, unsigned) const override { return true; }
    // Remembers the ID, so a test can see what was declared, and takes the default as the value
    // that getFloatValue answers from then on. There is a single amount, so a second slider would
    // overwrite the first one's value.
    bool addFloatSlider(const char*, std::uint32_t parmId, double defaultValue, double, double, double, double,
                        double, std::uint32_t) override
    {
        declared.push_back(parmId);
        amount = defaultValue;
        return true;
    }
    bool addIntSlider(const char*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                      std::int32_t, std::int32_t, std::uint32_t) override { return false; }
    bool addToggleButton(const char*, std::uint32_t, bool, std::uint32_t) override { return false; }
    bool addAngleSlider(const char*, std::uint32_t, double, double, double, std::uint32_t) override { return false; }
    bool addColorParameter(const char*, std::uint32_t, double, double, double, std::uint32_t) override { return false; }
    bool addColorParameterWithAlpha(const char*, std::uint32_t, double, double, double, double,
                                    std::uint32_t) override { return false; }
    bool addPointParameter(const char*, std::uint32_t, double, double, std::uint32_t) override { return false; }
    bool addPopupMenu(const char*, std::uint32_t, std::uint32_t, const char* const*, std::uint32_t,
                      std::uint32_t) override { return false; }
    bool addImageReference(const char*, std::uint32_t, std::uint32_t) override { return false; }
    bool addCustomParameter(const char*, std::uint32_t, const void*, std::uint32_t, std::uint32_t) override
    {
        return false;
    }
    bool startParameterSubGroup(const char*, std::uint32_t, std::uint32_t) override { return false; }
    bool endParameterSubGroup() override { return false; }

    bool getFloatValue(double* value, std::uint32_t parmId, FxTime) override
    {
        // Counted before the checks, so a refused read counts as well. One test relies on exactly
        // one read per render.
        ++reads;
        // 1 is the ID the inversion declares; any other ID, or a null destination, is refused and
        // nothing is written.
        if (parmId != 1 || !value)
            return false;
        *value = amount;
        return true;
    }
    bool getIntValue(std::int32_t*, std::uint32_t, FxTime) override { return false; }
    bool getBoolValue(bool*, std::uint32_t, FxTime) override { return false; }
    bool getRGBColor(double*, double*, double*, std::uint32_t, FxTime) override { return false; }
    bool getRGBAColor(double*, double*, double*, double*, std::uint32_t, FxTime) override { return false; }
    bool getXYValue(double*, double*, std::uint32_t, FxTime) override { return false; }
    bool getParameterFlags(std::uint32_t*, std::uint32_t) override { return false; }

    std::vector<std::uint32_t> declared;
    double amount = 0;
    // Atomic because a render reads the parameter and four threads may render the same instance at
    // once.
    std::atomic<int> reads{0};
};

/// Host properties that know no key: what the plug-in process answers
/// comes from the capabilities it was told.
class NoProperties final : public FxHostPropertiesAPI {
public:
    bool conformsToProtocol(const char*, unsigned) const override { return true; }
    bool numberProperty(const char*, double*) const override { return false; }
    unsigned numberListProperty(const char*, double*, unsigned) const override { return 0; }
};

// One plug-in object with the host APIs it sees. The registry is given the addresses of the
// members beside it and the service callback keeps the address of the whole, so an Instance has to
// stay where it was made; the fixture holds each one by unique_ptr for that reason.
struct Instance {
    Instance()
    {
        // One object answers both APIs, which lets a value declared through the first be read back
        // through the second.
        registry.registerAPI<FxParameterCreationAPI>(&parameters);
        registry.registerAPI<FxParameterRetrievalAPI>(&parameters);
        registry.registerAPI<FxHostPropertiesAPI>(&properties);
    }
    // The body runs before any member is destroyed, so the registry and the parameters still exist
    // while the plug-in object goes away. A test that destroys the object itself must null the
    // pointer first.
    ~Instance()
    {
        if (object)
            ADNPlugInService::remoteClassEntry().destroy(object);
    }
    FakeParameters parameters;
    NoProperties properties;
    ExtendaAPIRegistry registry;
    FxPlugIn* object = nullptr;
    // Written by createPlugIn. Together with the UUID it is the key by which the service finds
    // this instance's registry again.
    std::uint64_t session = 0;
    // One entry for each time the service's callback ran, holding its tellUser argument; empty as
    // long as the service has not given up.
    std::vector<bool> told;
    // An unchecked cast, meant for filters only. The generator test casts the object itself.
    FxFilter* filter() const { return static_cast<FxFilter*>(object); }
};

/// An 8-bit or float bitmap with its own pixels.
struct Picture {
    // The same size, depth and seed give the same pixels, since the generator is deterministic.
    // Tests use this to build equal inputs separately, and different seeds to fill outputs with
    // noise.
    Picture(std::int32_t width, std::int32_t height, std::int32_t depth, unsigned seed = 0)
    {
        FxImageInfo info;
        info.width = width;
        info.height = height;
        info.depth = depth;
        // Four channels of four bytes, or four of one. A row of 37 8-bit pixels is 148 bytes and
        // takes 164 with the padding.
        const std::int64_t pixel = depth == FxImageInfo::kDepth32Float ? 16 : 4;
        // Rows a little longer than the pixels, as the road's bitmaps may be.
        bitmap.rowBytes = width * pixel + 16;
        // Zeroed so that the padding has a known content; the loops below write only the pixels.
        bytes.assign(static_cast<std::size_t>(bitmap.rowBytes * height), 0);
        std::mt19937 random(seed);
        for (std::int32_t y = 0; y < height; ++y) {
            char* row = bytes.data() + y * bitmap.rowBytes;
            for (std::int32_t x = 0; x < width; ++x) {
                if (depth == FxImageInfo::kDepth32Float) {
                    // Alpha first, premultiplied.
                    float* p = reinterpret_cast<float*>(row) + 4 * x;
                    // Alpha lies between 0 and 0.999, and each colour is alpha times such a
                    // fraction, so no colour exceeds its alpha.
                    p[0] = float(random() % 1000) / 1000.0f;
                    for (int c = 1; c < 4; ++c)
                        p[c] = p[0] * float(random() % 1000) / 1000.0f;
                } else {
                    auto* p = reinterpret_cast<std::uint8_t*>(row) + 4 * x;
                    p[0] = static_cast<std::uint8_t>(random());
                    // The remainder by alpha plus one keeps a colour within 0 to alpha: alpha 200
                    // gives 0 to 200, and alpha 0 gives a remainder by 1, which is 0, rather than
                    // a division by zero. The inversion subtracts colour from alpha and needs this
                    // to stay in range.
                    for (int c = 1; c < 4; ++c)
                        p[c] = static_cast<std::uint8_t>(random() % (p[0] + 1u));
                }
            }
        }
        bitmap.setInfo(info);
        bitmap.setBounds(FxRect{0, 0, width, height});
        // Points into this object's own vector, so the vector must not be resized afterwards, and
        // a copied Picture would still point at the first one's pixels.
        bitmap.data = bytes.data();
    }
    /// The pixel bytes of each row, without the rows' ends.
    std::vector<char> pixels() const
    {
        std::vector<char> out;
        // Only this much of each row is compared: for 37 8-bit pixels, 148 of the 164 bytes. What
        // a render leaves in the padding therefore cannot fail a test.
        const std::int64_t length = bitmap.info().width * (bitmap.info().depth == FxImageInfo::kDepth32Float ? 16 : 4);
        for (std::int32_t y = 0; y < bitmap.info().height; ++y)
            out.insert(out.end(), bytes.begin() + y * bitmap.rowBytes, bytes.begin() + y * bitmap.rowBytes + length);
        return out;
    }
    std::vector<char> bytes;
    FxBitmap bitmap;
};

// Services, call limits and the clock are static and outlive a test, so both SetUp and TearDown
// stop every service and TearDown puts the rest back. Tests make their instances through make,
// which leaves ownership here.
class ServiceRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ADNPlugInService::stopAll();
        addonry.scanFolders({PLEXA_EXTENDA_TEST_PLUGINS});
    }
    void TearDown() override
    {
        // Instances go first, because their destructors still work through the remote class entry,
        // and the services are stopped only after that.
        instances.clear();
        // The first limit is for renders, the second for other calls. Resetting both here covers a
        // test that an ASSERT ended before it could restore them.
        ADNPlugInService::setCallLimits(std::chrono::seconds(30), std::chrono::seconds(5));
        // Drops the fake clock that the restart test installs.
        ADNPlugInService::setClock(nullptr);
        ADNPlugInService::stopAll();
    }
    ADNPlugInService& service(const char* uuid)
    {
        auto plugIn = addonry.plugInWithUUID(uuid);
        EXPECT_NE(plugIn, nullptr) << uuid;
        return ADNPlugInService::forPlugIn(*plugIn);
    }
    // The returned reference stays valid when more instances are made, since the vector holds
    // pointers. On failure the object is null and only an expectation is recorded, so callers
    // assert on the object before using it.
    Instance& make(const char* uuid)
    {
        instances.push_back(std::make_unique<Instance>());
        Instance& instance = *instances.back();
        std::string reason;
        // The callback may run long after this function has returned, during a later render, so it
        // captures the instance's address and not a local reference.
        Instance* raw = &instance;
        instance.object = service(uuid).createPlugIn(&instance.registry, &instance.session, &reason,
                                                     [raw](bool tellUser) { raw->told.push_back(tellUser); });
        EXPECT_NE(instance.object, nullptr) << reason;
        // The declaration goes from the plug-in through the registry to FakeParameters, so
        // declared and amount are filled once this returns.
        if (instance.object) {
            EXPECT_TRUE(instance.object->addParameters());
        }
        return instance;
    }
    /// Renders frame `frame` of `input`; the output's pixels, or nothing.
    static std::optional<std::vector<char>> render(Instance& instance, const Picture& input, double frame)
    {
        // The output starts as noise from another seed, so a render that reports success without
        // writing the pixels does not pass for a right one.
        Picture output(input.bitmap.info().width, input.bitmap.info().height, input.bitmap.info().depth, 99);
        FxRenderInfo info;
        info.time.frame = frame;
        // The depth in the render info follows the input bitmap, so the two cannot disagree.
        info.depth = input.bitmap.info().depth == FxImageInfo::kDepth32Float ? kFxDepth_FLOAT32 : kFxDepth_UINT8;
        // A lost process shows up here as a false return; the tests then see an empty optional.
        if (!instance.filter()->renderOutput(&output.bitmap, &input.bitmap, info))
            return std::nullopt;
        return output.pixels();
    }

    ADNAddonry addonry;
    std::vector<std::unique_ptr<Instance>> instances;
};

// Compares three results for each size: the remote render, the same plug-in run locally, and the
// arithmetic done by hand. The third catches an error that both plug-ins would share.
TEST_F(ServiceRenderTest, TheInvertAsAServiceGivesTheSameBytesAsInProcess)
{
    // The same inversion built into this process, on the same input.
    auto inProcess = addonry.plugInWithUUID(kInProcessUUID);
    ASSERT_NE(inProcess, nullptr);
    std::string why;
    const FxPlugInClassEntry* entry = addonry.plugInClass(*inProcess, &why);
    ASSERT_NE(entry, nullptr) << why;
    // The local plug-in is created with a registry that offers no API at all.
    ExtendaAPIRegistry empty;
    FxPlugIn* local = entry->create(&empty);
    ASSERT_NE(local, nullptr);

    Instance& remote = make(kInvertUUID);
    ASSERT_NE(remote.object, nullptr);
    // The declaration made in the other process arrived in this one, once and with its ID intact.
    EXPECT_EQ(remote.parameters.declared, std::vector<std::uint32_t>{1});
    // An odd size, the smallest possible one, and one with 921,600 bytes of pixels. The width
    // doubles as the seed, so each size has its own picture.
    for (auto [width, height] : {std::pair{37, 23}, std::pair{1, 1}, std::pair{640, 360}}) {
        Picture input(width, height, FxImageInfo::kDepth8, static_cast<unsigned>(width));
        // Filled with noise from seed 7 so that the local render has to write every pixel to
        // match.
        Picture expected(width, height, FxImageInfo::kDepth8, 7);
        FxRenderInfo info;
        ASSERT_TRUE(static_cast<FxFilter*>(local)->renderOutput(&expected.bitmap, &input.bitmap, info));
        auto got = render(remote, input, 0);
        ASSERT_TRUE(got) << width;
        EXPECT_EQ(*got, expected.pixels()) << width << " x " << height;
        // And against the inversion computed here.
        // (Alpha first: each colour becomes alpha minus it.)
        std::vector<char> source = input.pixels();
        // Steps one pixel at a time, with i at its alpha, which stays as it is. Alpha 200 and
        // colour 50 give 150; as no colour exceeds alpha, the result fits a byte without wrapping.
        for (std::size_t i = 0; i < source.size(); i += 4)
            for (int c = 1; c < 4; ++c)
                source[i + c] = static_cast<char>(static_cast<std::uint8_t>(source[i]) -
                                                  static_cast<std::uint8_t>(source[i + c]));
        EXPECT_EQ(*got, source);
    }
    // Created through the entry directly and not through make, so the fixture does not own it and
    // it has to be destroyed by the same entry.
    entry->destroy(local);

    // Float tiles cross too.
    Picture floats(64, 16, FxImageInfo::kDepth32Float, 3);
    auto got = render(remote, floats, 0);
    ASSERT_TRUE(got);
    std::vector<char> source = floats.pixels();
    const auto* in = reinterpret_cast<const float*>(source.data());
    const auto* out = reinterpret_cast<const float*>(got->data());
    // The bound is in floats, not bytes: 64 by 16 pixels are 16,384 bytes, or 4,096 floats, taken
    // four at a time.
    for (std::size_t i = 0; i < source.size() / 4; i += 4) {
        // Exact equality is meant: both sides are a single subtraction of the same two floats, so
        // no tolerance is needed.
        for (int c = 1; c < 4; ++c)
            EXPECT_EQ(out[i + c], in[i] - in[i + c]);
        EXPECT_EQ(out[i], in[i]);
    }
}

TEST_F(ServiceRenderTest, TheProcessGetsTheSocketAloneAndAFewVariablesAndItsOutputGoesToTheLog)
{
    rt::LogCapture log;
    // Neither a descriptor left open by mistake nor another variable of the
    // host reaches the plug-in's process.
    const int leaked = ::open("/dev/null", O_RDONLY);
    // Opened without the close-on-exec flag, so a child would inherit it unless the launch takes
    // care of it.
    ASSERT_GE(leaked, 0);
    ::setenv("PLEXA_TEST_SECRET", "1", 1);
    // Set before the instance is made, so that the process can be told of it. The plug-in's report
    // of 42 further down comes from this entry.
    FxHostCapabilities::setRemoteHostCapabilities({"com.plexa.tests", 3, {{"Answer", 42}}});
    // The process starts in here, so the extra variable and the open descriptor must both exist
    // until this returns; they are removed right after.
    Instance& instance = make(kReportUUID);
    ::unsetenv("PLEXA_TEST_SECRET");
    ::close(leaked);
    ASSERT_NE(instance.object, nullptr);
    // The log's copy runs on a thread of its own: wait for its lines (a
    // bound far above what they take).
    for (int i = 0; i < 1000 && !log.contains("Test Service Report: a line on standard error"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string descriptors, environment;
    // Cuts each report at its label, which drops whatever prefix the log put in front.
    for (const std::string& line : log.messages()) {
        if (line.find("Test Service Report: descriptors:") != std::string::npos)
            descriptors = line.substr(line.find("descriptors:"));
        if (line.find("Test Service Report: environment:") != std::string::npos)
            environment = line.substr(line.find("environment:"));
    }
    // The three standard streams and one more, the host's socket. The descriptor opened above
    // would show up as a further number.
    EXPECT_EQ(descriptors, "descriptors: 0 1 2 3");
    // Without this a missing report would let the loop below pass with no name to check.
    ASSERT_FALSE(environment.empty());
    // Skips the label and splits the rest at white space into variable names. A name passes if it
    // is one of three or begins with XDG_, which the search at position 0 tests; the variable set
    // above would fail.
    std::istringstream names(environment.substr(std::strlen("environment:")));
    for (std::string name; names >> name;)
        EXPECT_TRUE(name == "PATH" || name == "HOME" || name == "TMPDIR" || name.rfind("XDG_", 0) == 0) << name;
    EXPECT_TRUE(log.contains("Test Service Report: a line on standard error"));
    EXPECT_TRUE(log.contains("Test Service Report: property: 42")) << "the capabilities reached the process";
}

TEST_F(ServiceRenderTest, TheProcessIsConfinedToItsBundleAndTemporaryFolderWithoutNetworkOrHugeMemory)
{
    // A home folder the test's user may write to: without confinement the
    // plug-in's file would appear there.
    rt::test::TempFolder home;
    // Copied into a string at once, because changing the environment may invalidate the pointer
    // that getenv returned.
    const std::string previousHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.path().c_str(), 1);
    rt::LogCapture log;
    // HOME points to the temporary folder only while the process is started, then the test's own
    // value returns.
    Instance& instance = make(kConfinedUUID);
    ::setenv("HOME", previousHome.c_str(), 1);
    ASSERT_NE(instance.object, nullptr);
    // The log's copy runs on a thread of its own: wait for the last line
    // (a bound far above what it takes).
    for (int i = 0; i < 1000 && !log.contains("Test Service Confined: temporary: "); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // With no attributes, size 0 and flag 1 the call creates no ruleset but returns the supported
    // Landlock version. It is negative where the kernel lacks or disables Landlock, and the
    // expectations below branch on that.
    const bool landlock = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U) > 0;
    std::string summary;
    for (const std::string& line : log.messages())
        if (line.find("Test Service Confined: plexa-fxhost: confined: ") != std::string::npos)
            summary = line;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // GCC defines these macros in a sanitizer build, while Clang answers through __has_feature.
    // That query sits in a nested condition because a preprocessor that does not know it could not
    // parse it on the same line as the defined test.
    constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    constexpr bool sanitized = true;
#else
    constexpr bool sanitized = false;
#endif
#else
    constexpr bool sanitized = false;
#endif
    if (sanitized) {
        // A sanitizer's shadow memory needs more address space than any limit.
        EXPECT_NE(summary.find("the address space is not limited in a sanitizer build"), std::string::npos)
            << summary;
    } else {
        EXPECT_NE(summary.find("no new privileges, no capabilities, address space 8 GiB"), std::string::npos) << summary;
        // The text of ENOMEM: the plug-in's own allocation ran into the limit, which shows the
        // limit in force and not just announced in the summary.
        EXPECT_TRUE(log.contains("Test Service Confined: memory: Cannot allocate memory"));
    }
    EXPECT_NE(summary.find("no sockets but the host's, no io_uring (seccomp)"), std::string::npos) << summary;
    EXPECT_NE(summary.find("no capabilities"), std::string::npos) << summary;
    // The host's kernel decides which set of expectations holds, so the test passes with and
    // without Landlock but requires the log to match the actual case.
    if (landlock) {
        EXPECT_NE(summary.find("files (Landlock "), std::string::npos) << summary;
        if (!sanitized) {
            EXPECT_EQ(summary.find("not confined"), std::string::npos) << summary;
        }
        EXPECT_TRUE(log.contains("Test Service Confined: home: Permission denied"));
        // Looks at the folder from outside as well, so the result does not rest on the plug-in's
        // own report alone.
        EXPECT_FALSE(std::filesystem::exists(home / "x"));
    } else {
        // Without Landlock files are not confined, and the log says so.
        EXPECT_NE(summary.find("not confined: the kernel has no Landlock"), std::string::npos) << summary;
    }
    // The filter has to refuse these calls with an error and let the process go on. If it ended
    // the process instead, none of these lines would be logged.
    EXPECT_TRUE(log.contains("Test Service Confined: socket: Permission denied"));
    EXPECT_TRUE(log.contains("Test Service Confined: local socket: Permission denied")) << "only the host's socket";
    EXPECT_TRUE(log.contains("Test Service Confined: io_uring: Permission denied")) << "no way around the filter";
    // Run as root too, nothing is left: where the test may drop from the
    // bounding set, so may the process, and it must.
    const bool mayDropBounding = ::prctl(PR_CAPBSET_READ, CAP_SETPCAP) == 1 && ::geteuid() == 0;
    // Sixteen zero digits are an empty 64-bit capability mask. The bounding set is added to the
    // expected line only where it could be dropped, since that needs CAP_SETPCAP.
    const std::string noCapabilities = std::string("Test Service Confined: capabilities: CapPrm=0000000000000000 "
                                                   "CapEff=0000000000000000") +
                                       (mayDropBounding ? " CapBnd=0000000000000000" : "");
    EXPECT_TRUE(log.contains(noCapabilities)) << noCapabilities;
    // The counterpart to the refusals: confinement that blocked every write would pass the checks
    // above but fail here.
    EXPECT_TRUE(log.contains("Test Service Confined: temporary: done")) << "its own folder stays writable";
}

TEST_F(ServiceRenderTest, TheOutputSizeIsAskedAcrossAndAnAnswerPastTheLimitIsRefused)
{
    Instance& instance = make(kInvertUUID);
    ASSERT_NE(instance.object, nullptr);
    EXPECT_TRUE(instance.object->capabilities() & kFxCapability_OutputSize);
    Picture input(37, 23, FxImageInfo::kDepth8);
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(instance.filter()->getOutputWidth(&width, &height, &input.bitmap, FxRenderInfo{}));
    // The plug-in adds 20 to each side, so 37 by 23 becomes 57 by 43; the input's size must have
    // crossed for this to come out.
    EXPECT_EQ(width, 57u);
    EXPECT_EQ(height, 43u);
    ASSERT_TRUE(instance.filter()->getOutputWidth(&width, &height, nullptr, FxRenderInfo{}));
    // A null input is allowed and crosses as such; the plug-in then answers a fixed size of its
    // own.
    EXPECT_EQ(width, 100u);
    EXPECT_EQ(height, 50u);

    // One reply record and whether the host should accept it. The limit of 32768 is inclusive, so
    // 32768 passes and 32769 does not; the height is checked like the width, a reply marked as
    // failed is refused, and so is one with a byte left over after the height.
    struct Case {
        bool ok;
        std::uint32_t width, height;
        bool extra, taken;
    } cases[] = {
        {true, 57, 43, false, true},   {true, 32768, 1, false, true}, {true, 32769, 1, false, false},
        {true, 1, 0xffffffffu, false, false}, {false, 10, 10, false, false}, {true, 10, 10, true, false},
    };
    for (const Case& c : cases) {
        ADNRemoteMessage reply;
        reply.put(c.ok);
        reply.put(c.width);
        reply.put(c.height);
        if (c.extra)
            reply.put(std::uint8_t(0));
        // Built anew from the bytes, so that reading starts at the beginning as it would for a
        // reply that has arrived.
        ADNRemoteMessage read(reply.bytes());
        std::uint32_t w = 0, h = 0;
        EXPECT_EQ(KOLTileableXPCPlugIn::readOutputSize(read, w, h), c.taken) << c.width << " x " << c.height;
    }
}

TEST_F(ServiceRenderTest, AGeneratorRendersAcrossWithoutAnInput)
{
    auto record = addonry.plugInWithUUID(kCheckerUUID);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(ADNPlugInService::isGeneratorOnly(*record));
    Instance& instance = make(kCheckerUUID);
    ASSERT_NE(instance.object, nullptr);
    Picture output(16, 8, FxImageInfo::kDepth8, 1);
    // Cast here because Instance::filter would treat the object as a filter, whose renderOutput
    // takes an input as well.
    ASSERT_TRUE(static_cast<FxGenerator*>(instance.object)->renderOutput(&output.bitmap, FxRenderInfo{}));
    const std::vector<char> pixels = output.pixels();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(pixels.data()) + 4 * (y * 16 + x);
            // Squares of 4 by 4 pixels, white where the sum of the square indices is even. At x 5,
            // y 1 the sum is 1 and the value 0; at x 5, y 5 it is 2 and the value 255.
            const std::uint8_t v = ((x / 4 + y / 4) % 2) ? 0 : 255;
            EXPECT_EQ(p[0], 255) << x << ", " << y;
            EXPECT_EQ(p[1], v) << x << ", " << y;
        }
    // The generator entry has to be one lasting object with the same address on every call, not a
    // fresh one each time.
    EXPECT_EQ(&ADNPlugInService::remoteClassEntry(true), &ADNPlugInService::remoteClassEntry(true));
    EXPECT_EQ(ADNPlugInService::remoteClassEntry(true).protocols, std::uint32_t(kFxProtocol_Generator));
}

TEST_F(ServiceRenderTest, TheRenderAnswersTheParameterFromTheStateItSent)
{
    Instance& instance = make(kInvertUUID);
    ASSERT_NE(instance.object, nullptr);
    Picture input(8, 8, FxImageInfo::kDepth8);
    for (int frame = 0; frame < 3; ++frame) {
        // Only the difference is compared, so reads made while the instance was created do not
        // matter. Repeating it for three frames shows that the value is fetched anew for each
        // render.
        const int before = instance.parameters.reads.load();
        ASSERT_TRUE(render(instance, input, frame));
        // Read once by the host for the state; the plug-in's own read is
        // answered in its process.
        EXPECT_EQ(instance.parameters.reads.load() - before, 1) << frame;
    }
}

TEST_F(ServiceRenderTest, TwoInstancesShareOneProcessWithDifferentSessions)
{
    Instance& first = make(kInvertUUID);
    Instance& second = make(kInvertUUID);
    ASSERT_TRUE(first.object && second.object);
    EXPECT_NE(first.session, second.session);
    ADNPlugInService& shared = service(kInvertUUID);
    // The sessions in the process and those in the host are counted separately and have to agree,
    // here and after one instance is destroyed.
    EXPECT_EQ(shared.remoteSessionCount(), 2);
    EXPECT_EQ(shared.sessionCount(), 2u);
    // One connection by UUID in any case, a session per instance.
    std::string lower = kInvertUUID;
    // The cast is needed because tolower is undefined for negative values other than EOF, which a
    // plain char may hold.
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    struct Lookup {
        std::string uuid;
        std::uint64_t session;
        const ADNAPIAccessing* instance;
    };
    // UUID and session must both match. The sum of both sessions plus 7 belongs to neither
    // instance, and the last row pairs a live session with a UUID that has no connection.
    const Lookup lookups[] = {
        {kInvertUUID, first.session, &first.registry},
        {lower, second.session, &second.registry},
        {kInvertUUID, second.session + first.session + 7, nullptr},
        {"00000000-0000-4000-8000-00000000AAAA", first.session, nullptr},
    };
    for (const Lookup& l : lookups)
        EXPECT_EQ(ADNPlugInService::pluginInstanceForPluginUUIDSession(l.uuid, l.session), l.instance)
            << l.uuid << " " << l.session;
    EXPECT_EQ(ADNPlugInService::connectionForPluginUUID(lower), &shared);
    EXPECT_EQ(ADNPlugInService::connectionForPluginUUID("00000000-0000-4000-8000-00000000AAAA"), nullptr)
        << "asking makes no connection";
    EXPECT_TRUE(ADNPlugInService::connectionIsStillValid(kInvertUUID));
    EXPECT_FALSE(ADNPlugInService::connectionIsStillValid("00000000-0000-4000-8000-00000000AAAA"));
    Picture input(16, 4, FxImageInfo::kDepth8, 5);
    EXPECT_EQ(render(first, input, 0), render(second, input, 0));
    // Destroying one leaves the other's session.
    ADNPlugInService::remoteClassEntry().destroy(first.object);
    // Cleared so that the destructor of Instance does not destroy the object a second time. The
    // session number stays and serves below as one that has expired.
    first.object = nullptr;
    EXPECT_EQ(shared.remoteSessionCount(), 1);
    EXPECT_EQ(ADNPlugInService::pluginInstanceForPluginUUIDSession(kInvertUUID, first.session), nullptr);
    EXPECT_EQ(ADNPlugInService::pluginInstanceForPluginUUIDSession(kInvertUUID, second.session), &second.registry);
    ADNPlugInService::removeSessionForPluginUUID(kInvertUUID, first.session); // gone already: nothing
    // Removing a session that is already gone must not take away the one that is left.
    EXPECT_EQ(shared.sessionCount(), 1u);
    EXPECT_TRUE(render(second, input, 1));
}

TEST_F(ServiceRenderTest, AnUnknownSessionGetsError16NamingIt)
{
    Instance& instance = make(kInvertUUID);
    ASSERT_NE(instance.object, nullptr);
    ADNPlugInService& shared = service(kInvertUUID);
    // The plug-in process, asked for a session it does not hold.
    ADNRemoteMessage request;
    request.putString("properties");
    // Goes straight to the channel, past the plug-in objects, which would only send their own
    // sessions. The error has to come back as an ordinary reply, so a missing reply is a different
    // failure.
    auto reply = shared.channel()->call(4242, request, nullptr, 5000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->errorCode(), 16);
    EXPECT_EQ(reply->errorText(), "Unable to find plugin for sessionID 4242");
    // The host, asked by the process for a session no instance holds.
    ADNRemoteMessage call;
    call.putString("api");
    call.putString("FxVersioningAPI");
    call.putString("versionAtCreation");
    ADNRemoteMessage answer;
    // True although the session is unknown: the request was answered, and the failure travels
    // inside the answer as its code and text.
    EXPECT_TRUE(shared.answer(77, call, answer));
    EXPECT_EQ(answer.errorCode(), 16);
    EXPECT_EQ(answer.errorText(), "Unable to find plugin for sessionID 77");
    // The lookup behind every answer: the instance of a session, or the error.
    struct Lookup {
        std::uint64_t session;
        bool found;
        const char* error;
    };
    // The two extremes show that 0 has no special meaning and that the number is printed unsigned,
    // in full, and not as -1.
    const Lookup lookups[] = {{instance.session, true, ""},
                              {77, false, "Unable to find plugin for sessionID 77"},
                              {0, false, "Unable to find plugin for sessionID 0"},
                              {UINT64_MAX, false, "Unable to find plugin for sessionID 18446744073709551615"}};
    for (const Lookup& l : lookups) {
        std::string error;
        const ADNAPIAccessing* found = shared.pluginIntsanceForSessionID(l.session, &error);
        EXPECT_EQ(found, l.found ? &instance.registry : nullptr) << l.session;
        EXPECT_EQ(error, l.error);
        // The error argument may be left out, and the lookup gives the same result without it.
        EXPECT_EQ(shared.pluginIntsanceForSessionID(l.session), found) << "without an error to write";
    }
    // Its keyframe queries alike: the plug-in process reads a failure with
    // that error, a count of 0 and the empty record.
    using Query = adnfxhost::KeyframeReply::Query;
    // Both keyframeInfo methods answer with the same record, so they share one query kind.
    const std::pair<const char*, Query> queries[] = {{"channelCount", Query::channelCount},
                                                     {"keyframeCount", Query::keyframeCount},
                                                     {"keyframeInfo", Query::keyframeInfo},
                                                     {"mainThreadKeyframeInfo", Query::keyframeInfo}};
    for (const auto& [method, query] : queries) {
        SCOPED_TRACE(method);
        ADNRemoteMessage asked;
        asked.putString("api");
        asked.putString("FxKeyframeAPI");
        asked.putString(method);
        // After the two names a request carries 32-bit numbers, as many as its method takes: one
        // for channelCount, two for keyframeCount, three for either keyframeInfo. The two
        // conditions below add the second and the third.
        asked.put(std::uint32_t(1));
        if (query != Query::channelCount)
            asked.put(std::uint32_t(0));
        if (query == Query::keyframeInfo)
            asked.put(std::uint32_t(0));
        ADNRemoteMessage told;
        EXPECT_TRUE(shared.answer(77, asked, told));
        adnfxhost::KeyframeReply read;
        // The record must be readable even though it reports a failure; the fields below mean
        // nothing otherwise.
        ASSERT_TRUE(read.read(told, query));
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.code, 16);
        EXPECT_EQ(read.description, "Unable to find plugin for sessionID 77");
        EXPECT_EQ(read.count, 0u);
        // The empty record is not all zeros: its timeKind is 2, while the time and the value are
        // 0.
        EXPECT_EQ(read.info.timeKind, 2u);
        EXPECT_EQ(read.info.time.frame, 0.0);
        EXPECT_EQ(read.info.value, 0.0);
        EXPECT_EQ(read.info.interpolation, FxKeyframeInfo::kNone);
    }
    // The channel is still good.
    Picture input(4, 4, FxImageInfo::kDepth8);
    EXPECT_TRUE(render(instance, input, 0));
}

TEST_F(ServiceRenderTest, AProcessThatCrashesHangsOrAnswersNonsenseLosesThatFrameOnly)
{
    // The hang is ended by a short limit: a render that blocks for ever is
    // killed after it, whatever the machine's load. The limit is short for
    // that render alone: the renders around it answer under the usual one,
    // however slowly a loaded machine runs them.
    const std::chrono::milliseconds usualRender = ADNPlugInService::renderLimit();
    const std::chrono::milliseconds usualCall = ADNPlugInService::callLimit();
    const std::pair<const char*, const char*> kinds[] = {
        {kCrashUUID, "Test Service Crash (UUID: 7A1C0E52-3B4D-4E6F-8A9B-0C1D2E3F4A02): the process ended"},
        {kHangUUID,
         "Test Service Hang (UUID: 7A1C0E52-3B4D-4E6F-8A9B-0C1D2E3F4A03): no answer within the call's limit"},
        {kMalformedUUID, "Test Service Malformed (UUID: 7A1C0E52-3B4D-4E6F-8A9B-0C1D2E3F4A04): a malformed record"},
    };
    for (const auto& [uuid, logged] : kinds) {
        // A fresh capture for each plug-in, so the line expected of one cannot be supplied by
        // another.
        rt::LogCapture log;
        Instance& instance = make(uuid);
        ASSERT_NE(instance.object, nullptr) << uuid;
        Picture input(32, 8, FxImageInfo::kDepth8, 11);
        // The reference for every later frame. These plug-ins give the same picture for each frame
        // they finish and fail at frame 2.
        const auto expected = render(instance, input, 0);
        ASSERT_TRUE(expected) << uuid;
        for (int frame = 1; frame < 5; ++frame) {
            // Taken before each render, so the losses counted after it belong to that frame alone.
            const std::uint64_t losses = ADNPlugInService::lossCount();
            if (frame == 2)
                ADNPlugInService::setCallLimits(std::chrono::milliseconds(1000), usualCall);
            const auto got = render(instance, input, frame);
            // Put back before any assertion can leave the test, and before frame 3, whose render
            // includes starting a process again.
            ADNPlugInService::setCallLimits(usualRender, usualCall);
            if (frame == 2) {
                EXPECT_FALSE(got) << uuid;
                EXPECT_EQ(ADNPlugInService::lossesSince(losses).size(), 1u) << uuid;
            } else {
                // Frame 3 renders in a new process, in the session restarted.
                ASSERT_TRUE(got) << uuid << " frame " << frame;
                EXPECT_EQ(*got, *expected) << uuid << " frame " << frame;
                EXPECT_TRUE(ADNPlugInService::lossesSince(losses).empty()) << uuid;
            }
        }
        EXPECT_TRUE(log.contains(logged)) << logged;
        EXPECT_EQ(service(uuid).restartCount(), 1u) << uuid;
        EXPECT_TRUE(service(uuid).isValid()) << uuid;
        // The new process holds just the one session that was set up again for the living
        // instance.
        EXPECT_EQ(service(uuid).remoteSessionCount(), 1) << uuid;
    }
}

TEST_F(ServiceRenderTest, TheRestartPolicyRepairsTwiceThenGivesUpUnlessTheThirdComesLate)
{
    // Shared with the lambda, which keeps its own reference: the service may still ask the clock
    // after this function has returned, until TearDown removes it.
    auto now = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::time_point{});
    ADNPlugInService::setClock([now] { return *now; });
    ADNPlugInService& crashing = service(kCrashUUID);
    Instance& first = make(kCrashUUID);
    Instance& second = make(kCrashUUID);
    ASSERT_TRUE(first.object && second.object);
    Picture input(8, 8, FxImageInfo::kDepth8);
    // How far the clock moves before a crash and whether the service survives it. The crashes fall
    // at 0, 3 and 12 seconds; the third comes 9 seconds after the second, within the 10, so the
    // service gives up.
    struct Step {
        int advanceSeconds;
        bool validAfter;
    };
    // Repaired, repaired, then a third within 10 s of the second: invalid.
    for (Step step : {Step{0, true}, Step{3, true}, Step{9, false}}) {
        *now += std::chrono::seconds(step.advanceSeconds);
        // Frame 2 is the one that makes this plug-in crash, so each of these renders costs one
        // process.
        EXPECT_FALSE(render(first, input, 2));
        EXPECT_EQ(crashing.isValid(), step.validAfter) << step.advanceSeconds;
        EXPECT_EQ(ADNPlugInService::connectionIsStillValid(kCrashUUID), step.validAfter) << step.advanceSeconds;
    }
    // The count includes the third crash, after which no process was started.
    EXPECT_EQ(crashing.restartCount(), 3u);
    // Every instance told once, the first to tell the user.
    EXPECT_EQ(first.told, std::vector<bool>{true});
    EXPECT_EQ(second.told, std::vector<bool>{false});
    // No process again: later renders fail at once.
    EXPECT_FALSE(render(second, input, 0));
    EXPECT_EQ(ADNPlugInService::misbehavingPlugIns(), std::vector<std::string>{"Test Service Crash"});
    // Ends the life of first and second; from here on only the new instance may be used.
    instances.clear();

    // Again, with the third more than 10 s after the second: repaired, and
    // the new reference.
    ADNPlugInService::stopAll();
    Instance& again = make(kCrashUUID);
    ASSERT_NE(again.object, nullptr);
    // The clock goes on from 12, so the crashes fall at 12, 13 and 24 seconds. The third is 11
    // seconds after the second and is repaired.
    for (int advance : {0, 1, 11}) {
        *now += std::chrono::seconds(advance);
        EXPECT_FALSE(render(again, input, 2));
        EXPECT_TRUE(crashing.isValid()) << advance;
    }
    // The callback reports giving up, not each crash, and three repaired crashes have led to no
    // call.
    EXPECT_TRUE(again.told.empty());
    *now += std::chrono::seconds(5);
    // This crash is at 29 seconds, 5 after the one at 24. Had the late third not become the
    // reference, the distance would be counted from 13 and the service would still be valid.
    EXPECT_FALSE(render(again, input, 2));
    EXPECT_FALSE(crashing.isValid()) << "within 10 s of the late third";
}

TEST_F(ServiceRenderTest, FourRenderThreadsCallOneProcess)
{
    Instance& instance = make(kInvertUUID);
    ASSERT_NE(instance.object, nullptr);
    Picture input(64, 32, FxImageInfo::kDepth8, 21);
    const auto expected = render(instance, input, 0);
    ASSERT_TRUE(expected);
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int frame = 0; frame < 10; ++frame) {
                // Each thread builds its own input. Seed 21 makes it byte for byte the one behind
                // the expected picture, so no pixels are shared between threads.
                Picture mine(64, 32, FxImageInfo::kDepth8, 21);
                // The frame numbers run from 0 to 39 without repeats: thread 3 at frame 9 asks for
                // 39. The answers of concurrent calls must each reach the thread that asked.
                auto got = render(instance, mine, frame + 10 * t);
                if (got && *got == *expected)
                    ++good;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Four threads with ten frames each. The threads only count, and the check is made here after
    // all of them have been joined.
    EXPECT_EQ(good.load(), 40);
    // A process that died and was replaced on the way could still leave good pictures, so the
    // restarts are checked as well.
    EXPECT_EQ(service(kInvertUUID).restartCount(), 0u);
}

} // namespace
