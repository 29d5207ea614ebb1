// Bitmap loading: the channel order and colour space a load settles on, the
// caching delegate in front of it (one read per key, also from two threads),
// the delegate functions without a delegate, and which way up a loaded
// picture comes out of the image graph on the processor and with GL.

#include <Vantrix/VxAsyncBitmapLoader.h>
#include <Vantrix/VxCachingDelegate.h>
#include <Vantrix/VxNimbrel.h>

#include <imageio/KWImageIO.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorProfile.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWString.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBBitmapLoader.h>
#include <nimbrel/nodes/NBTexture.h>

#include <rasterine/GL.h>
#include <rasterine/TextureHandle.h>
#include <rasterine/GLConstants.h>

#include <support/GLTestContext.h>
#include <support/ICCProfileFixture.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;

/// A caching delegate that keeps bitmaps in a map and counts its calls.
class RecordingDelegate : public VxCachingDelegate {
public:
    bool addTexture(const VxTextureCacheEntry&, int, const KWHash128&, double) override { return ++textures, true; }
    bool getTextureForKey(int, const KWHash128&, VxTextureCacheEntry&) override { return false; }
    void disableLimits() override { ++limits; }
    void enableLimits() override { --limits; }
    void addBitmap(const std::shared_ptr<KWBitmap>& bitmap, const KWHash128& key, double) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++adds;
        bitmaps[key] = bitmap;
    }
    std::shared_ptr<KWBitmap> getBitmapForKey(const KWHash128& key) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = bitmaps.find(key);
        return it == bitmaps.end() ? nullptr : it->second;
    }
    std::mutex mutex;
    std::map<KWHash128, std::shared_ptr<KWBitmap>> bitmaps;
    int adds = 0;
    int textures = 0;
    int limits = 0;
};

class VxAsyncBitmapLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("vxloader-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // A grey picture without alpha and a colour one with it.
        KWBitmap gray(8, 4, KWPixelFormat::kGray8, KWColorSpaceHandle(), false);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                gray.getRowAddress(y)[x] = static_cast<unsigned char>(30 * x);
        KWImageIO::writePNG(gray, url("gray.png"));
        KWBitmap colour(8, 4, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                unsigned char* p = colour.getRowAddress(y) + 4 * x;
                p[0] = 200;
                p[1] = static_cast<unsigned char>(20 * y);
                p[2] = 10;
                p[3] = 128;
            }
        KWImageIO::writePNG(colour, url("colour.png"));
    }
    void TearDown() override
    {
        VxSetCachingDelegate(nullptr);
        fs::remove_all(dir);
    }
    KWURL url(const char* name) const { return KWURL(KWString::fromUTF8((dir / name).string())); }

    fs::path dir;
};

TEST_F(VxAsyncBitmapLoaderTest, ChannelOrderAndColourSpace)
{
    // Grey without alpha stays so, premultiplied, in the file's space.
    auto gray = VxLoadBitmapAsync(KWHash128(0, 0, 1, 1), url("gray.png"), KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false)
                    .get();
    ASSERT_TRUE(gray);
    EXPECT_EQ(gray->getChannelOrder(), KWPixelFormat::kGray8);
    EXPECT_TRUE(gray->isPremultiplied());
    EXPECT_EQ(gray->getRowAddress(0)[3], 90);

    // 8 bits stay 8 bits when no colour conversion is needed...
    auto same = VxLoadBitmapAsync(KWHash128(0, 0, 2, 1), url("colour.png"), KWPixelFormat::kRGBAFloat, KWColorSpaceHandle(),
                                  false)
                    .get();
    EXPECT_EQ(same->getChannelOrder(), KWPixelFormat::kRGBA8);
    EXPECT_EQ(same->getRowAddress(0)[0], 100); // 200 × 128 / 255, premultiplied
    // ...and become float when one is.
    const KWColorSpaceHandle linear = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709);
    auto converted = VxLoadBitmapAsync(KWHash128(0, 0, 3, 1), url("colour.png"), KWPixelFormat::kRGBAFloat, linear, true).get();
    EXPECT_EQ(converted->getChannelOrder(), KWPixelFormat::kRGBAFloat);
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(converted->getColorSpace(), linear));
    const float* row = reinterpret_cast<const float*>(converted->getRowAddress(3)); // flipped: file row 0
    EXPECT_NEAR(row[3], 128 / 255.0f, 1e-5f);
    EXPECT_LT(row[0], 200 / 255.0f * row[3]); // sRGB 200 is darker in linear light
    EXPECT_NEAR(row[1], 0.0f, 1e-6f);

    // A request in the file's own space needs no conversion.
    auto own = VxLoadBitmapAsync(KWHash128(0, 0, 4, 1), url("colour.png"), KWPixelFormat::kRGBA8,
                                 KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB), false)
                   .get();
    EXPECT_EQ(own->getChannelOrder(), KWPixelFormat::kRGBA8);
    EXPECT_THROW(VxLoadBitmapAsync(KWHash128(0, 0, 5, 1), url("missing.png"), KWPixelFormat::kRGBA8, KWColorSpaceHandle(),
                                   false)
                     .get(),
                 KWIOException);
}

KWColorSpaceHandle spaceOf(const std::vector<unsigned char>& profile)
{
    KWColorSpaceHandle space = KWColorSpaceHandle::createFromICCProfile(profile.data(), profile.size());
    EXPECT_TRUE(space);
    return space;
}

TEST_F(VxAsyncBitmapLoaderTest, DisplaySpacesComeFromTheProfiles)
{
    using iccfixture::Curve;
    const KWPixelFormat::ChannelOrder gray = KWPixelFormat::kGray8, rgba = KWPixelFormat::kRGBA8;
    auto forConversion = VxAsyncBitmapLoader::getColorSpaceForConversion;

    // A space whose model fits the order is kept.
    const KWColorSpaceHandle rgb22 = spaceOf(iccfixture::rgbProfile(2.2));
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(forConversion(rgb22, rgba), rgb22));
    // RGB of gamma 2.2 gives a grey of that gamma, linear RGB the linear grey.
    const KWColorSpaceHandle gray22 = forConversion(rgb22, gray);
    EXPECT_EQ(gray22.getModel(), KWColorSpaceHandle::kModelGray);
    EXPECT_NEAR(KWEstimateGamma(gray22), 2.2, 1e-4);
    EXPECT_EQ(forConversion(KWColorSpaceCache::linearRec709(), gray).getColorSpaceID(), KWColorSpaceCache::kLinearGray);
    // Grey gives RGB of its curve; the linear grey gives linear Rec. 709.
    const KWColorSpaceHandle rgb18 = forConversion(spaceOf(iccfixture::grayProfile(1.8)), rgba);
    EXPECT_EQ(rgb18.getModel(), KWColorSpaceHandle::kModelRGB);
    EXPECT_NEAR(KWEstimateGamma(rgb18), 1.8, 1e-4);
    EXPECT_EQ(forConversion(KWColorSpaceCache::linearGray(), rgba).getColorSpaceID(), KWColorSpaceCache::kLinearRec709);

    // Profiles without a neutral axis fall back by their estimated gamma.
    const iccfixture::XYZ none = {0.0, 0.0, 0.0};
    const Curve one{1.0, {}}, two{2.2, {}};
    const KWColorSpaceHandle darkLinear = spaceOf(iccfixture::rgbProfile(one, one, one, none, none, none));
    const KWColorSpaceHandle dark22 = spaceOf(iccfixture::rgbProfile(two, two, two, none, none, none));
    EXPECT_EQ(forConversion(darkLinear, gray).getColorSpaceID(), KWColorSpaceCache::kLinearGray);
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(forConversion(dark22, gray), KWGetGray22ColorSpace()));
    const KWColorSpaceHandle blackGray = spaceOf(iccfixture::grayProfile(Curve{1.0, {0, 0}}));
    EXPECT_EQ(forConversion(blackGray, rgba).getColorSpaceID(), KWColorSpaceCache::kSRGB);
    // Neither RGB nor grey: no space.
    EXPECT_FALSE(forConversion(KWColorSpaceHandle(), rgba));
}

TEST_F(VxAsyncBitmapLoaderTest, ALinearGreyFileLoadsIntoLinearRec709WithItsNumbers)
{
    // A grey PNG tagged with a linear grey profile of its own (not the
    // cache's bytes), asked for as RGB in the cache's linear grey: the
    // colour order needs an RGB space for display, linear Rec. 709.
    KWBitmap gray(8, 2, KWPixelFormat::kGray8, KWColorSpaceHandle(), false);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x)
            gray.getRowAddress(y)[x] = static_cast<unsigned char>(33 * x + 7 * y);
    const std::vector<unsigned char> png =
        KWImageIO::encodePNGWithProfile(gray, iccfixture::grayProfile(1.0, "Linear test grey"));
    std::ofstream(dir / "linear.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                              static_cast<std::streamsize>(png.size()));

    auto loaded = VxLoadBitmapAsync(KWHash128(0, 0, 7, 1), url("linear.png"), KWPixelFormat::kRGBAFloat,
                                    KWColorSpaceCache::linearGray(), false)
                      .get();
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(KWPixelFormat::isGray(loaded->getChannelOrder()));
    EXPECT_EQ(KWColorSpaceCache::identifyColorSpace(loaded->getColorSpace()), KWColorSpaceCache::kLinearRec709);
    ASSERT_TRUE(KWPixelFormat::isFloat(loaded->getChannelOrder()));
    const int stride = loaded->getPixelFormat().getBytesPerPixel() / 4;
    for (int y = 0; y < 2; ++y) {
        const float* row = reinterpret_cast<const float*>(loaded->getRowAddress(y));
        for (int x = 0; x < 8; ++x) {
            const float expected = (33 * x + 7 * y) / 255.0f;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(row[x * stride + c], expected, 1e-5f) << x << ", " << y << " channel " << c;
        }
    }
}

TEST_F(VxAsyncBitmapLoaderTest, TheDelegateReadsEachKeyOnce)
{
    // Without a delegate every load reads the file.
    const KWHash128 key(0, 0, 9, 9);
    auto a = VxLoadBitmapAsync(key, url("colour.png"), KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false).get();
    auto b = VxLoadBitmapAsync(key, url("colour.png"), KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false).get();
    EXPECT_NE(a, b);

    RecordingDelegate delegate;
    VxSetCachingDelegate(&delegate);
    std::shared_ptr<KWBitmap> got[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            got[t] = VxLoadBitmapAsync(key, url("colour.png"), KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false).get();
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(delegate.adds, 1);
    for (auto& g : got)
        EXPECT_EQ(g, got[0]);
}

TEST_F(VxAsyncBitmapLoaderTest, DelegateFunctions)
{
    VxTextureCacheEntry entry;
    entry.rect = KWRect<int>(1, 2, 3, 4);
    EXPECT_FALSE(VxCachingDelegateGet(0, KWHash128(0, 0, 1, 2), entry)); // none installed
    EXPECT_EQ(entry.rect.width, 3);
    EXPECT_FALSE(VxCachingDelegateAdd(entry, 0, KWHash128(0, 0, 1, 2), 1.0));
    EXPECT_FALSE(VxCachingDelegateGetBitmap(KWHash128(0, 0, 1, 2)));
    VxCachingDelegateDisableLimits();

    RecordingDelegate delegate;
    VxSetCachingDelegate(&delegate);
    EXPECT_TRUE(VxCachingDelegateAdd(entry, 0, KWHash128(0, 0, 1, 2), 1.0));
    VxCachingDelegateDisableLimits();
    EXPECT_EQ(delegate.limits, 1);
    VxCachingDelegateEnableLimits();
    EXPECT_EQ(delegate.limits, 0);
    auto bitmap = std::make_shared<KWBitmap>(1, 1, KWPixelFormat::kRGBA8, KWColorSpaceHandle());
    VxCachingDelegateAddBitmap(bitmap, KWHash128(0, 0, 3, 4), 0.5);
    EXPECT_EQ(VxCachingDelegateGetBitmap(KWHash128(0, 0, 3, 4)), bitmap);
}

} // namespace

namespace vxasyncbitmaploader_orientation {

namespace fs = std::filesystem;

constexpr int kSide = 8;
constexpr unsigned char kRed[4] = {255, 0, 0, 255};
constexpr unsigned char kBlue[4] = {0, 0, 255, 255};

/// How a loaded bitmap enters the image graph.
enum class Entry {
    /// `VxNimbrel::createBitmapNode`: memory row 0 at the lowest y.
    kBitmapNode,
    /// A bitmap source told that memory row 0 is the highest y, as footage
    /// stills enter.
    kBitmapNodeTopRowFirst,
    /// The rows uploaded in memory order into a 2-D texture (as a texture
    /// store uploads a loaded bitmap), read by a texture source told that
    /// texture row 0 is the lowest y (GL only).
    kTextureBottomRowFirst,
    /// The same texture read by `VxNimbrel::createTextureHandleNode`, whose
    /// texture row 0 is the highest y (GL only).
    kTextureHandleNode,
};

/// One way a picture is loaded and placed. `flip` is the loader's flag:
/// the 2-D texture users (plain, specular-angle and bump maps) set it, cube
/// faces leave it clear.
struct Way {
    const char* name;
    bool flip;
    Entry entry;
};

/// A picture of kSide x kSide pixels, red above and blue below, written to
/// a PNG (whose first row is the top) in a scratch folder.
class VxAsyncBitmapLoaderOrientationTest : public plexa::test::GLContextTest {
protected:
    void SetUp() override
    {
        GLContextTest::SetUp();
        dir = fs::temp_directory_path() / ("vxloader-orientation-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        KWBitmap picture(kSide, kSide, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                std::memcpy(picture.getRowAddress(y) + 4 * x, 2 * y < kSide ? kRed : kBlue, 4);
        KWImageIO::writePNG(picture, url());
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        GLContextTest::TearDown();
    }
    KWURL url() const { return KWURL(KWString::fromUTF8((dir / "red-over-blue.png").string())); }

    /// The node of `bitmap` entered as `entry`; `texture` keeps an uploaded
    /// texture alive.
    static NBRef<NBNode> enter(const std::shared_ptr<KWBitmap>& bitmap, Entry entry,
                               Rasterine::TextureHandle& texture)
    {
        switch (entry) {
        case Entry::kBitmapNode:
            return VxNimbrel::createBitmapNode(bitmap, KWVector2<int>{kSide, kSide});
        case Entry::kBitmapNodeTopRowFirst: {
            NBRef<NBBitmap> pixels =
                NBMakeRef<NBBitmap>(bitmap->getData(), bitmap->getBytesPerRow(), NBRect{0, 0, kSide, kSide},
                                    VxNimbrel::makeNimbrelFormat(bitmap->getChannelOrder()));
            pixels->SetStorage(bitmap);
            return NBMakeRef<NBBitmapLoader>(pixels.get(), true);
        }
        case Entry::kTextureBottomRowFirst:
        case Entry::kTextureHandleNode: {
            std::vector<unsigned char> rows;
            for (int y = 0; y < kSide; ++y)
                rows.insert(rows.end(), bitmap->getRowAddress(y), bitmap->getRowAddress(y) + 4 * kSide);
            Rasterine::GL gl;
            texture = Rasterine::TextureHandle::create(
                gl, {Rasterine::GLenums::kTexture2D, kSide, kSide, Rasterine::GLenums::kRGBA8});
            texture.texImage2D(gl, 0, Rasterine::GLenums::kRGBA, Rasterine::GLenums::kUnsignedByte, rows.data());
            if (entry == Entry::kTextureHandleNode)
                return VxNimbrel::createTextureHandleNode(texture, kNBFormatRGBA8, nullptr,
                                                          KWVector2<int>{kSide, kSide});
            return NBMakeRef<NBTexture>(texture, kNBFormatRGBA8, kSide, kSide, true);
        }
        }
        return nullptr;
    }

    /// Renders `node` over (0, 0, kSide, kSide); row y of the result is the
    /// graph's y, so the last row is the top of the frame.
    static std::vector<unsigned char> render(NBRenderer* renderer, NBNode* node)
    {
        std::vector<unsigned char> bytes(4 * kSide * kSide, 0);
        NBRendererOutput out;
        out.node = node;
        out.rect = NBRect{0, 0, kSide, kSide};
        out.format = kNBFormatRGBA8;
        out.bitmap = NBMakeRef<NBBitmap>(bytes.data(), 4 * kSide, out.rect, kNBFormatRGBA8);
        EXPECT_EQ(renderer->RenderNode(out), 0);
        return bytes;
    }

    fs::path dir;
};

TEST_F(VxAsyncBitmapLoaderOrientationTest, EachWayOfLoadingShowsThePictureUpright)
{
    const Way ways[] = {
        {"2-D map, flipped on load, bitmap node", true, Entry::kBitmapNode},
        {"2-D map, flipped on load, texture of bottom row first", true, Entry::kTextureBottomRowFirst},
        {"cube face, as stored, bitmap node of top row first", false, Entry::kBitmapNodeTopRowFirst},
        {"cube face, as stored, texture handle node", false, Entry::kTextureHandleNode},
    };
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    NBRef<NBRenderer> gl = NBMakeRef<NBGLRenderer>();
    int key = 100;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const std::shared_ptr<KWBitmap> bitmap =
            VxLoadBitmapAsync(KWHash128(0, 0, 7, ++key), url(), KWPixelFormat::kRGBA8, KWColorSpaceHandle(), way.flip)
                .get();
        ASSERT_TRUE(bitmap);
        ASSERT_EQ(bitmap->getChannelOrder(), KWPixelFormat::kRGBA8);
        // Flipped, memory row 0 is the picture's bottom, as GL textures and
        // the image graph count rows; as stored it is the file's top.
        EXPECT_EQ(std::memcmp(bitmap->getRowAddress(0), way.flip ? kBlue : kRed, 4), 0);

        Rasterine::TextureHandle texture;
        NBRef<NBNode> node = enter(bitmap, way.entry, texture);
        ASSERT_TRUE(node);
        const bool glOnly = way.entry == Entry::kTextureBottomRowFirst || way.entry == Entry::kTextureHandleNode;
        for (NBRenderer* renderer : {cpu.get(), gl.get()}) {
            if (glOnly && renderer == cpu.get())
                continue; // the processor cannot read GL memory
            SCOPED_TRACE(renderer == cpu.get() ? "processor" : "GL");
            const std::vector<unsigned char> frame = render(renderer, node.get());
            for (int y = 0; y < kSide; ++y) {
                const unsigned char* want = 2 * y >= kSide ? kRed : kBlue; // the top is the highest y
                for (int x = 0; x < kSide; ++x)
                    ASSERT_EQ(std::memcmp(&frame[std::size_t(4 * (y * kSide + x))], want, 4), 0)
                        << "pixel (" << x << ", " << y << ") of " << way.name;
            }
        }
    }
}

} // namespace vxasyncbitmaploader_orientation

namespace adobergb {

using Matrix3 = std::array<std::array<double, 3>, 3>;

Matrix3 multiply(const Matrix3& a, const Matrix3& b)
{
    Matrix3 m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                m[i][j] += a[i][k] * b[k][j];
    return m;
}

Matrix3 inverse(const Matrix3& m)
{
    const double d = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
            r[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / d;
        }
    return r;
}

std::array<double, 3> transformed(const Matrix3& m, const std::array<double, 3>& v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

/// RGB to XYZ of primaries (x, y) and a white point (x, y).
Matrix3 rgbToXYZ(const double (&xy)[3][2], double wx, double wy)
{
    Matrix3 p{};
    for (int c = 0; c < 3; ++c) {
        p[0][c] = xy[c][0] / xy[c][1];
        p[1][c] = 1.0;
        p[2][c] = (1.0 - xy[c][0] - xy[c][1]) / xy[c][1];
    }
    const std::array<double, 3> s = transformed(inverse(p), {wx / wy, 1.0, (1.0 - wx - wy) / wy});
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            p[r][c] *= s[c];
    return p;
}

// Published chromaticities: Adobe RGB (1998) and Rec. 709, both under D65.
constexpr double kAdobe[3][2] = {{0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}};
constexpr double kRec709[3][2] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
constexpr double kD65x = 0.3127, kD65y = 0.3290;
constexpr double kAdobeGamma = 563.0 / 256.0;

/// The Adobe RGB colorants adapted from D65 to the profile connection
/// space's D50 by Bradford, as a profile holds them.
std::array<iccfixture::XYZ, 3> colorantsD50()
{
    const Matrix3 bradford = {{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    const std::array<double, 3> from = transformed(bradford, {kD65x / kD65y, 1.0, (1.0 - kD65x - kD65y) / kD65y});
    const std::array<double, 3> to = transformed(bradford, {iccfixture::kD50.x, iccfixture::kD50.y, iccfixture::kD50.z});
    Matrix3 scale{};
    for (int i = 0; i < 3; ++i)
        scale[i][i] = to[i] / from[i];
    const Matrix3 adapted =
        multiply(multiply(multiply(inverse(bradford), scale), bradford), rgbToXYZ(kAdobe, kD65x, kD65y));
    std::array<iccfixture::XYZ, 3> out{};
    for (int c = 0; c < 3; ++c)
        out[c] = {adapted[0][c], adapted[1][c], adapted[2][c]};
    return out;
}

double encodeSRGB(double v)
{
    if (v < 0.0)
        return -encodeSRGB(-v);
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

} // namespace adobergb

TEST_F(VxAsyncBitmapLoaderTest, AnAdobeRGBFileIsConvertedIntoTheWorkingSpaceNotCopied)
{
    using namespace adobergb;
    // Opaque colours (Adobe RGB's pure green lies outside Rec. 709) and one
    // at half alpha, which must be converted straight and premultiplied after.
    const unsigned char pixels[][4] = {{0, 0, 0, 255},      {255, 255, 255, 255}, {128, 128, 128, 255},
                                       {200, 100, 50, 255}, {30, 180, 90, 255},   {0, 255, 0, 255},
                                       {40, 90, 220, 255},  {200, 100, 50, 128}};
    constexpr int n = static_cast<int>(std::size(pixels));
    KWBitmap picture(n, 1, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
    std::memcpy(picture.getRowAddress(0), pixels, sizeof pixels);
    const std::array<iccfixture::XYZ, 3> c = colorantsD50();
    const iccfixture::Curve gamma{kAdobeGamma, {}};
    const std::vector<unsigned char> png = KWImageIO::encodePNGWithProfile(
        picture, iccfixture::rgbProfile(gamma, gamma, gamma, c[0], c[1], c[2], "Test Adobe RGB"));
    std::ofstream(dir / "adobe.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));

    // Adobe RGB to linear Rec. 709 in linear light: both under D65, so no
    // adaptation between them.
    const Matrix3 toRec709 = multiply(inverse(rgbToXYZ(kRec709, kD65x, kD65y)), rgbToXYZ(kAdobe, kD65x, kD65y));
    struct Target {
        KWColorSpaceHandle space;
        bool encoded;
        const char* what;
    };
    int key = 20;
    for (const Target& t : {Target{KWColorSpaceCache::linearRec709(), false, "linear Rec. 709"},
                            Target{KWColorSpaceCache::sRGB(), true, "sRGB"}}) {
        SCOPED_TRACE(t.what);
        auto loaded = VxLoadBitmapAsync(KWHash128(0, 0, 43, key++), url("adobe.png"), KWPixelFormat::kRGBAFloat,
                                        t.space, false)
                          .get();
        ASSERT_TRUE(loaded);
        ASSERT_TRUE(KWPixelFormat::isFloat(loaded->getChannelOrder()));
        EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(loaded->getColorSpace(), t.space));
        const float* row = reinterpret_cast<const float*>(loaded->getRowAddress(0));
        const int stride = loaded->getPixelFormat().getBytesPerPixel() / 4;
        for (int i = 0; i < n; ++i) {
            std::array<double, 3> linear{};
            for (int k = 0; k < 3; ++k)
                linear[k] = std::pow(pixels[i][k] / 255.0, kAdobeGamma);
            const std::array<double, 3> want = transformed(toRec709, linear);
            const double alpha = pixels[i][3] / 255.0;
            for (int k = 0; k < 3; ++k) {
                const double value = (t.encoded ? encodeSRGB(want[k]) : want[k]) * alpha;
                EXPECT_NEAR(row[i * stride + k], value, 2e-4) << "pixel " << i << " channel " << k;
            }
            EXPECT_NEAR(row[i * stride + 3], alpha, 1e-6) << "pixel " << i;
        }
        // Copied numbers would leave green's red at 0; converted, it is
        // well below.
        EXPECT_LT(row[5 * stride], -0.3f);
    }
}
