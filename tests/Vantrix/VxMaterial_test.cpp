// The material base: the process-wide program cache and its key, uniform
// and texture upload, the debug listing, and the programs of the shadow and
// fallback materials drawn with real GL against hand-computed values.

#include "VxMaterialTestSupport.h"

#include <Vantrix/VxClipPlaneInfo.h>
#include <Vantrix/VxContext.h>
#include <Vantrix/VxErrorCompileFailedMaterial.h>
#include <Vantrix/VxErrorLimitsExceededMaterial.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxEmptyImage.h>
#include <Vantrix/VxMaterial.h>
#include <Vantrix/VxMaterialSamplerInfo.h>
#include <Vantrix/VxShadowGenMaterial.h>
#include <Vantrix/VxTextureCoordinator.h>
#include <Vantrix/VxVramLimitsExceededMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/Shading/YDOp.h>
#include <Vantrix/Shading/YDProgram.h>

#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>

#include <runtime/Locations.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using Var = Tintwork::VarT<Tintwork::Node>;

/// A material whose hash is a given number and whose program is an empty
/// one; counts its builds.
class NumberedMaterial : public VxMaterial {
public:
    explicit NumberedMaterial(std::int32_t n) : number(n) {}
    // The hash covers only the fixed tag and the number, so two objects of equal number ask the
    // cache for the same program. The counters and the failing switch stay out of it and can
    // change without changing the key.
    KWHash128 getHash() const override
    {
        KWHashWriteStream out;
        out.writeValue("NumberedMaterial");
        out.writeValue(number);
        return out.getHash();
    }
    KWPtr<Tintwork::Program> makeProgram(const VxContext&) override
    {
        // Counted before the throw below, so a failed build counts as well: one failure followed
        // by one success leaves 2.
        ++builds;
        if (failing)
            throw KWIllegalArgumentException("no program");
        // A new program for each build, so comparing pointers tells a cached program from a
        // rebuilt one.
        return KWPtr<Tintwork::Program>(new Tintwork::Program());
    }
    bool isOpaque(const VxTextureEvaluator*) const override { return true; }

    std::int32_t number;
    int builds = 0;
    bool failing = false;
};

// Empties the process-wide program cache by way of a side effect: switching shader printing on
// drops the cached programs, even when it was on already. Tests that count builds or entries call
// this first, since programs left by earlier tests would otherwise be counted or hit.
void emptyProgramCache()
{
    // The flag is process-wide too, so the caller's setting is read first and put back at the end.
    const bool was = VxMaterial::printShaders();
    VxMaterial::setPrintShaders(true);
    VxMaterial::setPrintShaders(was);
}

TEST(VxMaterialProgramCache, KeysShareAndDifferAsTheirParts)
{
    emptyProgramCache();
    NumberedMaterial a(1);
    NumberedMaterial sameHash(1);
    NumberedMaterial other(2);
    // The two contexts differ by a single point light, so a miss with the second one can come only
    // from the context's part of the key.
    VxContext plain;
    VxContext lit;
    VxLight light;
    light.type = VxLight::kPoint;
    light.solidSceneID = 0;
    lit.lightSet.lights.push_back(light);

    // This first build is the reference for the cases below, each of which changes at most one
    // part of the key.
    const KWPtr<Tintwork::Program> first = a.getProgram(plain, 0);
    struct Case {
        const char* what;
        NumberedMaterial* material;
        const VxContext* context;
        std::int32_t preference;
        bool shares;
    };
    const std::vector<Case> cases = {
        {"the same material again", &a, &plain, 0, true},
        {"another material of equal hash", &sameHash, &plain, 0, true},
        {"the preference alone differs", &a, &plain, 1, false},
        {"the context holds a light", &a, &lit, 0, false},
        {"another material hash", &other, &plain, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The difference in builds is compared, not the total, because the cases share materials:
        // a has been built once before the loop and is built again by the preference and light
        // cases.
        const int before = c.material->builds;
        const KWPtr<Tintwork::Program> p = c.material->getProgram(*c.context, c.preference);
        EXPECT_EQ(p.get() == first.get(), c.shares);
        EXPECT_EQ(c.material->builds - before, c.shares ? 0 : 1);
    }
    // A compare of 0 means equal keys. This checks the key itself, apart from whether the cache
    // uses it.
    EXPECT_EQ(a.programKey(plain, 0).compare(sameHash.programKey(plain, 0)), 0);
    EXPECT_NE(a.programKey(plain, 0).compare(a.programKey(plain, 1)), 0);
}

// The cache holds 1000 programs. The test fills it, refreshes the oldest entry with a hit, adds
// one key more, and then finds out from the build counts which entry went.
TEST(VxMaterialProgramCache, TheKeyBeyondTheLimitEvictsTheLeastUsed)
{
    emptyProgramCache();
    VxContext context;
    std::vector<std::unique_ptr<NumberedMaterial>> owned;
    // One material more than the limit, each with its own number and so its own key.
    for (int i = 0; i < 1001; ++i)
        owned.push_back(std::make_unique<NumberedMaterial>(100000 + i));
    auto materials = [&owned](int i) -> NumberedMaterial& { return *owned[static_cast<std::size_t>(i)]; };
    for (int i = 0; i < 1000; ++i)
        materials(i).getProgram(context, 0);
    EXPECT_EQ(VxMaterial::getProgramCache().getCount(), 1000u);
    // A hit makes entry 0 the most recently used: entry 1 is now the oldest.
    materials(0).getProgram(context, 0);
    // The 1001st key is a miss in a full cache: it goes in and entry 1 goes out, so the count
    // stays at 1000.
    materials(1000).getProgram(context, 0);
    EXPECT_EQ(VxMaterial::getProgramCache().getCount(), 1000u);

    // The order of these three checks matters. Asking for entry 1 is a miss that inserts it again
    // and evicts the oldest entry; done first, it would push out entry 2 and spoil that check. The
    // first two are hits and evict nothing.
    materials(0).getProgram(context, 0);
    EXPECT_EQ(materials(0).builds, 1) << "refreshed by its hit, kept";
    materials(2).getProgram(context, 0);
    EXPECT_EQ(materials(2).builds, 1) << "younger than entry 1, kept";
    materials(1).getProgram(context, 0);
    EXPECT_EQ(materials(1).builds, 2) << "the least used, evicted by the 1001st key";
}

TEST(VxMaterialProgramCache, AFailedBuildLeavesTheCacheAndTheLockAsTheyWere)
{
    emptyProgramCache();
    NumberedMaterial m(7);
    m.failing = true;
    VxContext context;
    // The exception of makeProgram must reach the caller of getProgram unchanged, and no entry may
    // remain for the key.
    EXPECT_THROW(m.getProgram(context, 0), KWIllegalArgumentException);
    EXPECT_EQ(VxMaterial::getProgramCache().getCount(), 0u);
    m.failing = false;
    // The same key again, now with a build that succeeds. It must be a real second build, not a
    // remembered failure, so builds goes from 1 to 2.
    EXPECT_TRUE(m.getProgram(context, 0)) << "the lock was released";
    EXPECT_EQ(m.builds, 2);
}

TEST(VxMaterialHash, FallbackAndShadowMaterials)
{
    // Pairs that differ only in colour show whether the colour is part of the hash. It is for the
    // VRAM material alone; the other two fallback materials hash to a constant, so objects of
    // different colours get the same hash.
    VxErrorLimitsExceededMaterial limitsRed, limitsBlue;
    limitsRed.color = KWVector4<double>(1, 0, 0, 1);
    limitsBlue.color = KWVector4<double>(0, 0, 1, 1);
    VxErrorCompileFailedMaterial compileRed, compileBlue;
    compileRed.color = limitsRed.color;
    compileBlue.color = limitsBlue.color;
    VxVramLimitsExceededMaterial vramRed, vramBlue, vramRedAgain;
    vramRed.color = limitsRed.color;
    vramRedAgain.color = limitsRed.color;
    vramBlue.color = limitsBlue.color;
    VxShadowGenMaterial shadowA, shadowB;

    // The expected hashes are made by writing the same values to a stream by hand. The casts fix
    // the type that is written, since the hash depends on what goes into the stream.
    KWHashWriteStream s54321;
    s54321.writeValue(std::int32_t(54321));
    KWHashWriteStream sCompile;
    sCompile.writeValue("VxErrorCompileFailedMaterial");
    KWHashWriteStream sVram;
    sVram.writeValue(std::int32_t(7654321));
    // Red as four doubles in the order of the vector's components, after the number. The same
    // components in another order would be another sequence of writes.
    for (double c : {1.0, 0.0, 0.0, 1.0})
        sVram.writeValue(c);
    KWHashWriteStream sShadow;
    sShadow.writeValue(std::int32_t(123456));

    EXPECT_EQ(limitsRed.getHash(), s54321.getHash());
    EXPECT_EQ(limitsRed.getHash(), limitsBlue.getHash());
    EXPECT_EQ(compileRed.getHash(), sCompile.getHash());
    EXPECT_EQ(compileRed.getHash(), compileBlue.getHash());
    EXPECT_EQ(vramRed.getHash(), sVram.getHash());
    EXPECT_EQ(vramRed.getHash(), vramRedAgain.getHash());
    EXPECT_NE(vramRed.getHash(), vramBlue.getHash());
    EXPECT_EQ(shadowA.getHash(), sShadow.getHash());
    EXPECT_EQ(shadowA.getHash(), shadowB.getHash());

    // An alpha of 0.25 does not make the material translucent: isOpaque answers true whatever the
    // colour.
    VxVramLimitsExceededMaterial translucent;
    translucent.color = KWVector4<double>(1, 1, 0, 0.25);
    EXPECT_TRUE(translucent.isOpaque(nullptr));
    EXPECT_TRUE(shadowA.isOpaque(nullptr));
}

TEST(VxMaterial, SceneObjectAnswersAndTheUnsupportedSamplerProperties)
{
    VxShadowGenMaterial m;
    // Starts as a valid unit box, so the values checked below can only come from the call. The
    // result has its minimum of 1 above its maximum of -1, an inverted box that holds no point.
    KWBox<double> box(0, 1, 0, 1, 0, 1);
    m.localBoundingBox(box);
    EXPECT_EQ(box.minX, 1.0);
    EXPECT_EQ(box.maxZ, -1.0);
    EXPECT_EQ(m.plane(), KWVector4<double>(0, 0, 0, -1));
    EXPECT_FALSE(m.cast(KWRay3<double>(), nullptr).hit);
    EXPECT_EQ(m.parts(), 1);
    // Caught by hand instead of with EXPECT_THROW because the message is checked as well as the
    // type. The failure after the call is reached only when nothing was thrown.
    try {
        m.setSamplerProperties(nullptr, NBRef<NBNode>(), KWRect<double>(), KWMatrix44Tmpl<double>());
        ADD_FAILURE() << "no exception";
    } catch (const KWUnsupportedOperationException& e) {
        EXPECT_EQ(e.message().toUTF8(), "subclass must implement");
    }
}

std::string listing(const VxMaterial& m)
{
    std::ostringstream out;
    m.print(out, 0);
    return out.str();
}

TEST(VxMaterialListing, EmptyMaterialAndUniformOrder)
{
    VxShadowGenMaterial empty;
    empty.name = VxString("plain");
    EXPECT_EQ(listing(empty), "VxMaterial(\"plain\", parts 1)\n  Uniforms:\n  Textures:\n");

    VxShadowGenMaterial m;
    const Tintwork::Uniform tenth("gloss_10", Tintwork::TypeFloat, Tintwork::ShapeScalar, Tintwork::material);
    const Tintwork::Uniform second("gloss_2", Tintwork::TypeFloat, Tintwork::ShapeScalar, Tintwork::material);
    // Added with 10 before 2, so a listing in order of insertion would show them the wrong way
    // round. Sorting the names as text would too, as "gloss_10" comes before "gloss_2"; only
    // comparing the numbers after the underscore gives the expected order.
    m.addUniformValue(tenth, 10.0);
    m.addUniformValue(second, 2.0);
    // Each call adds an entry of its own holding the product of the three factors: 0.5 × 1 × 1 =
    // 0.5, then 0.5 × 0.5 × 1 = 0.25. With the two gloss values that makes the 4 uniforms of the
    // heading.
    m.setAlpha({0.5, 1.0, 1.0});
    m.setAlpha({0.5, 0.5, 1.0});
    const std::string text = listing(m);
    // The 10 skips the characters of "Uniforms:" and its line break, so the text starts at the
    // first entry. The heading's own "uniforms" is in lower case and is not matched.
    const std::string uniforms = text.substr(text.find("Uniforms:\n") + 10);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for a prefix.
    EXPECT_EQ(text.rfind("VxMaterial(\"\", parts 1, 4 uniforms)\n", 0), 0u) << text;
    // No "_" first (twice, both with the value in force), then _2, then _10.
    const std::string alpha = "    globalAlpha = " + m.getInForce(VxMaterial::globalAlpha())->repr().str() + "\n";
    EXPECT_EQ(uniforms.rfind(alpha + alpha + "    gloss_2 = ", 0), 0u) << text;
    EXPECT_LT(uniforms.find("gloss_2"), uniforms.find("gloss_10"));
    EXPECT_NE(alpha.find("0.25"), std::string::npos) << alpha;
    // The two getters part when a uniform was added twice: get returns the first entry, 0.5, while
    // getInForce returns the last, 0.25, which is the one the listing shows.
    EXPECT_EQ(m.get(VxMaterial::globalAlpha())->elementAsDouble(0), 0.5);
    EXPECT_EQ(m.getInForce(VxMaterial::globalAlpha())->elementAsDouble(0), 0.25);
}

TEST(VxMaterialSamplerInfo, TheDirectTextureWinsOverTheToken)
{
    const Tintwork::Sampler2D sampler;
    struct Case {
        const char* what;
        unsigned direct; // 0: none
        unsigned token;  // 0: none
        unsigned expected;
    };
    const std::vector<Case> cases = {
        {"direct only", 5, 0, 5},
        {"token only", 0, 7, 7},
        {"both", 5, 7, 5},
        {"neither", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VxMaterialSamplerInfo info;
        // In the case of both, the token is set first and the direct texture after it. The direct
        // texture then supplies the ID, but the transparency passed with the token stays, so the
        // flag follows the token in all four cases.
        if (c.token)
            info.set(sampler, VxTextureStoreToken(Rasterine::TextureHandle::wrap(c.token)), true,
                     KWMatrix44Tmpl<double>());
        if (c.direct)
            info.set(sampler, Rasterine::TextureHandle::wrap(c.direct), KWMatrix44Tmpl<double>());
        EXPECT_EQ(info.textureID(), c.expected);
        EXPECT_EQ(info.hasTransparency(), c.token != 0);
    }
}

class VxMaterialGL : public plexa::test::GLContextTest {};

TEST_F(VxMaterialGL, UploadsValuesInOrderAndBindsTextures)
{
    VxShadowGenMaterial m;
    const Tintwork::Uniform level("level_3", Tintwork::TypeFloat, Tintwork::ShapeScalar, Tintwork::material);
    // The same uniform twice on purpose: entries are uploaded in the order they were added, so the
    // second value overwrites the first and 2 remains.
    m.addUniformValue(level, 1.0);
    m.addUniformValue(level, 2.0);
    const Tintwork::Sampler2D direct;
    const Tintwork::Sampler2D fromSource;
    const Tintwork::Sampler2D unbound;
    KWMatrix44Tmpl<double> own;
    own.rightTranslate(0.25, 0.5, 0);
    // A texture given directly comes with its own matrix and needs no coordinator. The numbers 11
    // and 13 are only compared; nothing is drawn with them.
    m.setTexture(direct, Rasterine::TextureHandle::wrap(11), own);
    // A texture given as an image source has no number yet. It is looked up in the coordinator by
    // the source's address when the uniforms are set.
    KWPtr<VxImageSource> source(new VxEmptyImage());
    m.setTexture(fromSource, source, KWColorSpaceHandle(), 1.0, nullptr);
    // Makes a sampler info without any texture, to show that the upload passes over it instead of
    // binding something.
    m.obtainSamplerInfo(unbound.get());

    VxTextureCoordinator coordinator;
    KWMatrix44Tmpl<double> made;
    made.rightScale(2, 2, 1);
    // What the coordinator answers for the source: texture 13, a matrix that scales by 2, and a
    // rectangle. All three must arrive at the sampler fromSource.
    coordinator.setTextureForImage(source.get(),
                                   VxMaterialTextureInfo(13, Tintwork::WrapMirror, made, {0.0f, 0.0f, 4.0f, 2.0f}));
    // Fills the current context's uniform data, which the checks below read back. Without a
    // coordinator the image source could not be turned into a texture.
    m.setUniforms(&coordinator);

    Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
    EXPECT_EQ(data.values.at(level.get()).elementAsDouble(0), 2.0) << "the later entry wins";
    int id = -1;
    ASSERT_TRUE(direct->getTextureID(id));
    EXPECT_EQ(id, 11);
    ASSERT_TRUE(fromSource->getTextureID(id));
    EXPECT_EQ(id, 13);
    // Either answer will do: no ID at all, or one that is not positive.
    EXPECT_FALSE(unbound->getTextureID(id) && id > 0) << "nothing bound without a texture";
    // All 16 elements are compared in storage order, so a transposed upload fails: both matrices
    // are unequal to the identity, and the translation is not symmetric.
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(data.values.at(direct.textureMatrix.get()).elementAsDouble(k), own.data()[k]) << k;
        EXPECT_EQ(data.values.at(fromSource.textureMatrix.get()).elementAsDouble(k), made.data()[k]) << k;
    }
    // Element 2 is the third number of the rectangle given to the coordinator, 4.
    EXPECT_EQ(data.values.at(fromSource.textureRect.get()).elementAsDouble(2), 4.0);
    EXPECT_EQ(data.values.count(direct.textureRect.get()), 0u) << "a texture of its own keeps its rectangle";
}

/// The NDC x of pixel column i's centre.
double ndcX(int i) { return (i + 0.5) / shadingtest::kWidth * 2.0 - 1.0; }

TEST_F(VxMaterialGL, FallbackColourCoversWhatTheStandardMatricesPlace)
{
    emptyProgramCache();
    VxVramLimitsExceededMaterial yellow;
    yellow.color = KWVector4<double>(1, 1, 0, 1);
    // The model matrix stays the identity. The projection scales and the view translates, two
    // steps that do not commute, so a wrong order of multiplication moves the quad.
    materialtest::StandardMatrices m;
    // x' = 0.5 (x + 0.5): projection after view, as projection × view × model.
    m.projection.rightScale(0.5, 1, 1);
    m.view.rightTranslate(0.5, 0, 0);
    const std::vector<float> pixels = materialtest::drawMaterial(yellow, m);
    for (int j = 0; j < shadingtest::kHeight; ++j) {
        for (int i = 0; i < shadingtest::kWidth; ++i) {
            const double x = ndcX(i);
            // The quad's edges at -1 and 1 go to 0.5 × (-1 + 0.5) = -0.25 and 0.5 × (1 + 0.5) =
            // 0.75. With the matrices in the other order they would be 0 and 1.
            const bool covered = x > -0.25 && x < 0.75;
            const float* p = &pixels[4 * (j * shadingtest::kWidth + i)];
            // Outside the quad each component keeps the 0.25 the target was cleared to. The values
            // are compared exactly, which works because 0, 0.25 and 1 have exact float
            // representations and the target stores floats.
            const float want[4] = {covered ? 1.0f : 0.25f, covered ? 1.0f : 0.25f, covered ? 0.0f : 0.25f,
                                   covered ? 1.0f : 0.25f};
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(p[k], want[k]) << "pixel " << i << ", " << j << " component " << k;
        }
    }
}

TEST_F(VxMaterialGL, ShadowDepthIsTheBiasedWindowDepth)
{
    emptyProgramCache();
    VxShadowGenMaterial shadow;
    // All three matrices stay the identity, so the z of the quad is also its depth in normalised
    // device coordinates.
    materialtest::StandardMatrices m;
    // A surface facing the light: no depth slope, so the bias is
    // 0.125 (1 − z)² of the window depth z = 0.5 zObject + 0.5.
    struct Case {
        double zObject;
        float expected;
    };
    // For zObject 0 the window depth is 0.5 and the bias 0.125 × 0.5² = 0.03125, together 0.53125.
    // For 0.5 it is 0.75 plus 0.125 × 0.25². The two ends lie a millionth inside the clip planes,
    // which shifts the window depth by 5e-7 and stays within the tolerance of 2e-6.
    const std::vector<Case> cases = {{0.999999, 1.0f}, {-0.999999, 0.125f}, {0.0, 0.53125f}, {0.5, 0.75f + 0.125f / 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zObject);
        const std::vector<float> pixels = materialtest::drawMaterial(shadow, m, c.zObject);
        for (int i = 0; i < shadingtest::kWidth * shadingtest::kHeight; ++i) {
            EXPECT_NEAR(pixels[4 * i], c.expected, 2e-6) << "pixel " << i;
            // The depth is written to the second component as well, bit for bit the same, and
            // alpha is 1.
            EXPECT_EQ(pixels[4 * i + 1], pixels[4 * i]);
            EXPECT_EQ(pixels[4 * i + 3], 1.0f);
        }
    }
}

TEST_F(VxMaterialGL, PrintingShowsEachNewProgramAndRestartsTheCache)
{
    // Printing is process-wide, so the setting is kept and put back before the first assertion
    // that could leave the test early.
    const bool saved = VxMaterial::printShaders();
    VxMaterial::setPrintShaders(false);
    VxVramLimitsExceededMaterial m;
    m.color = KWVector4<double>(0, 0.5, 1, 1);
    VxContext context;
    // Held to the end of the test, so its memory cannot be given to a later program and the
    // comparison of addresses below means something.
    const KWPtr<Tintwork::Program> quiet = m.getProgram(context, 0);

    const std::string graph = rt::Locations::temporaryFolder() + "/tintwork.dot";
    // Removes a graph left by an earlier run, so the file found at the end was written by this
    // one.
    std::remove(graph.c_str());
    // Capturing starts before printing is switched on, and the switch empties the cache, so the
    // next request has to build and its output lands in the captured text.
    testing::internal::CaptureStderr();
    VxMaterial::setPrintShaders(true);
    const KWPtr<Tintwork::Program> printed = m.getProgram(context, 0);
    const KWPtr<Tintwork::Program> again = m.getProgram(context, 0);
    // Switching on what is already on still empties the cache, hence a third program for the same
    // key.
    VxMaterial::setPrintShaders(true);
    const KWPtr<Tintwork::Program> afterSecondSwitch = m.getProgram(context, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    VxMaterial::setPrintShaders(saved);

    EXPECT_NE(printed.get(), quiet.get()) << "switching on empties the cache";
    EXPECT_EQ(again.get(), printed.get());
    EXPECT_NE(afterSecondSwitch.get(), printed.get()) << "also when printing was on already";
    EXPECT_NE(err.find("gl_FragColor"), std::string::npos) << err;
    EXPECT_NE(err.find("modelViewProjectionMatrix"), std::string::npos) << err;
    struct stat st {};
    // lstat does not follow a symbolic link, so the check for a regular file below fails if the
    // name is a link to one. The assertion stops the test before an unfilled st is read.
    ASSERT_EQ(lstat(graph.c_str(), &st), 0) << graph;
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The mask 077 holds the permission bits of the group and of others; none may be set.
    EXPECT_EQ(st.st_mode & 077, 0u) << "private to the user";
}

} // namespace

namespace {

TEST(VxMaterialThreads, BuildersShareProgramsRecordsAndPlanes)
{
    // Four builders ask for programs of the same eight materials, for layer
    // records and clip planes, each in its own order: every thread must get
    // the same program per key and the same record per number.
    emptyProgramCache();
    constexpr int kThreads = 4;
    constexpr int kMaterials = 8;
    std::vector<std::unique_ptr<VxVramLimitsExceededMaterial>> materials;
    for (int i = 0; i < kMaterials; ++i) {
        materials.push_back(std::make_unique<VxVramLimitsExceededMaterial>());
        // The colour is part of this material's hash, so the reds 0, 0.125 up to 0.875 give eight
        // different keys.
        materials.back()->color = KWVector4<double>(i / 8.0, 0, 0, 1);
    }
    // One list per thread, made before the threads start. Each thread writes only to its own, so
    // the lists need no lock.
    std::vector<std::vector<const void*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &materials, &seen] {
            VxContext context;
            std::vector<const void*>& mine = seen[static_cast<std::size_t>(t)];
            // Three stretches of eight: programs at 0 to 7, layer records at 8 to 15, clip planes
            // at 16 to 23. The slot depends on the material's index and not on the order of
            // asking, so the lists can be compared directly.
            mine.resize(3 * kMaterials);
            for (int k = 0; k < kMaterials; ++k) {
                // Odd threads go from 7 down to 0 while even ones go up, so different keys are
                // being built at the same time and the threads meet in the middle.
                const int i = t % 2 ? kMaterials - 1 - k : k;
                // The returned pointer is dropped at once and only the address kept. The program
                // lives on in the cache, so the address stays its own and can be compared later.
                mine[static_cast<std::size_t>(i)] = materials[static_cast<std::size_t>(i)]->getProgram(context, 0).get();
                mine[static_cast<std::size_t>(kMaterials + i)] = VxMaterialLayerUniform::get(nullptr, 20 + i);
                mine[static_cast<std::size_t>(2 * kMaterials + i)] = &VxClipPlaneInfo::get(20 + i);
            }
        });
    }
    // The lists may be read only after every thread has ended.
    for (std::thread& t : threads)
        t.join();
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(seen[static_cast<std::size_t>(t)], seen[0]) << "thread " << t;
}

TEST(VxMaterialThreads, RenderThreadsUploadIntoTheirOwnContexts)
{
    // Two render threads, each with a GL context of its own, upload the same
    // material while a third adds sampler infos to it.
    VxShadowGenMaterial m;
    const Tintwork::Uniform level("threadLevel_1", Tintwork::TypeFloat, Tintwork::ShapeScalar, Tintwork::material);
    m.addUniformValue(level, 0.5);
    // Samplers 0 to 7 get textures before the threads start; 8 to 15 are left for the third thread
    // to add during the uploads.
    std::vector<Tintwork::Sampler2D> samplers(16);
    for (int i = 0; i < 8; ++i)
        m.setTexture(samplers[static_cast<std::size_t>(i)], Rasterine::TextureHandle::wrap(100 + i), KWMatrix44Tmpl<double>());
    std::string why;
    // Checked before any thread exists: a fatal assertion returns from the test, and destroying a
    // thread that was not joined would end the process.
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    // The zeros mark a thread that never uploaded. If a context cannot be made current, the thread
    // returns and the comparison at the end reports it.
    std::vector<double> uploaded(2, 0.0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([t, &m, &level, &uploaded] {
            Rasterine::ContextPtr context = Rasterine::makeSharedContext();
            if (!context->makeCurrent())
                return;
            // Many rounds, to make it likely that the uploads overlap with the other thread's
            // additions to the same material.
            for (int round = 0; round < 50; ++round)
                m.setUniforms(nullptr);
            // The uniform data belongs to the current context, so it has to be read on this thread
            // and before the context is cleared.
            uploaded[static_cast<std::size_t>(t)] =
                Tintwork::UniformData::getCurrentContextUniformData().values.at(level.get()).elementAsDouble(0);
            Rasterine::Context::clearCurrent();
        });
    }
    // This thread makes no context: adding sampler infos does not need one.
    threads.emplace_back([&m, &samplers] {
        for (int i = 8; i < 16; ++i)
            m.obtainSamplerInfo(samplers[static_cast<std::size_t>(i)].get());
    });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(uploaded, std::vector<double>({0.5, 0.5}));
    std::vector<VxMaterialSamplerInfo*> infos;
    m.getSamplerInfos(infos);
    // 8 set beforehand and 8 added by the thread; an info lost or added twice under contention
    // would change the count.
    EXPECT_EQ(infos.size(), 16u);
}

} // namespace
