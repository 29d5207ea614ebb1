// The previews of the compound materials (the rounded block under the
// preview lights that a material's swatch and `plexa material --preview`
// show), rendered in this process with OpenGL and on the processor:
//
// - One sheet of 80-pixel tiles, six a row, over a grey ground: one material
//   per substance type (concrete, fabric, chrome metal, plastic, stone, wood,
//   flat, generic), per paint kind (smooth and textured latex, watercolor,
//   car paint) and two more car-paint presets (pearl, ghost), the polish,
//   enamel, brushed circular, brushed linear and textured finishes over a
//   grey plastic, and scratches and stains over it. The processor agrees
//   with GL (on one tile of each family) and both sheets agree with the golden
//   tests/data/Letterloom/material-previews.png (each channel within 3/255,
//   at most 0.5 % of the pixels beyond 2/255); PLEXA_UPDATE_GOLDEN=1 writes
//   it from the GL render (note in tests/data/Letterloom/README.md).
// - The finishes against references measured on the pictures alone, with
//   OpenGL and on the processor: a polish of glossiness and opacity 1
//   makes the plastic's highlight no wider where it is brightest; the
//   enamel's highlight has the highlight colour channel's colour (in the
//   working space's linear light); stains at 0 % opacity leave the picture
//   of the material without them; a brushed linear finish on a sphere under
//   a light from the viewer's side draws its highlight stretched along the
//   brushing axis of the texture's rotation (0 and 90 degrees), the
//   principal axis of its brightest pixels within 5 degrees.

#include "../TextLayerFixture.h"
#include "../TextMaterialSupport.h"
#include "../TextReferenceSupport.h"
#include "support/GoldenUpdate.h"

#include <Letterloom/UI/TXMaterialFunctions.h>
#include <Letterloom/UI/TXMaterialRenderNode.h>

#include <Letterloom/TXTextInput.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/Factories/QVMaterialDistressLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFinishLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialPaintLayer_Factory.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>
#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialDistressLayer.h>
#include <Talvex/CompositorObject/QVMaterialFinishLayer.h>
#include <Talvex/CompositorObject/QVMaterialPaintLayer.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/CompositorObject/QVMaterialConstructionInfo.h>
#include <Talvex/CompositorObject/QVMaterialStatistics.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxMaterial.h>
#include <Vantrix/VxPolyMesh.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWPixelFormat.h>
#include <kernwell/KWURL.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelRotation3D.h>
#include <rasterine/Context.h>
#include <runtime/Log.h>
#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace txmaterialpreviewpictures_test {

using textreference::agree;
using textreference::Picture;
using textreference::repoPath;

constexpr int kTile = 80;
constexpr int kColumns = 6;
constexpr int kRows = 4;
constexpr int kGround = 51; // 0.2 of 255

enum Tile {
    kConcrete, kFabric, kChrome, kPlastic, kStone, kWood,
    kFlat, kGeneric, kSmoothLatex, kTexturedLatex, kWatercolor, kCarMetal,
    kCarPearl, kCarGhost, kPolish, kEnamel, kBrushedCircular, kBrushedLinear,
    kTexturedFinish, kScratches, kStains,
    kTileCount
};

/// What a finish check sets beyond the tile's kind.
struct Options {
    double glossiness = -1.0, opacity = -1.0; // < 0: as made
    double rotationZ = 0.0;                    // the finish's texture rotation (radians)
    bool withoutFinish = false;                // the base alone, without the finish or distress
    bool distressOff = false;                  // the distress at 0 % opacity
};

using txtest::setColor;
using txtest::setValue;

/// Fills the material with the tile's layers (bottom first).
void makeTile(QVLayeredMaterial& material, Tile tile, const Options& o = {})
{
    while (material.getNumberOfLayers() > 0)
        material.deleteLayer(0);
    if (tile >= kSmoothLatex && tile <= kCarGhost) {
        QVMaterialPaintLayer* paint = txtest::newSamplePaint(
            static_cast<txtest::SamplePaint>(static_cast<int>(tile) - static_cast<int>(kSmoothLatex)));
        ASSERT_NE(paint, nullptr);
        material.appendLayer(paint);
        return;
    }
    auto* substance = dynamic_cast<QVMaterialSubstanceLayer*>(txtest::newSubstanceLayer("Base"));
    ASSERT_NE(substance, nullptr);
    material.appendLayer(substance);
    if (tile <= kGeneric) {
        static const std::int32_t kTypes[] = {
            QVMaterialSubstanceLayer::kConcrete, QVMaterialSubstanceLayer::kFabric, QVMaterialSubstanceLayer::kMetal,
            QVMaterialSubstanceLayer::kPlastic,  QVMaterialSubstanceLayer::kStone,  QVMaterialSubstanceLayer::kWood,
            QVMaterialSubstanceLayer::kFlat,     QVMaterialSubstanceLayer::kGeneric};
        substance->setSubstanceType(kTypes[tile]);
        if (tile == kChrome)
            substance->setSubstanceSubtype(2);
        if (tile == kStone)
            substance->setSubstanceSubtype(0); // the first stone, not the type's default
        if (tile == kPlastic || tile == kFlat || tile == kGeneric)
            setColor(substance->colorChannel(), 0.3f, 0.5f, 0.7f);
        return;
    }
    setColor(substance->colorChannel(), 0.45f, 0.45f, 0.5f);
    if (o.withoutFinish)
        return;
    if (tile == kScratches || tile == kStains) {
        auto* wear = dynamic_cast<QVMaterialDistressLayer*>(
            QVMaterialDistressLayer_Factory::getInstance()->createChannel(KWString("Distress"), QVChannelBase::nextID()));
        ASSERT_NE(wear, nullptr);
        wear->setDistressType(tile == kScratches ? QVMaterialDistressLayer::kScratches : QVMaterialDistressLayer::kStains);
        if (o.distressOff)
            wear->opacityChannel()->setValue(kCMTimeZero, 0.0);
        material.pushLayer(wear);
        return;
    }
    auto* finish = dynamic_cast<QVMaterialFinishLayer*>(
        QVMaterialFinishLayer_Factory::getInstance()->createChannel(KWString("Finish"), QVChannelBase::nextID()));
    ASSERT_NE(finish, nullptr);
    finish->makeFinishChannels();
    switch (tile) {
    case kPolish:
        finish->setFinishType(QVMaterialFinishLayer::kPolish);
        break;
    case kEnamel:
        finish->setFinishType(QVMaterialFinishLayer::kEnamel);
        setColor(finish->getChildWithID(QVMaterialFinishLayer::kHighlightColorID), 0.4f, 0.6f, 1.0f);
        break;
    case kBrushedCircular:
        finish->setFinishType(QVMaterialFinishLayer::kBrushed);
        finish->setFinishSubtype(1);
        break;
    case kBrushedLinear:
        finish->setFinishType(QVMaterialFinishLayer::kBrushed);
        finish->setFinishSubtype(0);
        break;
    default:
        finish->setFinishType(QVMaterialFinishLayer::kTextured);
        finish->setFinishSubtype(0);
        break;
    }
    if (o.glossiness >= 0.0)
        setValue(*finish, QVMaterialFinishLayer::kGlossinessID, o.glossiness);
    if (o.opacity >= 0.0)
        setValue(*finish, QVMaterialFinishLayer::kOpacityID, o.opacity);
    if (o.rotationZ != 0.0) {
        QVChannelMaterialMapTransform* transform = finish->getMapTransform();
        ASSERT_NE(transform, nullptr);
        transform->getRotation().getZ().setValue(kCMTimeZero, o.rotationZ);
    }
    material.pushLayer(finish);
}

/// A premultiplied RGBA preview over the grey ground, as 8-bit RGB.
Picture overGround(const KWBitmap& bitmap)
{
    Picture p;
    p.width = bitmap.getWidth();
    p.height = bitmap.getHeight();
    for (int y = 0; y < p.height; ++y) {
        const unsigned char* row = bitmap.getRowAddress(y);
        for (int x = 0; x < p.width; ++x, row += 4)
            for (int c = 0; c < 3; ++c)
                p.rgb.push_back(static_cast<int>(std::lround(row[c] + kGround * (255 - row[3]) / 255.0)));
    }
    return p;
}

/// Luma (Rec. 709 weights) of a pixel of the picture, 0 to 255.
double luma(const Picture& p, int x, int y)
{
    return 0.2126 * p.at(x, y, 0) + 0.7152 * p.at(x, y, 1) + 0.0722 * p.at(x, y, 2);
}

class TXMaterialPreviewPicturesTest : public txtest::TextLayerFixture {
protected:
    TXMaterialPreviewPicturesTest()
    {
        _app.noUI = true;
        rt::MainLoop::install(&loop);
        sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        layer = TXTextInput::create(KWString("Text"), 0);
        layer->setText(kCMTimeZero, KWString("A"));
        doc.getDocument()->getScene()->addRootNode(layer);
    }
    ~TXMaterialPreviewPicturesTest() override
    {
        loop.runUntilIdle();
        rt::Log::setSink(sink);
        rt::MainLoop::install(nullptr);
    }

    QVLayeredMaterial& material() { return txtest::layered(layer->getStyleList().front(), 0); }
    /// The style's environment (its reflections) on or off.
    void setEnvironment(bool on) { layer->getStyleList().front()->getExtrusionProperties().getEnvironmentFolder().enable(on, false); }

    /// The material's preview at kTile pixels over the ground.
    Picture preview(bool cpu)
    {
        TXMaterialRenderNode node(&material());
        const std::shared_ptr<KWBitmap> bitmap = RenderNodeFittedInto(&node, kTile, true, kCMTimeZero, cpu);
        if (!bitmap)
            return {};
        return overGround(*bitmap);
    }
    Picture preview(Tile tile, const Options& o, bool cpu = false)
    {
        makeTile(material(), tile, o);
        return preview(cpu);
    }

    rt::ManualLoop loop;
    rt::Log::Sink sink;
    QVObjCDocument doc;
    TXTextInput* layer = nullptr;
};

/// The sheet of tiles, six a row, over the ground.
Picture sheetOf(const std::vector<Picture>& tiles)
{
    Picture sheet;
    sheet.width = kColumns * kTile;
    sheet.height = kRows * kTile;
    sheet.rgb.assign(static_cast<std::size_t>(sheet.width) * sheet.height * 3, kGround);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const Picture& t = tiles[i];
        const int x0 = static_cast<int>(i % kColumns) * kTile, y0 = static_cast<int>(i / kColumns) * kTile;
        for (int y = 0; y < t.height && y < kTile; ++y)
            for (int x = 0; x < t.width && x < kTile; ++x)
                for (int c = 0; c < 3; ++c)
                    sheet.rgb[(static_cast<std::size_t>(y0 + y) * sheet.width + x0 + x) * 3 + c] = t.at(x, y, c);
    }
    return sheet;
}

void writeSheet(const Picture& sheet, const std::string& path)
{
    KWBitmap bitmap(sheet.width, sheet.height, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
    for (int y = 0; y < sheet.height; ++y) {
        unsigned char* row = bitmap.getRowAddress(y);
        for (int x = 0; x < sheet.width; ++x, row += 4) {
            for (int c = 0; c < 3; ++c)
                row[c] = static_cast<unsigned char>(sheet.at(x, y, c));
            row[3] = 255;
        }
    }
    KWImageIO::writePNG(bitmap, KWURL(KWString(path)));
}

TEST_F(TXMaterialPreviewPicturesTest, EveryKindPreviewsAlikeWithGLAndOnTheProcessorAndMatchesTheGolden)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no GL context (Mesa llvmpipe through EGL): " << why;
    std::vector<Picture> gl, cpu;
    for (int t = 0; t < kTileCount; ++t) {
        SCOPED_TRACE(t);
        gl.push_back(preview(static_cast<Tile>(t), {}, false));
        ASSERT_EQ(gl.back().width, kTile);
        // The block shows: most of the tile's middle is not the ground.
        int shown = 0;
        for (int y = 20; y < 60; ++y)
            for (int x = 20; x < 60; ++x)
                shown += std::abs(gl.back().at(x, y, 0) - kGround) + std::abs(gl.back().at(x, y, 1) - kGround) +
                             std::abs(gl.back().at(x, y, 2) - kGround) > 6;
        EXPECT_GT(shown, 1200) << "tile " << t;
    }
    // On the processor the solids draw through the same shading programs
    // on a borrowed context and the frame is composed on the processor;
    // each program costs a compile per path, so one tile of each family
    // (metal substance, car paint, finish, distress) renders there, the
    // others are GL's on the processor's sheet.
    cpu = gl;
    for (Tile t : {kChrome, kCarPearl, kEnamel, kStains}) {
        SCOPED_TRACE(static_cast<int>(t));
        cpu[t] = preview(t, {}, true);
        EXPECT_TRUE(agree(gl[t], cpu[t], 3, 0.005)) << "GL against the processor";
    }
    const Picture glSheet = sheetOf(gl), cpuSheet = sheetOf(cpu);
    const std::string golden = repoPath("tests/data/Letterloom/material-previews.png");
    if (plexa::test::updatingGoldenImages())
        writeSheet(glSheet, golden);
    if (const char* folder = std::getenv("PLEXA_KEEP_PICTURES")) {
        writeSheet(glSheet, std::string(folder) + "/material-previews-gl.png");
        writeSheet(cpuSheet, std::string(folder) + "/material-previews-cpu.png");
    }
    const Picture committed = textreference::readPicture(golden);
    ASSERT_FALSE(committed.rgb.empty()) << "make it with PLEXA_UPDATE_GOLDEN=1";
    EXPECT_TRUE(agree(glSheet, committed, 3, 0.005)) << "GL against the golden";
    EXPECT_TRUE(agree(cpuSheet, committed, 3, 0.005)) << "processor against the golden";
}

} // namespace txmaterialpreviewpictures_test

namespace txmaterialpreviewpictures_test {

/// The brightest pixel of a picture (by luma) and its luma.
struct Peak {
    int x = 0, y = 0;
    double luma = -1.0;
};
Peak peakOf(const Picture& p)
{
    Peak best;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (luma(p, x, y) > best.luma)
                best = {x, y, luma(p, x, y)};
    return best;
}

/// The width of the highlight through (x, y) along its row: the run of
/// pixels around x at least halfway from `floor` up to the luma at (x, y).
int halfWidth(const Picture& p, int x, int y, double floor)
{
    const double half = (luma(p, x, y) + floor) / 2.0;
    int left = x, right = x;
    while (left > 0 && luma(p, left - 1, y) >= half)
        --left;
    while (right + 1 < p.width && luma(p, right + 1, y) >= half)
        ++right;
    return right - left + 1;
}

/// The same along its column.
int halfHeight(const Picture& p, int x, int y, double floor)
{
    const double half = (luma(p, x, y) + floor) / 2.0;
    int top = y, bottom = y;
    while (top > 0 && luma(p, x, top - 1) >= half)
        --top;
    while (bottom + 1 < p.height && luma(p, x, bottom + 1) >= half)
        ++bottom;
    return bottom - top + 1;
}

/// The median luma of the block's pixels (those away from the ground).
double objectMedian(const Picture& p)
{
    std::vector<double> values;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (std::abs(p.at(x, y, 0) - kGround) + std::abs(p.at(x, y, 1) - kGround) +
                    std::abs(p.at(x, y, 2) - kGround) > 6)
                values.push_back(luma(p, x, y));
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

TEST_F(TXMaterialPreviewPicturesTest, FinishesKeepToReferencesMeasuredOnThePictures)
{
    // The preview's highlight of the preview lights is a band along the
    // block's lower rim; the environment is switched off so that it alone
    // shows.
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no GL context (Mesa llvmpipe through EGL): " << why;
    setEnvironment(false);
    for (bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        // A polish of glossiness 1 and opacity 1 makes the plastic's
        // highlight no wider where it is brightest (its width along the row
        // at half its height above the block's median).
        const Picture base = preview(kPolish, {.withoutFinish = true}, cpu);
        Options full;
        full.glossiness = 1.0;
        full.opacity = 1.0;
        const Picture polished = preview(kPolish, full, cpu);
        if (const char* folder = std::getenv("PLEXA_KEEP_PICTURES")) {
            writeSheet(base, std::string(folder) + "/plastic-" + (cpu ? "cpu" : "gl") + ".png");
            writeSheet(polished, std::string(folder) + "/polished-" + (cpu ? "cpu" : "gl") + ".png");
        }
        const Peak pb = peakOf(base), pp = peakOf(polished);
        ASSERT_GT(pb.luma, objectMedian(base) + 40) << "the plastic shows a highlight";
        const double floor = objectMedian(base);
        // The band runs along the rows and is level along its length, so its
        // brightest pixel may lie anywhere on it: the polished peak is at the
        // same place when it stands on the plastic's own highlight (at least
        // halfway up it) and across the band within 2 rows of its peak.
        EXPECT_LE(std::abs(pp.y - pb.y), 2) << "across the band";
        EXPECT_GE(luma(base, pp.x, pp.y), (pb.luma + floor) / 2.0) << "on the plastic's highlight";
        const int unpolished = halfWidth(base, pb.x, pb.y, floor), narrow = halfWidth(polished, pp.x, pp.y, floor);
        EXPECT_LE(narrow, unpolished) << "polished " << narrow << " against " << unpolished << " pixels";
        // And no wider across the band (along the peak's column).
        const int across = halfHeight(base, pb.x, pb.y, floor), polishedAcross = halfHeight(polished, pp.x, pp.y, floor);
        EXPECT_LE(polishedAcross, across) << "polished " << polishedAcross << " against " << across << " rows";

        // The enamel's highlight colour: at the highlight's peak, the
        // picture with a coloured highlight less the one with a black
        // highlight, over the white one less the black one, channel by
        // channel, is the channel's colour in the working space (linear
        // light, so that the ratio holds).
        auto enamel = [&](float r, float g, float b) {
            makeTile(material(), kEnamel, {});
            auto* finish = dynamic_cast<QVMaterialFinishLayer*>(material().getLayer(0));
            EXPECT_NE(finish, nullptr);
            if (finish)
                setColor(finish->getChildWithID(QVMaterialFinishLayer::kHighlightColorID), r, g, b);
            return preview(cpu);
        };
        const Picture white = enamel(1, 1, 1), black = enamel(0, 0, 0), tinted = enamel(0.4f, 0.6f, 1.0f);
        const Peak pw = peakOf(white);
        const double channel[3] = {0.4, 0.6, 1.0};
        for (int c = 0; c < 3; ++c) {
            const double lit = white.at(pw.x, pw.y, c) - black.at(pw.x, pw.y, c);
            ASSERT_GT(lit, 60) << "the highlight shows in channel " << c;
            EXPECT_NEAR((tinted.at(pw.x, pw.y, c) - black.at(pw.x, pw.y, c)) / lit,
                        textreference::toLinear(channel[c]), 0.03)
                << "channel " << c;
        }

        // Stains at 0 % opacity: the material's picture without them.
        const Picture off = preview(kStains, {.distressOff = true}, cpu);
        const Picture bare = preview(kStains, {.withoutFinish = true}, cpu);
        EXPECT_TRUE(agree(off, bare, 3, 0.005));
    }
}

} // namespace txmaterialpreviewpictures_test

namespace txmaterialpreviewpictures_test {

/// The material on a sphere of radius 40 around the origin, lit by one
/// white directional light from the viewer's side, so that the highlight
/// sits in the middle of the picture where the surface faces the viewer.
class SphereUnderFrontLight final : public QVImageNode {
public:
    explicit SphereUnderFrontLight(QVMaterialBase& material) : _material(material) {}
    void getBounds(KWRect<double>* rect, const QVRenderState&) override
    {
        if (rect)
            *rect = KWRect<double>(-40.0, -40.0, 80.0, 80.0);
    }
    QVObjectManipulator* getObjectManipulator() override { return &_material; }
    KWColorSpaceHandle getWorkingColorSpace() const override { return _material.getWorkingColorSpace(); }
    /// The gamma of the text layer that uses the material, as its swatch.
    double getBlendingGamma() const override
    {
        auto* node = dynamic_cast<QVRenderNode*>(_material.getOwnerSceneNode());
        return node ? node->getBlendingGamma() : 1.0;
    }
    /// As the material's preview builds its block, with the sphere and the
    /// light in place of the block and the preview's light set.
    void buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState& state) override
    {
        VxLight light;
        light.type = VxLight::kDirectional;
        light.direction = KWVector3<double>(0.0, 0.0, 1.0); // towards the light
        light.intensity = 4.0;
        light.castsShadows = false;
        VxLightSet lights;
        lights.add(light);
        builder.setLights(lights);
        QVMaterialConstructionInfo info;
        info.fontSize = 72.0;
        info.bounds = _material.getBounds(&state);
        info.sequenceIndex = -1.0;
        info.extrusionDepth = 20.0;
        info.preview = true;
        QVMaterialStatistics statistics;
        KWPtr<VxMaterial> material = _material.makeVxMaterial(params, state, info, statistics);
        if (!material) {
            ADD_FAILURE() << "the material builds nothing";
            return;
        }
        material->setParts(0xFF);
        KWPtr<VxGroup> group(new VxGroup());
        group->addChild(material);
        KWPtr<VxPolyMesh> sphere = VxPolyMesh::sphere(48, 48, 40.0f);
        sphere->setColor(KWVector4<float>(1.0f, 1.0f, 1.0f, 1.0f));
        group->addChild(sphere);
        builder.add3d(group, params.getWorkingGamut());
    }

private:
    QVMaterialBase& _material;
};

/// Whether the pixel and every pixel within 2 of it are away from the
/// ground: inside the object, off the edge pixels that blend it with the
/// ground.
bool insideObject(const Picture& p, int x, int y)
{
    for (int v = y - 2; v <= y + 2; ++v)
        for (int u = x - 2; u <= x + 2; ++u) {
            if (u < 0 || v < 0 || u >= p.width || v >= p.height)
                return false;
            if (std::abs(p.at(u, v, 0) - kGround) + std::abs(p.at(u, v, 1) - kGround) +
                    std::abs(p.at(u, v, 2) - kGround) <= 6)
                return false;
        }
    return true;
}

/// The principal axis of the object's pixels (insideObject) whose luma is
/// at least the threshold:
/// the direction of the larger eigenvector of their second moments about
/// their centroid, in degrees from the picture's x axis in [0, 180), and
/// the ratio of the larger eigenvalue to the smaller.
struct PrincipalAxis {
    double degrees = 0.0, elongation = 0.0;
    int pixels = 0;
};
PrincipalAxis principalAxisAbove(const Picture& p, double threshold)
{
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (luma(p, x, y) >= threshold && insideObject(p, x, y)) {
                n += 1, sx += x, sy += y, sxx += double(x) * x, syy += double(y) * y, sxy += double(x) * y;
            }
    PrincipalAxis a;
    a.pixels = static_cast<int>(n);
    if (n < 2)
        return a;
    const double cxx = sxx / n - (sx / n) * (sx / n), cyy = syy / n - (sy / n) * (sy / n);
    const double cxy = sxy / n - (sx / n) * (sy / n);
    const double theta = 0.5 * std::atan2(2.0 * cxy, cxx - cyy);
    const double mean = (cxx + cyy) / 2.0, spread = std::hypot((cxx - cyy) / 2.0, cxy);
    a.degrees = std::fmod(theta * 180.0 / M_PI + 180.0, 180.0);
    a.elongation = mean - spread > 1e-9 ? (mean + spread) / (mean - spread) : 1e9;
    return a;
}

/// Degrees between two axes (directions taken modulo 180).
double axisDifference(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 180.0);
    return std::min(d, 180.0 - d);
}

TEST_F(TXMaterialPreviewPicturesTest, BrushedLinearHighlightsStretchAlongTheBrushingAxis)
{
    // The brushing axis is the texture's x axis turned by the texture's
    // rotation about z: along the picture's rows at 0, along its columns at
    // a quarter turn. The highlight is the set of pixels at least halfway
    // from the sphere's median luma up to its brightest (the ground around
    // the sphere and the edge pixels that blend with it are no part of it,
    // even where they are brighter than that); the
    // plastic under the finish is dark so that the diffuse light stays below
    // that.
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no GL context (Mesa llvmpipe through EGL): " << why;
    setEnvironment(false);
    constexpr int kSize = 96;
    const struct {
        double rotation, expectedDegrees;
    } kCases[] = {{0.0, 0.0}, {M_PI / 2.0, 90.0}};
    for (bool cpu : {false, true})
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::string(cpu ? "processor" : "GL") + ", rotation " + std::to_string(c.expectedDegrees));
            Options o;
            o.rotationZ = c.rotation;
            makeTile(material(), kBrushedLinear, o);
            auto* substance =
                dynamic_cast<QVMaterialSubstanceLayer*>(material().getLayer(material().getNumberOfLayers() - 1));
            ASSERT_NE(substance, nullptr);
            setColor(substance->colorChannel(), 0.08f, 0.08f, 0.09f);
            SphereUnderFrontLight sphere(material());
            const std::shared_ptr<KWBitmap> bitmap = RenderNodeFittedInto(&sphere, kSize, true, kCMTimeZero, cpu);
            ASSERT_TRUE(bitmap);
            const Picture picture = overGround(*bitmap);
            if (const char* folder = std::getenv("PLEXA_KEEP_PICTURES"))
                writeSheet(picture, std::string(folder) + "/brushed-linear-sphere-" + (cpu ? "cpu-" : "gl-") +
                                        std::to_string(static_cast<int>(c.expectedDegrees)) + ".png");
            const double median = objectMedian(picture), peak = peakOf(picture).luma;
            ASSERT_GT(peak, median + 60) << "the sphere shows a highlight";
            const PrincipalAxis axis = principalAxisAbove(picture, (median + peak) / 2.0);
            EXPECT_GT(axis.pixels, 20);
            EXPECT_GT(axis.elongation, 2.0) << "the highlight is stretched";
            EXPECT_LE(axisDifference(axis.degrees, c.expectedDegrees), 5.0) << "principal axis at " << axis.degrees;
        }
}

} // namespace txmaterialpreviewpictures_test
