// Glyph objects and their font glyphs: attribute parameters and their
// sequence parts, the enable and visibility tests, glyph and attribute
// bounds, glyph requests and their on-screen scale, the metrics cache of a
// font glyph, rays into glyph space and near-plane cuts.

#include "TextLayerFixture.h"

#include <Letterloom/TXCoreTextFont.h>
#include <Letterloom/TXCoreTextGlyph.h>
#include <Letterloom/TXGlyphRequest.h>
#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/TXTextureGlyph.h>

#include <Letterloom/TXChannelString.h>

#include <Talvex/Application/Factories/QVLinkBehavior_Factory.h>
#include <Talvex/Behaviors/QVCollisionBehavior.h>
#include <Talvex/Behaviors/QVLinkBehavior.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <paramlink/QVChannelRef.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVHostApplicationDelegate.h>
#include <Talvex/RenderEngine/QVHostApplicationDelegateHandler.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxRenderingTechnology.h>
#include <Vantrix/VxSimpleCamera.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelQuad.h>

#include <pictora/RSImaging.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWPlane.h>

#include <Letterloom/TXColorConversionCache.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWWorkingColor.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace txtextobjectglyph_test {

class TXTextObjectGlyphTest : public txtest::TextLayerFixture {
protected:
    std::unique_ptr<TXTextLayout> makeLayer(const std::u16string& text)
    {
        std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
        layer->setString(KWString(text), false);
        layer->updateDisplayStringAndAffectedState(kCMTimeZero);
        layer->getStyleRuns().front()->setRange(0, static_cast<std::uint32_t>(text.size()));
        style(*layer).setFont(KWString("DejaVuSans"));
        style(*layer).setSize(40.0);
        layer->doLayout(QVRenderState(kCMTimeZero));
        return layer;
    }

    static TXTextStyle& style(TXTextLayout& layer) { return *layer.getStyleList().front(); }
    static TXTextObject& glyph(TXTextLayout& layer, std::size_t i = 0) { return *layer.getTextObjects().at(i); }

    static QVChannelBase* styleChannel(TXTextLayout& layer, std::uint32_t folderID, std::uint32_t id)
    {
        auto* folder = dynamic_cast<QVChannelFolder*>(style(layer).getRootChannel()->getChildWithID(folderID));
        return folder ? (id == folderID ? folder : folder->getChildWithID(id)) : nullptr;
    }

    static void set(QVChannelBase* channel, double x, double y = std::nan(""))
    {
        ASSERT_NE(channel, nullptr);
        if (auto* folder = dynamic_cast<QVChannelFolder*>(channel); folder && folder->getNumberOfChildren() > 0 &&
                                                                     !dynamic_cast<QVChannel*>(channel)) {
            dynamic_cast<QVChannel*>(folder->getChild(0))->setValue(kCMTimeZero, x);
            dynamic_cast<QVChannel*>(folder->getChild(1))->setValue(kCMTimeZero, std::isnan(y) ? x : y);
            return;
        }
        auto* c = dynamic_cast<QVChannel*>(channel);
        ASSERT_NE(c, nullptr);
        c->setValue(kCMTimeZero, x);
    }

    static QVChannelBase* sequence(TXTextLayout& layer, std::uint32_t id)
    {
        for (QVChannelBase* c : layer.getSequenceChannels().getChannels()) {
            if (!c)
                continue;
            if (c->getID() == id)
                return c;
            if (auto* folder = dynamic_cast<QVChannelFolder*>(c))
                if (QVChannelBase* child = folder->getChildWithID(id))
                    return child;
        }
        return nullptr;
    }

    static void enable(QVChannelBase* channel, bool on)
    {
        ASSERT_NE(channel, nullptr);
        channel->enable(on, false);
    }
};

// --- Parameters and visibility --------------------------------------------------------------------

TEST_F(TXTextObjectGlyphTest, SequencePartsJoinTheStyleValuesByTheirRules)
{
    auto layer = makeLayer(u"Ab");
    TXTextObject& g = glyph(*layer);
    using S = TXTextStyle;
    using Q = TXSequenceChannels;

    // Face blur: the style's two components plus the enabled sequence
    // channel's, with no sequence behaviour active.
    set(styleChannel(*layer, S::kFaceFolderID, S::kFaceBlurID), 3.0, 4.0);
    set(sequence(*layer, Q::kFaceBlurID), 1.0, 2.0);
    enable(sequence(*layer, Q::kFaceBlurID), true);
    double x = -1, y = -1;
    g.getFaceBlur(kCMTimeZero, &x, &y);
    EXPECT_DOUBLE_EQ(x, 4.0);
    EXPECT_DOUBLE_EQ(y, 6.0);
    enable(sequence(*layer, Q::kFaceBlurID), false);
    g.getFaceBlur(kCMTimeZero, &x, &y);
    EXPECT_DOUBLE_EQ(x, 3.0);

    // Glow blur counts its sequence part only while a sequence behaviour
    // switches it on (none here).
    enable(styleChannel(*layer, S::kGlowFolderID, S::kGlowFolderID), true);
    set(styleChannel(*layer, S::kGlowFolderID, S::kGlowBlurID), 5.0, 5.0);
    set(sequence(*layer, Q::kGlowBlurID), 7.0, 7.0);
    enable(sequence(*layer, Q::kGlowBlurID), true);
    g.getGlowBlur(kCMTimeZero, &x, &y);
    EXPECT_DOUBLE_EQ(x, 5.0);

    // An outline width of 2.5 from the sequence contributes 2.
    enable(styleChannel(*layer, S::kOutlineFolderID, S::kOutlineFolderID), true);
    set(styleChannel(*layer, S::kOutlineFolderID, S::kOutlineWidthID), 1.5);
    set(sequence(*layer, Q::kOutlineWidthID), 2.5);
    enable(sequence(*layer, Q::kOutlineWidthID), true);
    EXPECT_DOUBLE_EQ(g.getOutlineWidth(kCMTimeZero), 3.5);
    enable(styleChannel(*layer, S::kOutlineFolderID, S::kOutlineFolderID), false);
    EXPECT_DOUBLE_EQ(g.getOutlineWidth(kCMTimeZero), 2.0) << "a disabled outline keeps only the sequence part";

    // With the glow folder off the offset is the sequence part alone (with
    // the flag) or 0 (without); scales multiply.
    set(styleChannel(*layer, S::kGlowFolderID, S::kGlowOffsetID), 10.0, 20.0);
    set(sequence(*layer, Q::kGlowOffsetID), 1.0, -1.0);
    enable(sequence(*layer, Q::kGlowOffsetID), true);
    double ox = 0, oy = 0;
    g.getGlowOffset(kCMTimeZero, ox, oy, true);
    EXPECT_DOUBLE_EQ(ox, 11.0);
    EXPECT_DOUBLE_EQ(oy, 19.0);
    enable(styleChannel(*layer, S::kGlowFolderID, S::kGlowFolderID), false);
    g.getGlowOffset(kCMTimeZero, ox, oy, true);
    EXPECT_DOUBLE_EQ(ox, 1.0);
    EXPECT_DOUBLE_EQ(oy, -1.0);
    g.getGlowOffset(kCMTimeZero, ox, oy, false);
    EXPECT_DOUBLE_EQ(ox, 0.0);
    EXPECT_DOUBLE_EQ(oy, 0.0);

    enable(styleChannel(*layer, S::kDropShadowFolderID, S::kDropShadowFolderID), true);
    set(styleChannel(*layer, S::kDropShadowFolderID, S::kDropShadowScaleID), 2.0, 3.0);
    set(sequence(*layer, Q::kDropShadowScaleID), 0.5, 2.0);
    enable(sequence(*layer, Q::kDropShadowScaleID), true);
    double sx = 0, sy = 0;
    g.getDropShadowScale(kCMTimeZero, sx, sy, true);
    EXPECT_DOUBLE_EQ(sx, 1.0);
    EXPECT_DOUBLE_EQ(sy, 6.0);
    g.getDropShadowScale(kCMTimeZero, sx, sy, false);
    EXPECT_DOUBLE_EQ(sx, 2.0);
}

TEST_F(TXTextObjectGlyphTest, ScaleTakesThePixelShadowAndGlowScalesWhenAsked)
{
    auto layer = makeLayer(u"Ab");
    TXTextObject& g = glyph(*layer);
    using S = TXTextStyle;
    auto* format = dynamic_cast<QVChannelFolder*>(&style(*layer).getScaleChannel());
    ASSERT_NE(format, nullptr);
    dynamic_cast<QVChannel*>(format->getChild(0))->setValue(kCMTimeZero, 2.0);
    dynamic_cast<QVChannel*>(format->getChild(1))->setValue(kCMTimeZero, 4.0);
    enable(styleChannel(*layer, S::kDropShadowFolderID, S::kDropShadowFolderID), true);
    set(styleChannel(*layer, S::kDropShadowFolderID, S::kDropShadowScaleID), 2.0, 3.0);
    enable(styleChannel(*layer, S::kGlowFolderID, S::kGlowFolderID), true);
    set(styleChannel(*layer, S::kGlowFolderID, S::kGlowScaleID), 1.5, 0.5);

    // A host's pixel transform: x by 3, y by −5 (mirrored, counted by size).
    KWMatrix44Tmpl<double> host;
    host[0][0] = 3.0;
    host[1][1] = -5.0;
    auto* layerScale = dynamic_cast<QVChannelFolder*>(&layer->getScaleChannel());
    ASSERT_NE(layerScale, nullptr);
    struct Case {
        const char* what;
        double layerX;
        bool hostTransform, pixel, shadow, glow;
        double sx, sy;
    };
    const Case cases[] = {
        {"format scale only", 1.0, false, false, false, false, 2.0, 4.0},
        {"pixel scale of an unscaled layer", 1.0, false, true, false, false, 2.0, 4.0},
        {"pixel scale of a layer scaled by 3 in x", 3.0, false, true, false, false, 6.0, 4.0},
        {"the layer's scale alone is not asked for", 3.0, false, false, false, false, 2.0, 4.0},
        {"pixel scale with the host's transform", 1.0, true, true, false, false, 6.0, 20.0},
        {"the host's transform alone is not asked for", 1.0, true, false, false, false, 2.0, 4.0},
        {"drop-shadow scale", 1.0, false, false, true, false, 4.0, 12.0},
        {"glow scale", 1.0, false, false, false, true, 3.0, 2.0},
        {"all three", 3.0, true, true, true, true, 54.0, 30.0},
    };
    for (const Case& c : cases) {
        dynamic_cast<QVChannel*>(layerScale->getChild(0))->setValue(kCMTimeZero, c.layerX);
        QVRenderParams params;
        if (c.hostTransform)
            params.setPixelTransform(host);
        double sx = 0, sy = 0, sz = 0;
        g.getScale(params, sx, sy, sz, true, true, c.pixel, c.shadow, c.glow);
        EXPECT_DOUBLE_EQ(sx, c.sx) << c.what;
        EXPECT_DOUBLE_EQ(sy, c.sy) << c.what;
        EXPECT_DOUBLE_EQ(sz, 1.0) << c.what << ": z keeps the format scale";
    }
}

TEST_F(TXTextObjectGlyphTest, EnableAndVisibilityTests)
{
    auto layer = makeLayer(u"A");
    TXTextObject& g = glyph(*layer);
    using S = TXTextStyle;
    for (std::uint32_t folder : {S::kOutlineFolderID, S::kGlowFolderID, S::kDropShadowFolderID})
        enable(styleChannel(*layer, folder, folder), true);
    set(styleChannel(*layer, S::kOutlineFolderID, S::kOutlineWidthID), 2.0);
    set(styleChannel(*layer, S::kGlowFolderID, S::kGlowBlurID), 4.0, 4.0);
    set(styleChannel(*layer, S::kGlowFolderID, S::kGlowScaleID), 1.0, 1.0);
    set(styleChannel(*layer, S::kDropShadowFolderID, S::kDropShadowScaleID), 1.0, 1.0);
    for (std::uint32_t id : {S::kOutlineOpacityID, S::kGlowOpacityID, S::kDropShadowOpacityID})
        for (std::uint32_t folder : {S::kOutlineFolderID, S::kGlowFolderID, S::kDropShadowFolderID})
            if (QVChannelBase* c = styleChannel(*layer, folder, id))
                set(c, 1.0);

    KWColor color;
    double width = 0.0, bx = 0.0, by = 0.0;
    EXPECT_TRUE(g.isOutlineVisible(kCMTimeZero, &color, &width));
    EXPECT_DOUBLE_EQ(width, 2.0);
    EXPECT_TRUE(g.isGlowVisible(kCMTimeZero, &color, &bx, &by));
    EXPECT_DOUBLE_EQ(bx, 4.0);
    EXPECT_TRUE(g.isDropShadowVisible(kCMTimeZero, &color));
    for (unsigned a = 0; a <= 5; ++a)
        EXPECT_TRUE(g.isAttributeEnabled(a, kCMTimeZero)) << a;

    // Nearly transparent colours hide outline, glow and shadow; the outline
    // stays enabled for bounds.
    set(styleChannel(*layer, S::kOutlineFolderID, S::kOutlineOpacityID), 5e-6);
    set(styleChannel(*layer, S::kGlowFolderID, S::kGlowOpacityID), 5e-6);
    set(styleChannel(*layer, S::kDropShadowFolderID, S::kDropShadowOpacityID), 5e-6);
    EXPECT_FALSE(g.isOutlineVisible(kCMTimeZero, &color));
    EXPECT_TRUE(g.isOutlineVisible(kCMTimeZero)) << "without a colour only the switch counts";
    EXPECT_FALSE(g.isGlowVisible(kCMTimeZero, &color));
    EXPECT_FALSE(g.isDropShadowVisible(kCMTimeZero, &color));
    EXPECT_TRUE(g.isAttributeEnabled(1, kCMTimeZero));

    // A glow or shadow scaled to nothing in one direction is neither
    // enabled nor visible.
    set(styleChannel(*layer, S::kGlowFolderID, S::kGlowScaleID), 1.0, 5e-8);
    set(styleChannel(*layer, S::kDropShadowFolderID, S::kDropShadowScaleID), 0.0, 1.0);
    EXPECT_FALSE(g.isAttributeEnabled(2, kCMTimeZero));
    EXPECT_FALSE(g.isGlowVisible(kCMTimeZero));
    EXPECT_FALSE(g.isAttributeEnabled(3, kCMTimeZero));
    EXPECT_FALSE(g.isDropShadowVisible(kCMTimeZero));

    // A glyph without a glyph: nothing is enabled but the whole.
    TXTextObject bare(layer.get(), 99);
    EXPECT_FALSE(bare.isAttributeEnabled(0, kCMTimeZero));
    EXPECT_TRUE(bare.isAttributeEnabled(5, kCMTimeZero));
    g.glyphID = 0xffff;
    EXPECT_FALSE(g.isFaceVisible(kCMTimeZero));
    EXPECT_FALSE(g.isAttributeEnabled(0, kCMTimeZero));
}

// --- Bounds ---------------------------------------------------------------------------------------

TEST_F(TXTextObjectGlyphTest, ImageBoxesFollowScaleAndLayout)
{
    auto layer = makeLayer(u"H");
    TXTextObject& g = glyph(*layer);
    const QVRenderState state(kCMTimeZero);
    ASSERT_FALSE(g.glyphBounds.isEmpty());
    set(layer->getObjectFolder().getDescendant(TXTextLayout::kScaleAffectsLayoutID), 0.0);
    EXPECT_EQ(g.getImageBounds(state), g.glyphBounds) << "2D, scale not affecting layout";

    set(layer->getObjectFolder().getDescendant(TXTextLayout::kScaleAffectsLayoutID), 1.0);
    QVChannelBase* scale = &style(*layer).getScaleChannel();
    auto* folder = dynamic_cast<QVChannelFolder*>(scale);
    dynamic_cast<QVChannel*>(folder->getChild(0))->setValue(kCMTimeZero, 2.0);
    dynamic_cast<QVChannel*>(folder->getChild(1))->setValue(kCMTimeZero, 4.0);
    const KWRect<double> unscaled = g.getImageBounds(state);
    EXPECT_DOUBLE_EQ(unscaled.width, g.glyphBounds.width / 2.0);
    EXPECT_DOUBLE_EQ(unscaled.height, g.glyphBounds.height / 4.0);
    dynamic_cast<QVChannel*>(folder->getChild(0))->setValue(kCMTimeZero, 5e-8);
    const KWRect<double> none = g.getImageBounds(state);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.x, g.glyphBounds.x) << "an empty box keeps its origin";
}

TEST_F(TXTextObjectGlyphTest, AttributeBoxes)
{
    auto layer = makeLayer(u"H");
    TXTextObject& g = glyph(*layer);
    using S = TXTextStyle;
    const QVRenderState state(kCMTimeZero);
    QVRenderParams params(state);
    KWMatrix44Tmpl<double> identity;
    const KWRect<double> base = g.getTextureBounds(params, false, 0.0, identity, false, false);
    ASSERT_FALSE(base.isEmpty());

    // Attribute 5 is the unscaled base box even with the format scale.
    auto* scale = dynamic_cast<QVChannelFolder*>(&style(*layer).getScaleChannel());
    dynamic_cast<QVChannel*>(scale->getChild(0))->setValue(kCMTimeZero, 3.0);
    KWRect<double> r;
    g.getImageBoundsOfAttribute(&r, state, 5, false, true, true, 0, 0, 1, 1);
    EXPECT_EQ(r, base);
    g.getImageBoundsOfAttribute(&r, state, 0, false, true, true, 0, 0, 1, 1);
    EXPECT_DOUBLE_EQ(r.width, base.width * 3.0) << "the face grows the scaled box";
    dynamic_cast<QVChannel*>(scale->getChild(0))->setValue(kCMTimeZero, 1.0);

    // The outline grows the base box by blur and width on every side.
    enable(styleChannel(*layer, S::kOutlineFolderID, S::kOutlineFolderID), true);
    set(styleChannel(*layer, S::kOutlineFolderID, S::kOutlineWidthID), 3.0);
    set(styleChannel(*layer, S::kOutlineFolderID, S::kOutlineBlurID), 1.0, 2.0);
    g.getImageBoundsOfAttribute(&r, state, 1, false, false, true, 0, 0, 1, 1);
    EXPECT_EQ(r, KWRect<double>(base.x - 4.0, base.y - 5.0, base.width + 8.0, base.height + 10.0));

    // The drop shadow moves by its offset, its x stretched by the scene's
    // pixel aspect ratio, unless its source is fixed.
    enable(styleChannel(*layer, S::kDropShadowFolderID, S::kDropShadowFolderID), true);
    set(styleChannel(*layer, S::kDropShadowFolderID, S::kDropShadowScaleID), 1.0, 1.0);
    set(styleChannel(*layer, S::kDropShadowFolderID, S::kDropShadowBlurID), 0.0, 0.0);
    style(*layer).getDropShadowDistanceChannel().setValue(kCMTimeZero, 10.0);
    style(*layer).getDropShadowAngleChannel().setValue(kCMTimeZero, 0.0);
    set(styleChannel(*layer, S::kDropShadowFolderID, S::kDropShadowFixedSourceID), 0.0);
    g.getImageBoundsOfAttribute(&r, state, 3, true, false, true, 0, 0, 1, 1);
    const double aspect = layer->getScenePixelAspectRatio();
    EXPECT_NEAR(r.x, base.x + 10.0 * aspect, 1e-9);
    EXPECT_NEAR(r.y, base.y, 1e-9);
    set(styleChannel(*layer, S::kDropShadowFolderID, S::kDropShadowFixedSourceID), 1.0);
    g.getImageBoundsOfAttribute(&r, state, 3, true, false, true, 0, 0, 1, 1);
    EXPECT_NEAR(r.x, base.x, 1e-9);

    // The glow scales about the pivot in the attribute box and about the
    // origin in the box with styles: the same scale, different boxes.
    enable(styleChannel(*layer, S::kGlowFolderID, S::kGlowFolderID), true);
    set(styleChannel(*layer, S::kGlowFolderID, S::kGlowScaleID), 2.0, 2.0);
    set(styleChannel(*layer, S::kGlowFolderID, S::kGlowBlurID), 0.0, 0.0);
    set(styleChannel(*layer, S::kGlowFolderID, S::kGlowOffsetID), 0.0, 0.0);
    KWRect<double> aboutPivot, withStyles;
    g.getImageBoundsOfAttribute(&aboutPivot, state, 2, true, false, true, 0, 0, 1, 1);
    g.getImageBoundsWithStyles(&withStyles, state);
    double px = 0, py = 0, pz = 0;
    g.getPivot(&px, &py, &pz, kCMTimeZero);
    EXPECT_NEAR(aboutPivot.x, px + (base.x - px) * 2.0, 1e-9);
    EXPECT_NE(aboutPivot.x, withStyles.x);

    // A preview style starts the face box at -10 and widens it by |x + 10|.
    style(*layer).setPreviewStyle(true);
    KWRect<double> plain, preview;
    style(*layer).setPreviewStyle(false);
    g.getImageBoundsOfAttribute(&plain, state, 0, false, false, true, 0, 0, 1, 1);
    style(*layer).setPreviewStyle(true);
    g.getImageBoundsOfAttribute(&preview, state, 0, false, false, true, 0, 0, 1, 1);
    EXPECT_DOUBLE_EQ(preview.x, -10.0);
    EXPECT_DOUBLE_EQ(preview.width, plain.width + std::abs(plain.x + 10.0));
}

TEST_F(TXTextObjectGlyphTest, VolumesSpanTheExtrusion)
{
    auto layer = makeLayer(u"H");
    TXTextObject& g = glyph(*layer);
    style(*layer).getExtrusionProperties().getDepthChannel().setValue(kCMTimeZero, 8.0);
    // Square edges: no bevel adds depth (the bevel case is below).
    style(*layer).getExtrusionProperties().getFrontProfileChannel().setValue(kCMTimeZero, 0.0);
    style(*layer).getExtrusionProperties().getBackProfileChannel().setValue(kCMTimeZero, 0.0);
    struct Case {
        int direction;
        double back, front;
    };
    for (const Case c : {Case{0, -8.0, 0.0}, Case{1, 0.0, 8.0}, Case{2, -4.0, 4.0}}) {
        style(*layer).getExtrusionProperties().getDirectionChannel().setValue(kCMTimeZero, c.direction);
        double front = 99, back = 99;
        g.getFacePositionsInLocalSpace(kCMTimeZero, &front, &back);
        EXPECT_DOUBLE_EQ(back, c.back) << c.direction;
        EXPECT_DOUBLE_EQ(front, c.front) << c.direction;
        KWBox<double> image, typographic;
        g.getBoundingImageAndTypographicVolume(image, typographic, kCMTimeZero);
        EXPECT_DOUBLE_EQ(typographic.minZ, c.back);
        EXPECT_DOUBLE_EQ(typographic.maxZ, c.front);
        EXPECT_DOUBLE_EQ(typographic.minX, g.typographicBounds.x);
    }
    // A front bevel of depth 1.5 moves the front face out by it; the back,
    // following the front, moves out as much.
    QV3DExtrusionProperties& extrusion = style(*layer).getExtrusionProperties();
    extrusion.getFrontProfileChannel().setValue(kCMTimeZero, 1.0);
    extrusion.getFrontSizeChannel().getX().setValue(kCMTimeZero, 2.0);
    extrusion.getFrontSizeChannel().getY().setValue(kCMTimeZero, 1.5);
    extrusion.getDirectionChannel().setValue(kCMTimeZero, 1.0);
    double front = 0, back = 0;
    g.getFacePositionsInLocalSpace(kCMTimeZero, &front, &back);
    EXPECT_DOUBLE_EQ(front, 9.5);
    EXPECT_DOUBLE_EQ(back, -1.5);
}

// --- Font glyphs and requests ---------------------------------------------------------------------

TEST_F(TXTextObjectGlyphTest, SyncGlyphCachesAndFollowsChanges)
{
    auto layer = makeLayer(u"ab");
    TXTextObject& g = glyph(*layer);
    TXGlyphRequest request;
    request.setOwnedScale(3.0, 3.0);
    TXTextureGlyph* first = g.syncGlyph(kCMTimeZero, &request);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(g.glyphDirty);
    EXPECT_EQ(request.transform, nullptr) << "the request's own scale is released";
    EXPECT_DOUBLE_EQ(request.size, 40.0);
    EXPECT_EQ(g.syncGlyph(kCMTimeZero, nullptr), first);

    auto* system = g.getSystemGlyph(kCMTimeZero, nullptr);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->getCharacter(), u'a');
    EXPECT_TRUE(system->isOutlineShape());

    // All caps asks the font for the capital, the glyph ID stays.
    const std::uint16_t id = g.glyphID;
    style(*layer).getAllCapsChannel().setValue(kCMTimeZero, 1.0);
    g.setGlyphID(static_cast<std::uint16_t>(id + 1));
    g.setGlyphID(id + 0); // a change back marks it stale too
    g.dirty();
    auto* capital = g.getSystemGlyph(kCMTimeZero, nullptr);
    ASSERT_NE(capital, nullptr);
    EXPECT_EQ(capital->getGlyphID(), id);

    // A new glyph ID fetches a new glyph.
    TXTextObject& second = glyph(*layer, 1);
    style(*layer).getAllCapsChannel().setValue(kCMTimeZero, 0.0);
    TXTextureGlyph* b = second.syncGlyph(kCMTimeZero, nullptr);
    second.setGlyphID(g.glyphID);
    EXPECT_TRUE(second.glyphDirty);
    EXPECT_NE(second.syncGlyph(kCMTimeZero, nullptr), b);
    EXPECT_FALSE(second.glyphDirty);
}

TEST_F(TXTextObjectGlyphTest, AMissingFontLeavesTheStyleLockAlone)
{
    auto layer = makeLayer(u"a");
    TXTextObject& g = glyph(*layer);
    g.dirty();
    g.substituteFontID = 0x7fffffff; // a face no catalogue holds
    g.substituteFace.reset();
    style(*layer).getRootChannel()->lock(true);
    EXPECT_EQ(g.syncGlyph(kCMTimeZero, nullptr), nullptr);
    EXPECT_TRUE(style(*layer).getRootChannel()->isLocked());
    EXPECT_FALSE(g.useCurveShader());
}

TEST_F(TXTextObjectGlyphTest, RequestsCarryTheOnScreenScale)
{
    auto layer = makeLayer(u"a");
    TXTextObject& g = glyph(*layer);
    QVRenderParams params;
    KWMatrix44Tmpl<double> identity;
    TXGlyphRequest plain = g.buildGlyphRequest(params, true, 2.0, identity);
    EXPECT_EQ(plain.transform, nullptr);
    EXPECT_TRUE(plain.outline);
    EXPECT_DOUBLE_EQ(plain.outlineWidth, 2.0);
    EXPECT_TRUE(plain.pad);

    KWMatrix44Tmpl<double> wide;
    wide(0, 0) = 2.0;
    TXGlyphRequest scaled = g.buildGlyphRequest(params, false, 1.0, wide);
    ASSERT_NE(scaled.transform, nullptr);
    EXPECT_TRUE(scaled.ownsTransform);
    EXPECT_DOUBLE_EQ((*scaled.transform)(0, 0), 2.0);
    EXPECT_DOUBLE_EQ((*scaled.transform)(1, 1), 1.0);

    // A copy owns a matrix of its own.
    TXGlyphRequest copy = scaled;
    ASSERT_NE(copy.transform, scaled.transform);
    EXPECT_DOUBLE_EQ((*copy.transform)(0, 0), 2.0);

    // Perspective enlarges the near part of the glyph: the largest scale
    // over its corners is above the affine 2.
    KWMatrix44Tmpl<double> perspective = wide;
    perspective(3, 0) = -0.004;
    double sx = 0, sy = 0;
    TXTextObject::computeScaleFactors(params, g.glyphBounds, perspective, KWRect<double>(0, 0, -1, -1), &sx, &sy);
    EXPECT_GT(sx, 2.0);

    // Best quality with sharp text: both factors are the larger.
    QVRenderParams sharp;
    sharp.setTextRenderQuality(6);
    VxRenderingTechnology technology = sharp.getRenderingTechnology();
    technology.setSharpText(true);
    sharp.setRenderingTechnology(technology);
    TXTextObject::computeScaleFactors(sharp, g.glyphBounds, wide, KWRect<double>(0, 0, -1, -1), &sx, &sy);
    EXPECT_DOUBLE_EQ(sx, 2.0);
    EXPECT_DOUBLE_EQ(sy, 2.0);
}

TEST_F(TXTextObjectGlyphTest, GlyphMetricsAndTheirCache)
{
    auto layer = makeLayer(u"H");
    TXTextObject& g = glyph(*layer);
    auto* font = g.getSystemGlyph(kCMTimeZero, nullptr);
    ASSERT_NE(font, nullptr);
    TXGlyphRequest request;
    request.size = 40.0;
    KWRect<double> r;
    font->getBounds(&r, request);
    // The bitmap rectangle is the glyph box at 40 points in whole pixels
    // with 2 pixels of margin; a box right of the origin starts at the
    // margin left of the origin, and the pivot is the box's middle.
    const TXGlyphMetrics box = font->getFont()->getMetricsForGlyph(g.glyphID, 40.0, nullptr);
    ASSERT_GT(box.boundsX, 0.0);
    EXPECT_DOUBLE_EQ(r.x, -2.0);
    EXPECT_DOUBLE_EQ(r.width, std::ceil(box.boundsX + box.boundsWidth + 4.0));
    EXPECT_DOUBLE_EQ(font->getAdvanceWidth(request), r.width);
    double px = 0, py = 1;
    font->getPivot(&px, &py, request);
    EXPECT_DOUBLE_EQ(px, box.boundsX + box.boundsWidth / 2.0);
    EXPECT_DOUBLE_EQ(py, 0.0);
    request.outline = true;
    request.outlineWidth = 6.0;
    KWRect<double> stroked;
    font->getBounds(&stroked, request);
    EXPECT_EQ(stroked.width, r.width + 12.0) << "the stroke width on each side";
    EXPECT_EQ(stroked.x, r.x - 6.0);

    // The 65th request drops the oldest 32 by insertion.
    TXCoreTextGlyph fresh(g.glyphID, u'H', font->getFont());
    TXGlyphRequest sized;
    for (int i = 0; i < 64; ++i) {
        sized.size = 10.0 + i;
        fresh.getBounds(&r, sized);
    }
    EXPECT_EQ(fresh.getNumberOfCachedMetrics(), 64u);
    sized.size = 200.0;
    fresh.getBounds(&r, sized);
    EXPECT_EQ(fresh.getNumberOfCachedMetrics(), 33u);
    sized.size = 10.0;
    EXPECT_EQ(fresh.getCachedMetrics(fresh.getCacheHashKey(sized)), nullptr) << "the oldest went";
    sized.size = 10.0 + 63;
    EXPECT_NE(fresh.getCachedMetrics(fresh.getCacheHashKey(sized)), nullptr) << "the newest stayed";
}

// A glyph whose box reaches left of its origin ("j") pivots on the middle
// of its box from the box's own left edge: half the box width, not half
// the width plus the (negative) box x, whatever margin the request asks
// for. The glyph object's unscaled pivot reads it as it stands.
TEST_F(TXTextObjectGlyphTest, AGlyphReachingLeftOfItsOriginPivotsOnHalfItsBox)
{
    auto layer = makeLayer(u"j");
    TXTextObject& g = glyph(*layer);
    auto* font = g.getSystemGlyph(kCMTimeZero, nullptr);
    ASSERT_NE(font, nullptr);
    const TXGlyphMetrics box = font->getFont()->getMetricsForGlyph(g.glyphID, 40.0, nullptr);
    ASSERT_LT(box.boundsX, 0.0) << "j's box starts left of the origin";
    for (const bool pad : {true, false}) {
        TXGlyphRequest request;
        request.size = 40.0;
        request.pad = pad;
        double px = -1, py = -1;
        font->getPivot(&px, &py, request);
        EXPECT_DOUBLE_EQ(px, box.boundsWidth / 2.0) << (pad ? "padded" : "unpadded");
        EXPECT_EQ(py, 0.0);
    }
    double px = 0, py = 1, pz = 0;
    g.getUnscaledPivot(&px, &py, &pz, kCMTimeZero);
    EXPECT_DOUBLE_EQ(px, box.boundsWidth / 2.0);
    EXPECT_EQ(py, 0.0);
}

TEST_F(TXTextObjectGlyphTest, TheKindOfPixelsAndTheirColourSpaceChangeTheGlyphKey)
{
    auto layer = makeLayer(u"H");
    TXTextObject& g = glyph(*layer);
    auto* font = g.getSystemGlyph(kCMTimeZero, nullptr);
    ASSERT_NE(font, nullptr);
    TXGlyphRequest base;
    base.size = 40.0;
    base.colorSpace = KWColorSpaceCache::linearGray();
    struct Case {
        const char* what;
        std::function<void(TXGlyphRequest&)> change;
        bool sameKey;
    };
    const Case cases[] = {
        {"nothing", [](TXGlyphRequest&) {}, true},
        {"four channels", [](TXGlyphRequest& r) { r.rgba = true; }, false},
        {"another colour space", [](TXGlyphRequest& r) { r.colorSpace = KWColorSpaceCache::sRGB(); }, false},
        {"no colour space", [](TXGlyphRequest& r) { r.colorSpace = KWColorSpaceHandle(); }, false},
        {"another size", [](TXGlyphRequest& r) { r.size = 41.0; }, false},
        {"stroked", [](TXGlyphRequest& r) { r.outline = true; }, false},
    };
    const KWHash128 key = font->getCacheHashKey(base);
    for (const Case& c : cases) {
        TXGlyphRequest changed = base;
        c.change(changed);
        EXPECT_EQ(font->getCacheHashKey(changed) == key, c.sameKey) << c.what;
    }
}

// --- Cameras --------------------------------------------------------------------------------------

TEST_F(TXTextObjectGlyphTest, RaysPointsAndNearPlaneCuts)
{
    auto layer = makeLayer(u"a");
    TXTextObject& g = glyph(*layer);
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    camera->setCameraModel(kCameraModelFrame);
    camera->setAngleOfView(0.0); // orthographic: rays along -z
    const QVRenderState state(kCMTimeZero);

    // Seen face on, a point lands on the glyph's plane.
    double x = 5, y = 6, z = 100;
    KWMatrix44Tmpl<double> flat;
    EXPECT_TRUE(g.projectPointToObject(camera.get(), &x, &y, &z, state, &flat));
    EXPECT_NEAR(z, 0.0, 1e-9);

    // Turned edge on (90 degrees about y, exactly), the ray runs along the
    // plane: no point, and the point is kept.
    KWMatrix44Tmpl<double> edgeOn;
    edgeOn(0, 0) = 0.0, edgeOn(0, 2) = 1.0, edgeOn(2, 0) = -1.0, edgeOn(2, 2) = 0.0;
    x = 5, y = 6, z = 100;
    EXPECT_FALSE(g.projectPointToObject(camera.get(), &x, &y, &z, state, &edgeOn));
    EXPECT_EQ(x, 5.0);
    EXPECT_EQ(y, 6.0);
    EXPECT_EQ(z, 100.0);

    // Without a near plane every edge of an outline is kept whole.
    const KWVector2<double> square[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    KWVector2<double> segments[8];
    std::vector<bool> keep;
    g.clipOutline(nullptr, state, square, 4, segments, keep);
    ASSERT_EQ(keep.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(keep[static_cast<std::size_t>(i)]);
        EXPECT_EQ(segments[2 * i].x, square[i].x);
        EXPECT_EQ(segments[2 * i + 1].y, square[(i + 1) % 4].y);
    }
    std::vector<bool> pointsKept;
    g.clipPoints(nullptr, state, {{0, 0, 0}, {1, 2, 3}}, pointsKept);
    EXPECT_EQ(pointsKept, std::vector<bool>({true, true}));
}

// The camera's near plane carried into glyph space cuts exactly where the
// plane itself cuts on the layer: a camera turned a quarter about y beside
// the glyph has its near plane across the glyph's plane, so a square
// outline round the glyph is cut at it, and points are kept on its side.
TEST_F(TXTextObjectGlyphTest, TheNearPlaneCutsInGlyphSpaceWhereItCutsOnTheLayer)
{
    auto layer = makeLayer(u"a");
    TXTextObject& g = glyph(*layer);
    const QVRenderState state(kCMTimeZero);
    KWMatrix44Tmpl<double> G;
    g.getTransformMatrix(G, QVRenderParams(state), false, true, 0.0, 0.0, nullptr);
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    KWMatrix44Tmpl<double> parent;
    parent.rightTranslate(G(0, 3) + 30.0, G(1, 3), 0.0);
    parent.rightRotate(std::numbers::pi / 2, KWMatrix44Tmpl<double>::kYAxis);
    camera->setParentTransform(parent);
    KWPlane<double> near;
    ASSERT_TRUE(camera->getNearClip(&near)) << "a perspective camera has a near plane";
    const auto world = [&](double x, double y, double z) { return G.transform(KWVector3<double>(x, y, z)); };

    const std::vector<KWVector3<double>> points = {{-500, 0, 0}, {500, 0, 0}, {0, 40, 0}, {0, 0, 900}};
    std::vector<bool> kept;
    g.clipPoints(camera.get(), state, points, kept);
    ASSERT_EQ(kept.size(), points.size());
    bool some = false, none = false;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const bool want = KWClipPointToPlane(near, world(points[i].x, points[i].y, points[i].z));
        EXPECT_EQ(kept[i], want) << i;
        (want ? some : none) = true;
    }
    EXPECT_TRUE(some && none) << "the plane runs between the points";

    const KWVector2<double> square[4] = {{-500, -500}, {500, -500}, {500, 500}, {-500, 500}};
    KWVector2<double> segments[8];
    std::vector<bool> visible;
    g.clipOutline(camera.get(), state, square, 4, segments, visible);
    ASSERT_EQ(visible.size(), 4u);
    int cut = 0;
    for (int i = 0; i < 4; ++i) {
        const KWVector2<double>& a = square[i];
        const KWVector2<double>& b = square[(i + 1) % 4];
        const bool inA = KWClipPointToPlane(near, world(a.x, a.y, 0)), inB = KWClipPointToPlane(near, world(b.x, b.y, 0));
        EXPECT_EQ(visible[static_cast<std::size_t>(i)], inA || inB) << i;
        if (!visible[static_cast<std::size_t>(i)])
            continue;
        for (int k = 0; k < 2; ++k) {
            const KWVector2<double>& e = segments[2 * i + k];
            const KWVector3<double> w = world(e.x, e.y, 0);
            EXPECT_GE(near.evaluate(w) / near.normal.length(), -1e-6) << i << k << " on the kept side";
        }
        if (inA != inB) {
            ++cut;
            const KWVector2<double>& e = inA ? segments[2 * i + 1] : segments[2 * i];
            EXPECT_NEAR(near.evaluate(world(e.x, e.y, 0)) / near.normal.length(), 0.0, 1e-6) << i << " ends on the plane";
        }
    }
    EXPECT_EQ(cut, 2) << "two edges cross the plane";
}

// The texture box's scale: the glyph's local scale under the matrix,
// raised to whole numbers at best quality on a path, made uniform when
// asked; the matrix's diagonal carries the scale back. Without a font the
// box is empty.
TEST_F(TXTextObjectGlyphTest, TheTextureBoxTakesTheScaleOfTheMatrix)
{
    auto layer = makeLayer(u"a");
    struct Case {
        int method, quality;
        bool uniform;
        double sx, sy;
    };
    const Case cases[] = {
        {TXTextLayout::kLayoutType, 0, false, 1.5, 2.25}, {TXTextLayout::kLayoutType, 6, false, 1.5, 2.25},
        {TXTextLayout::kLayoutPath, 0, false, 1.5, 2.25}, {TXTextLayout::kLayoutPath, 6, false, 2.0, 3.0},
        {TXTextLayout::kLayoutPath, 6, true, 3.0, 3.0},   {TXTextLayout::kLayoutType, 0, true, 2.25, 2.25},
    };
    double previousWidth = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE("method " + std::to_string(c.method) + " quality " + std::to_string(c.quality) +
                     (c.uniform ? " uniform" : ""));
        layer->setLayoutMethod(c.method);
        // A new layout makes the glyph objects again.
        TXTextObject& g = glyph(*layer);
        QVRenderParams params;
        params.setTextRenderQuality(c.quality);
        // Not sharp text: that makes both factors the larger on its own.
        VxRenderingTechnology technology = params.getRenderingTechnology();
        technology.setSharpText(false);
        params.setRenderingTechnology(technology);
        KWMatrix44Tmpl<double> m;
        m(0, 0) = 1.5;
        m(1, 1) = 2.25;
        const KWRect<double> box = g.getTextureBounds(params, false, 0.0, m, c.uniform, false);
        EXPECT_DOUBLE_EQ(m(0, 0), c.sx);
        EXPECT_DOUBLE_EQ(m(1, 1), c.sy);
        // The glyph drawn at that scale.
        TXGlyphRequest request;
        TXTextureGlyph* font = g.syncGlyph(kCMTimeZero, &request);
        ASSERT_NE(font, nullptr);
        KWMatrix33Tmpl<double> scale(c.sx, 0.0, 0.0, 0.0, c.sy, 0.0, 0.0, 0.0, 1.0);
        request.setBorrowedTransform(&scale);
        KWRect<double> drawn;
        font->getBounds(&drawn, request);
        request.setBorrowedTransform(nullptr);
        EXPECT_EQ(box, drawn);
        if (c.sx > 1.5 && !c.uniform) {
            EXPECT_GT(box.width, previousWidth);
        }
        previousWidth = box.width;
    }
    layer->setLayoutMethod(TXTextLayout::kLayoutType);
    TXTextObject& g = glyph(*layer);
    g.substituteFontID = 0x7fffffff;
    g.substituteFace.reset();
    g.dirty();
    KWMatrix44Tmpl<double> m;
    EXPECT_EQ(g.getTextureBounds(QVRenderParams(), false, 0.0, m, false, false), KWRect<double>(0, 0, -1, -1));
}

// A ray seen from a reference node whose pixel aspect differs from the
// state's is stretched in x by their ratio before it enters the glyph.
TEST_F(TXTextObjectGlyphTest, ARayIsStretchedByThePixelAspectAgainstTheReferenceNode)
{
    auto layer = makeLayer(u"a");
    TXTextObject& g = glyph(*layer);
    const double own = layer->getPixelAspectRatio();
    struct Case {
        double statePixelAspect, referencePixelAspect, x;
    };
    for (const Case& c : {Case{1.0, 1.0, 10.0}, Case{2.0, 1.0, 20.0}, Case{1.0, 2.0, 5.0}}) {
        SCOPED_TRACE(c.statePixelAspect / c.referencePixelAspect);
        layer->setPixelAspectRatio(c.referencePixelAspect);
        QVRenderState state(kCMTimeZero);
        state.setLocalOriginNode(layer.get());
        state.setPixelAspectRatio(c.statePixelAspect);
        double x = 10, y = 5, z = 100;
        KWMatrix44Tmpl<double> identity;
        ASSERT_TRUE(g.projectPointToObject(nullptr, &x, &y, &z, state, &identity));
        EXPECT_NEAR(x, c.x, 1e-9);
        EXPECT_NEAR(y, 5.0, 1e-9);
        EXPECT_NEAR(z, 0.0, 1e-9);
    }
    layer->setPixelAspectRatio(own);
}

// A drag across a glyph scaled (2, 4) by its style: in the glyph's plane the
// movement is taken into glyph space and back by the format scale once
// more; at constant camera depth it is the movement through the glyph's
// transform, here the pointer's own.
TEST_F(TXTextObjectGlyphTest, DragsInTheGlyphsPlaneAndAtConstantDepth)
{
    auto layer = makeLayer(u"a");
    TXTextObject& g = glyph(*layer);
    auto* format = dynamic_cast<QVChannelFolder*>(&style(*layer).getScaleChannel());
    ASSERT_NE(format, nullptr);
    dynamic_cast<QVChannel*>(format->getChild(0))->setValue(kCMTimeZero, 2.0);
    dynamic_cast<QVChannel*>(format->getChild(1))->setValue(kCMTimeZero, 4.0);
    const QVRenderState state(kCMTimeZero);
    KWVector3<double> d(-1, -1, -1);
    g.calcTranslationRelativeToObject({10, 10, 0}, {30, 18, 0}, nullptr, state, &d);
    // (20, 8) on the layer is (10, 2) in glyph space, then (5, 0.5).
    EXPECT_NEAR(d.x, 5.0, 1e-9);
    EXPECT_NEAR(d.y, 0.5, 1e-9);
    EXPECT_NEAR(d.z, 0.0, 1e-9);
    g.calcTranslationRelativeToCamera({10, 10, 0}, {30, 18, 0}, nullptr, state, &d);
    EXPECT_NEAR(d.x, 20.0, 1e-9);
    EXPECT_NEAR(d.y, 8.0, 1e-9);
    EXPECT_NEAR(d.z, 0.0, 1e-9);
}

} // namespace txtextobjectglyph_test

// --- Layer bounds ---------------------------------------------------------------------------------

namespace txtextobjectglyph_test {

class TXTextLayerBoundsTest : public TXTextObjectGlyphTest {
protected:
    std::unique_ptr<TXTextLayout> makeReadyLayer(const std::u16string& text, int method = TXTextLayout::kLayoutType)
    {
        auto layer = makeLayer(text);
        layer->setLayoutMethod(method);
        layer->didFinishInitializing(false);
        layer->doLayout(QVRenderState(kCMTimeZero));
        return layer;
    }
    static QVRenderState stateAt(double seconds, std::uint32_t mode = 3)
    {
        QVRenderState state(CMTimeMake(static_cast<CMTimeValue>(seconds * 600), 600));
        state.setBoundsMode(mode);
        return state;
    }
};

TEST_F(TXTextLayerBoundsTest, NothingBeforeTheLayerFinishedInitialising)
{
    auto layer = makeLayer(u"Hello");
    const QVRenderState state(kCMTimeZero);
    KWRect<double> r(3, 4, 10, 10);
    layer->getOriginalBounds(r, state);
    EXPECT_TRUE(r.isEmpty());
    KWMatrix44Tmpl<double> identity;
    EXPECT_FALSE(layer->getProjectedBounds(&r, identity, state));
    EXPECT_EQ(layer->getBoundsIgnoringParagraphMargins(state), KWRect<double>(0, 0, -1, -1));

    layer->didFinishInitializing(false);
    layer->getOriginalBounds(r, state);
    EXPECT_FALSE(r.isEmpty());
    KWRect<double> projected;
    EXPECT_TRUE(layer->getProjectedBounds(&projected, identity, state));
    EXPECT_FALSE(projected.isEmpty());
}

TEST_F(TXTextLayerBoundsTest, LineFeedsAndTrailingSpaces)
{
    const QVRenderState state(kCMTimeZero);
    KWRect<double> plain, spaced, fed;
    makeReadyLayer(u"ab\ncd")->getOriginalBounds(plain, state);
    makeReadyLayer(u"ab \ncd")->getOriginalBounds(spaced, state);
    makeReadyLayer(u"ab\ncd\n")->getOriginalBounds(fed, state);
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_DOUBLE_EQ(spaced.width, plain.width) << "a trailing space before a break does not widen";
    EXPECT_DOUBLE_EQ(spaced.x, plain.x);
    EXPECT_LT(fed.y, plain.y) << "the empty last line's cursor joins the bounds";
    KWRect<double> single;
    makeReadyLayer(u" ")->getOriginalBounds(single, state);
    EXPECT_FALSE(single.isEmpty()) << "a layer of one space keeps it";
}

class CapHeightSpaceHost : public QVHostApplicationDelegate {
public:
    std::optional<bool> wantsToAdjustTextBoundsHeightUsingCapHeight() const override { return true; }
};

TEST_F(TXTextLayerBoundsTest, AHostMayMeasureASpaceAsTallAsACapital)
{
    // A layer of one space, its image bounds: as wide as its typographic
    // box; as tall as a capital at its size when the host asks.
    CapHeightSpaceHost host;
    QVHostApplicationDelegateHandler handler(&host);
    for (bool asks : {false, true}) {
        TXTextLayout::setHostApplicationDelegateHandler(asks ? &handler : nullptr);
        auto layer = makeReadyLayer(u" ");
        KWRect<double> r;
        layer->getOriginalBounds(r, stateAt(0));
        const TXTextObject& space = glyph(*layer);
        EXPECT_NEAR(r.width, space.typographicBounds.width, 1e-9) << asks;
        if (asks)
            EXPECT_NEAR(r.height, space.getCapHeight(40.0), 1e-9);
        else
            EXPECT_LT(r.height, space.getCapHeight(40.0) / 2);
    }
    TXTextLayout::setHostApplicationDelegateHandler(nullptr);
}

TEST_F(TXTextLayerBoundsTest, AParagraphLayerReportsItsBox)
{
    auto layer = makeReadyLayer(u"Some words", TXTextLayout::kLayoutParagraph);
    KWRect<double> box, bounds;
    layer->getParagraphBounds(box);
    QVRenderState state(kCMTimeZero);
    layer->getOriginalBounds(bounds, state);
    EXPECT_EQ(bounds, box);
    state.setUseParagraphBox(false);
    layer->getOriginalBounds(bounds, state);
    EXPECT_NE(bounds, box) << "the glyphs, when asked";
    // The first glyph's image starts at its margin left of its origin; the
    // last one's ends inside the box.
    EXPECT_EQ(bounds.x, box.x - 2.0);
    EXPECT_LT(bounds.x + bounds.width, box.x + box.width);
}

TEST_F(TXTextLayerBoundsTest, LayerCachesAnswerUntilTheLayoutChangesExceptOnAPath)
{
    auto layer = makeReadyLayer(u"ab");
    QVRenderState state(kCMTimeZero);
    state.setBoundsMode(0);
    KWRect<double> first, again;
    layer->getOriginalBounds(first, state);
    // A glyph box changed behind the layout's back is not seen while the
    // cached answer's key holds...
    layer->getTextObjects().front()->typographicBounds.x -= 50.0;
    layer->getOriginalBounds(again, state);
    EXPECT_EQ(again, first);
    // ...unless the state asks for fresh bounds.
    state.setIgnoreCachedBounds(true);
    layer->getOriginalBounds(again, state);
    EXPECT_LT(again.x, first.x);

    auto path = makeReadyLayer(u"ab", TXTextLayout::kLayoutPath);
    state.setIgnoreCachedBounds(false);
    path->getOriginalBounds(first, state);
    path->getTextObjects().front()->typographicBounds.width += 500.0;
    path->getOriginalBounds(again, state);
    EXPECT_NE(again, first) << "a path layer never answers from the cache";
}

// A collision among the glyphs of the layer it is on, or of the layer as
// one body.
class GlyphCollision : public QVCollisionBehavior {
public:
    explicit GlyphCollision(bool self) : QVCollisionBehavior(nullptr, KWString("Collide"), 0), _self(self) {}
    bool affectsSelf() const override { return _self; }

private:
    bool _self;
};

// A pass with colliding glyphs skips the change test and measures no style
// run: the paragraphs keep the hashes of their last layout, so that no
// paragraph is laid out again when the collision goes.
TEST_F(TXTextLayerBoundsTest, APassWithCollisionsKeepsTheParagraphHashes)
{
    auto layer = makeReadyLayer(u"ab\ncd");
    const QVRenderState state(kCMTimeZero);
    layer->doLayout(state);
    std::vector<KWHash128> hashes;
    for (const auto& p : layer->getParagraphStyles())
        hashes.push_back(p->getLayoutHash());
    auto collision = std::make_unique<GlyphCollision>(false);
    layer->addBehavior(collision.get(), nullptr);
    layer->doLayout(state);
    for (std::size_t i = 0; i < hashes.size(); ++i) {
        EXPECT_EQ(layer->getParagraphStyles()[i]->getLayoutHash(), hashes[i]) << i;
    }
    layer->removeBehavior(collision.get());
    const std::uint64_t before = layer->getParagraphLayoutCount();
    layer->doLayout(state);
    EXPECT_EQ(layer->getParagraphLayoutCount(), before) << "no paragraph changed";
}

TEST_F(TXTextLayerBoundsTest, CollidingGlyphsAreMeasuredAgainAtEveryAsk)
{
    // Colliding glyphs move at every time: a box changed behind the
    // layout's back is seen at the next ask. A collision that is off, or
    // that moves the layer as one body, leaves the caches answering.
    struct Case {
        const char* what;
        bool collision, self, enabled;
        bool fresh; // the second answer sees the moved glyph box
    };
    const Case cases[] = {
        {"no collision", false, false, true, false},
        {"glyphs colliding", true, false, true, true},
        {"the collision switched off", true, false, false, false},
        {"the layer colliding as one body", true, true, true, false},
    };
    for (const Case& c : cases) {
        auto layer = makeReadyLayer(u"ab");
        std::unique_ptr<GlyphCollision> collision;
        if (c.collision) {
            collision = std::make_unique<GlyphCollision>(c.self);
            layer->addBehavior(collision.get(), nullptr);
            if (!c.enabled)
                collision->getRootChannel()->disable(false);
        }
        const QVRenderState state = stateAt(0, 0);
        KWRect<double> first, again;
        KWBox<double> firstVolume, againVolume;
        layer->getOriginalBounds(first, state);
        layer->getLocalVolume(firstVolume, state);
        ASSERT_FALSE(first.isEmpty()) << c.what;
        ASSERT_FALSE(firstVolume.isEmpty()) << c.what;
        layer->getTextObjects().front()->typographicBounds.x -= 50.0;
        layer->getOriginalBounds(again, state);
        layer->getLocalVolume(againVolume, state);
        if (c.fresh) {
            EXPECT_NEAR(again.x, first.x - 50.0, 1e-9) << c.what;
            EXPECT_NEAR(againVolume.minX, firstVolume.minX - 50.0, 1e-9) << c.what;
        } else {
            EXPECT_EQ(again, first) << c.what;
            EXPECT_EQ(againVolume.minX, firstVolume.minX) << c.what;
        }
        if (collision)
            layer->removeBehavior(collision.get());
    }
}

TEST_F(TXTextLayerBoundsTest, TheTimeCacheHoldsFiveTimesAndOneMode)
{
    auto layer = makeReadyLayer(u"ab");
    TXTextObject& g = *layer->getTextObjects().front();
    const KWRect<double> original = g.glyphBounds;
    const KWRect<double> at0 = layer->getBoundsIgnoringParagraphMargins(stateAt(0));
    g.glyphBounds.x -= 40.0;
    EXPECT_EQ(layer->getBoundsIgnoringParagraphMargins(stateAt(0)), at0) << "cached";
    for (double t : {1.0, 2.0, 3.0, 4.0, 5.0})
        layer->getBoundsIgnoringParagraphMargins(stateAt(t));
    EXPECT_LT(layer->getBoundsIgnoringParagraphMargins(stateAt(0)).x, at0.x) << "the sixth time evicted the first";
    g.glyphBounds = original;

    // Another mode for the same time computes, and replaces the mode.
    const KWRect<double> typographic = layer->getBoundsIgnoringParagraphMargins(stateAt(7, 0));
    const KWRect<double> image = layer->getBoundsIgnoringParagraphMargins(stateAt(7, 3));
    EXPECT_NE(typographic, image);
    EXPECT_EQ(layer->getBoundsIgnoringParagraphMargins(stateAt(7, 3)), image);
    const KWRect<double> capHeight = layer->getBoundsIgnoringParagraphMargins(stateAt(8, 1));
    EXPECT_NEAR(capHeight.y, 0.0, 1e-9) << "cap-height bounds start on the baseline";
    EXPECT_GT(capHeight.height, 0.0);
}

// The time cache is the core's value cache of five items keyed by the time
// in seconds: the answer at a time is the one computed there, the oldest
// goes for a sixth time, and dirtying the layer empties it.
TEST_F(TXTextLayerBoundsTest, TheTimeCacheIsTheCoresValueCacheOfFive)
{
    auto layer = makeReadyLayer(u"ab");
    const QVValueCache<TXTextLayout::QVBoundsCacheItem>& cache = layer->getBoundsCache();
    EXPECT_EQ(cache.getCapacity(), 5);
    EXPECT_EQ(cache.size(), 0);
    std::vector<KWRect<double>> computed;
    for (int t = 0; t < 6; ++t)
        computed.push_back(layer->getBoundsIgnoringParagraphMargins(stateAt(t)));
    EXPECT_EQ(cache.size(), 5);
    TXTextLayout::QVBoundsCacheItem item;
    EXPECT_FALSE(cache.find(0.0, item)) << "the oldest went";
    for (int t = 1; t < 6; ++t) {
        SCOPED_TRACE(t);
        ASSERT_TRUE(cache.find(double(t), item));
        EXPECT_EQ(item.key, double(t));
        EXPECT_EQ(item.bounds, computed[t]);
    }
    EXPECT_GT(computed[1].width, 0.0);
    layer->dirty();
    EXPECT_EQ(cache.size(), 0);
}

TEST_F(TXTextLayerBoundsTest, LocalVolumeAndSmallQueries)
{
    auto layer = makeReadyLayer(u"Hi");
    const QVRenderState state(kCMTimeZero);
    KWBox<double> box;
    layer->getLocalVolume(box, state);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_EQ(box.minZ, 0.0);
    EXPECT_EQ(box.maxZ, 0.0);
    KWRect<double> bounds;
    layer->getOriginalBounds(bounds, state);
    EXPECT_NEAR(box.minX, bounds.x, 1e-9);
    EXPECT_NEAR(box.maxX, bounds.x + bounds.width, 1e-9);

    EXPECT_DOUBLE_EQ(layer->getSeqPosScaleForChar(0, kCMTimeZero), 0.4);
    EXPECT_DOUBLE_EQ(layer->getSeqPosScaleForChar(99, kCMTimeZero), 0.4) << "the last run past the end";
    EXPECT_FALSE(layer->isLinkBehaviorTextSource());
    double x = 0, y = 0;
    layer->getResolution(x, y, state);
    EXPECT_DOUBLE_EQ(x, 1.0);
    EXPECT_DOUBLE_EQ(y, 1.0);
}

// Raising the top-right corner of every glyph's face widens the projected
// bounds and the flat local volume of a type or paragraph layer by the
// offset; scrolling and crawling layers keep their glyphs unpinned.
TEST_F(TXTextLayerBoundsTest, PinnedCornersWidenTheProjectedBoundsAndTheLocalVolume)
{
    struct Case {
        int method;
        double grows;
    };
    const Case cases[] = {{TXTextLayout::kLayoutType, 1.0},
                          {TXTextLayout::kLayoutParagraph, 1.0},
                          {TXTextLayout::kLayoutScroll, 0.0},
                          {TXTextLayout::kLayoutCrawl, 0.0}};
    const QVRenderState state = stateAt(0.0, 3);
    const KWMatrix44Tmpl<double> identity;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        auto plain = makeReadyLayer(u"Hi", c.method);
        auto pinned = makeReadyLayer(u"Hi", c.method);
        pinned->getStyleList().front()->getFourCornerChannel(TXTextStyle::kFace).setCorner(2, kCMTimeZero, 20.0, 30.0);

        KWRect<double> before, after;
        ASSERT_TRUE(plain->getProjectedBounds(&before, identity, state));
        ASSERT_TRUE(pinned->getProjectedBounds(&after, identity, state));
        ASSERT_FALSE(before.isEmpty());
        EXPECT_NEAR(after.x, before.x, 1e-6);
        EXPECT_NEAR(after.y, before.y, 1e-6);
        EXPECT_NEAR(after.width - before.width, 20.0 * c.grows, 1e-6);
        EXPECT_NEAR(after.height - before.height, 30.0 * c.grows, 1e-6);

        KWBox<double> flat, widened;
        plain->getLocalVolume(flat, state);
        pinned->getLocalVolume(widened, state);
        ASSERT_FALSE(flat.isEmpty());
        if (c.method == TXTextLayout::kLayoutParagraph)
            continue; // a flat paragraph layer answers its box
        EXPECT_NEAR(widened.maxX - flat.maxX, 20.0 * c.grows, 1e-6);
        EXPECT_NEAR(widened.maxY - flat.maxY, 30.0 * c.grows, 1e-6);
        EXPECT_NEAR(widened.minX, flat.minX, 1e-6);
    }
}

} // namespace txtextobjectglyph_test

namespace txtextobjectglyph_test {

TEST_F(TXTextObjectGlyphTest, AWorkingColourIsConvertedOnceThroughTheLayersCache)
{
    auto layer = makeLayer(u"A");
    TXTextObject& g = glyph(*layer);
    const KWColorSpaceHandle working = KWColorSpaceCache::linearRec709();
    const KWColorSpaceHandle srgb = KWColorSpaceCache::sRGB();
    const KWColorSpaceCache::ID workingID = KWColorSpaceCache::identifyColorSpace(working);
    const KWColorSpaceCache::ID srgbID = KWColorSpaceCache::identifyColorSpace(srgb);
    TXColorConversionCache& cache = layer->getColorConversionCache();
    const std::size_t before = cache.size();
    struct Case {
        float r, g, b, a;
        std::size_t entries; // cached conversions after the call
    } cases[] = {
        {1.0f, 0.5f, 0.0f, 1.0f, before + 1},
        {1.0f, 0.5f, 0.0f, 0.25f, before + 1}, // alpha is not converted: the entry is shared
        {0.2f, 0.4f, 0.6f, 0.5f, before + 2},
    };
    for (const Case& c : cases) {
        const KWColor colour(c.r, c.g, c.b, c.a, srgb);
        KWWorkingColor out(0, 0, 0, 0, working);
        g.setWorkingColor(out, colour, workingID, srgbID);
        const KWWorkingColor expected(colour, working);
        float r, gr, b, a, er, eg, eb, ea;
        out.getRGBA(r, gr, b, a);
        expected.getRGBA(er, eg, eb, ea);
        EXPECT_FLOAT_EQ(r, er);
        EXPECT_FLOAT_EQ(gr, eg);
        EXPECT_FLOAT_EQ(b, eb);
        EXPECT_FLOAT_EQ(a, c.a);
        EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(out.getColorSpace(), working));
        EXPECT_EQ(cache.size(), c.entries);
    }
    // A stored conversion is taken as it is, with the colour's alpha.
    const KWColor stored(0.9f, 0.8f, 0.7f, 0.6f, srgb);
    cache.cacheColorConversion(stored, KWWorkingColorVector(0.1f, 0.2f, 0.3f, 1.0f), workingID, srgbID);
    KWWorkingColor out(0, 0, 0, 0, working);
    g.setWorkingColor(out, stored, workingID, srgbID);
    float r, gr, b, a;
    out.getRGBA(r, gr, b, a);
    EXPECT_FLOAT_EQ(r, 0.1f);
    EXPECT_FLOAT_EQ(gr, 0.2f);
    EXPECT_FLOAT_EQ(b, 0.3f);
    EXPECT_FLOAT_EQ(a, 0.6f);
}

// The attribute colours in a render's working space: each attribute's colour
// and alpha converted into it (a wide-gamut space moves the components), the
// face of a scrolling or crawling layer through the layer's conversion cache.
TEST_F(TXTextObjectGlyphTest, AttributeColoursComeInTheWorkingSpaceAskedFor)
{
    auto layer = makeLayer(u"A");
    TXTextObject& g = glyph(*layer);
    TXTextStyle& s = style(*layer);
    const KWColorSpaceHandle working = KWColorSpaceCache::linearRec2020();
    const KWColorSpaceHandle srgb = KWColorSpaceCache::sRGB();
    for (int attribute = 0; attribute < 4; ++attribute)
        s.getColorChannel(attribute)->setColor(kCMTimeZero, KWColor(0.9f, 0.2f, 0.1f, srgb));
    set(layer->getObjectFolder().getChildWithID(TXTextLayout::kFaceOpacityID), 0.5);
    struct Case {
        const char* what;
        std::function<void(KWWorkingColor&)> working;
        std::function<void(KWColor&)> plain;
    } cases[] = {
        {"face", [&](KWWorkingColor& c) { g.getFaceColor(kCMTimeZero, 0.0, c); },
         [&](KWColor& c) { g.getFaceColor(kCMTimeZero, 0.0, c); }},
        {"outline", [&](KWWorkingColor& c) { g.getOutlineColor(kCMTimeZero, 0.0, c); },
         [&](KWColor& c) { g.getOutlineColor(kCMTimeZero, 0.0, c); }},
        {"glow", [&](KWWorkingColor& c) { g.getGlowColor(kCMTimeZero, 0.0, c); },
         [&](KWColor& c) { g.getGlowColor(kCMTimeZero, 0.0, c); }},
        {"drop shadow", [&](KWWorkingColor& c) { g.getDropShadowColor(kCMTimeZero, 0.0, c); },
         [&](KWColor& c) { g.getDropShadowColor(kCMTimeZero, 0.0, c); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KWColor plain;
        c.plain(plain);
        KWWorkingColor out = KWWorkingColor::WHITE(working);
        c.working(out);
        EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(out.getColorSpace(), working));
        float r, gr, b, a;
        out.getRGBA(r, gr, b, a);
        float er, eg, eb, ea;
        plain.getRGBA(working, er, eg, eb, ea);
        EXPECT_NEAR(r, er, 1e-6f);
        EXPECT_NEAR(gr, eg, 1e-6f);
        EXPECT_NEAR(b, eb, 1e-6f);
        EXPECT_FLOAT_EQ(a, plain.getAlpha()) << "alpha is not converted";
        if (std::string(c.what) == "face") {
            EXPECT_FLOAT_EQ(a, 0.5f) << "the layer's text opacity";
        }
        float lr, lg, lb;
        plain.getRGB(KWColorSpaceCache::linearRec709(), lr, lg, lb);
        EXPECT_GT(std::abs(r - lr), 0.05f) << "the wide-gamut space moves the red";
    }

    // Scrolling text converts its face through the layer's cache.
    TXColorConversionCache& cache = layer->getColorConversionCache();
    const std::size_t before = cache.size();
    KWWorkingColor out = KWWorkingColor::WHITE(working);
    g.getFaceColor(kCMTimeZero, 0.0, out);
    EXPECT_EQ(cache.size(), before) << "a still layer converts directly";
    layer->getLayoutMethodChannel().setValue(kCMTimeZero, 3.0);
    KWWorkingColor scrolled = KWWorkingColor::WHITE(working);
    g.getFaceColor(kCMTimeZero, 0.0, scrolled);
    EXPECT_EQ(cache.size(), before + 1) << "a scrolling layer stores the conversion";
    EXPECT_EQ(scrolled, out);

    // The visibility test answers with the colour it wrote.
    KWWorkingColor visible = KWWorkingColor::WHITE(working);
    const KWColor face = s.getColorChannel(0)->getColor(kCMTimeZero);
    EXPECT_TRUE(g.isFaceVisible(kCMTimeZero, &visible, face, KWColorSpaceCache::identifyColorSpace(working),
                                KWColorSpaceCache::identifyColorSpace(face.getColorSpace())));
    EXPECT_EQ(visible, out);
    set(layer->getObjectFolder().getChildWithID(TXTextLayout::kFaceOpacityID), 0.0);
    EXPECT_FALSE(g.isFaceVisible(kCMTimeZero, &visible, face, KWColorSpaceCache::identifyColorSpace(working),
                                 KWColorSpaceCache::identifyColorSpace(face.getColorSpace())))
        << "a face of alpha 0 is not visible";
}

// A scrolling face's conversion is stored under the space of the colour it
// converts (the attribute's, in linear Rec. 709), not under the style
// colour's: an sRGB colour of the same components asked of the cache later
// is converted as sRGB.
TEST_F(TXTextObjectGlyphTest, AScrollingFacesConversionIsKeptUnderTheSpaceOfTheColourItConverts)
{
    auto layer = makeLayer(u"A");
    TXTextObject& g = glyph(*layer);
    TXTextStyle& s = style(*layer);
    const KWColorSpaceHandle working = KWColorSpaceCache::linearRec2020();
    const KWColorSpaceHandle srgb = KWColorSpaceCache::sRGB();
    const KWColorSpaceCache::ID workingID = KWColorSpaceCache::identifyColorSpace(working);
    const KWColorSpaceCache::ID srgbID = KWColorSpaceCache::identifyColorSpace(srgb);
    s.getColorChannel(0)->setColor(kCMTimeZero, KWColor(0.9f, 0.5f, 0.2f, srgb));
    layer->getLayoutMethodChannel().setValue(kCMTimeZero, 3.0);
    KWColor plain;
    g.getFaceColor(kCMTimeZero, 0.0, plain);
    float lr, lg, lb;
    plain.getRGB(KWColorSpaceCache::linearRec709(), lr, lg, lb);
    KWWorkingColor face = KWWorkingColor::WHITE(working);
    const KWColor styleColour = s.getColorChannel(0)->getColor(kCMTimeZero);
    g.getFaceColor(kCMTimeZero, 0.0, face, styleColour, workingID,
                   KWColorSpaceCache::identifyColorSpace(styleColour.getColorSpace()));
    // The same components, read as sRGB.
    const KWColor other(lr, lg, lb, 1.0f, srgb);
    KWWorkingColor out = KWWorkingColor::WHITE(working);
    g.setWorkingColor(out, other, workingID, srgbID);
    const KWWorkingColor expected(other, working);
    float r, gr, b, a, er, eg, eb, ea;
    out.getRGBA(r, gr, b, a);
    expected.getRGBA(er, eg, eb, ea);
    EXPECT_NEAR(r, er, 1e-6f);
    EXPECT_NEAR(gr, eg, 1e-6f);
    EXPECT_NEAR(b, eb, 1e-6f);
    float fr, fg, fb, fa;
    face.getRGBA(fr, fg, fb, fa);
    EXPECT_GT(std::abs(fr - er) + std::abs(fg - eg) + std::abs(fb - eb), 0.05f)
        << "the two colours differ in the working space";
}

TEST_F(TXTextObjectGlyphTest, AttributeColoursAndSwitches)
{
    auto layer = makeLayer(u"A");
    TXTextObject& g = glyph(*layer);
    TXTextStyle& s = style(*layer);
    using S = TXTextStyle;

    // Layer text opacity 0.5 and glyph opacity 0.5 over a style opacity of
    // 1: a face alpha of 0.25.
    set(layer->getObjectFolder().getChildWithID(TXTextLayout::kFaceOpacityID), 0.5);
    set(styleChannel(*layer, S::kFaceFolderID, S::kFaceOpacityID), 1.0);
    g.opacity = 0.5;
    EXPECT_DOUBLE_EQ(g.getFaceOpacity(kCMTimeZero), 0.25);
    KWColor face;
    EXPECT_TRUE(g.isFaceVisible(kCMTimeZero, &face));
    EXPECT_FLOAT_EQ(face.getAlpha(), 0.25f);

    // A gradient fill: white coverage carrying the face opacity.
    s.getColorSourceChannel(0).setValue(kCMTimeZero, 1.0);
    g.getFaceColor(kCMTimeZero, 0.0, face);
    EXPECT_FLOAT_EQ(face.getRed(), 1.0f);
    EXPECT_FLOAT_EQ(face.getGreen(), 1.0f);
    EXPECT_FLOAT_EQ(face.getAlpha(), 0.25f);
    EXPECT_FALSE(g.getSolidFilled());
    // ...and never animated by its colour, keys or not.
    QVChannelColorNoAlpha* color = s.getColorChannel(0);
    dynamic_cast<QVChannel*>(color->getChild(0))->addKeypointAt(kCMTimeZero);
    EXPECT_FALSE(g.isColorAnimated(0));
    s.getColorSourceChannel(0).setValue(kCMTimeZero, 0.0);
    EXPECT_TRUE(g.isColorAnimated(0)) << "a keyed colour fill is animated";
    EXPECT_FALSE(g.isColorAnimated(1));

    // The glow radius takes its sequence part only while that is enabled.
    s.getGlowRadiusChannel().setValue(kCMTimeZero, 4.0);
    set(sequence(*layer, TXSequenceChannels::kGlowRadiusID), 3.0);
    double radius = 0.0;
    enable(sequence(*layer, TXSequenceChannels::kGlowRadiusID), false);
    g.getGlowRadius(kCMTimeZero, radius);
    EXPECT_DOUBLE_EQ(radius, 4.0);
    enable(sequence(*layer, TXSequenceChannels::kGlowRadiusID), true);
    g.getGlowRadius(kCMTimeZero, radius);
    EXPECT_DOUBLE_EQ(radius, 7.0);

    // The drop shadow: the style folder switches it; its fixed source.
    enable(styleChannel(*layer, S::kDropShadowFolderID, S::kDropShadowFolderID), false);
    EXPECT_FALSE(g.isDropShadowEnabled(kCMTimeZero));
    enable(styleChannel(*layer, S::kDropShadowFolderID, S::kDropShadowFolderID), true);
    EXPECT_TRUE(g.isDropShadowEnabled(kCMTimeZero));
    set(styleChannel(*layer, S::kDropShadowFolderID, S::kDropShadowFixedSourceID), 1.0);
    EXPECT_TRUE(g.isDropShadowFixedSource(kCMTimeZero));

    g.glyphID = 0xffff;
    EXPECT_FALSE(g.isFaceVisible(kCMTimeZero, &face));
}

} // namespace txtextobjectglyph_test

namespace txtextobjectglyph_test {

TEST_F(TXTextLayerBoundsTest, ALayerKnowsWhenAnotherLinksToItsText)
{
    QVDocument& document = currentDocument();
    QVScene& scene = *document.getScene();
    TXTextLayout* source = makeReadyLayer(u"Source").release();
    TXTextLayout* follower = makeReadyLayer(u"Follower").release();
    scene.addRootNodeBefore(source, nullptr);
    scene.addRootNodeBefore(follower, nullptr);
    EXPECT_FALSE(source->isLinkBehaviorTextSource());

    auto* link = dynamic_cast<QVLinkBehavior*>(QVLinkBehavior_Factory::_instance->createBehavior(KWString("Link"), 0));
    ASSERT_NE(link, nullptr);
    link->addToChannel(&follower->getStringChannel());
    link->getSourceObjectChannel()->setObject(source);
    link->sourceObjectChanged();
    link->setSourceChannelRef(QVChannelRef(&source->getStringChannel(), source->getRootChannel()), false);
    ASSERT_EQ(link->getSourceChannel(), &source->getStringChannel());
    EXPECT_TRUE(source->isLinkBehaviorTextSource());
    EXPECT_FALSE(follower->isLinkBehaviorTextSource()) << "nothing reads the follower's text";
}

// The volume a hit test uses: a type layer of white space only has the box
// of its hit-check bounds, flat; other layers their local volume. A flat
// paragraph layer's local volume is its paragraph box (or its element
// bounds when the state does not want the box), flat.
TEST_F(TXTextLayerBoundsTest, HitCheckVolumesAndTheParagraphBoxVolume)
{
    const QVRenderState state(kCMTimeZero);
    auto blank = makeReadyLayer(u"  ");
    KWRect<double> r(0, 0, -1, -1);
    blank->getBoundsForHitCheck(&r, state);
    KWBox<double> box;
    blank->getLocalVolumeForHitCheck(&box, state);
    EXPECT_EQ(box, KWBox<double>(r.x, r.x + r.width, r.y, r.y + r.height, 0.0, 0.0));

    auto text = makeReadyLayer(u"Hi");
    KWBox<double> volume, hit;
    text->getLocalVolume(volume, state);
    text->getLocalVolumeForHitCheck(&hit, state);
    ASSERT_FALSE(volume.isEmpty());
    EXPECT_EQ(hit, volume);

    for (const char16_t* content : {u"Some words", u"   "}) {
        SCOPED_TRACE(KWString(content).toUTF8());
        auto paragraph = makeReadyLayer(content, TXTextLayout::kLayoutParagraph);
        KWRect<double> margins;
        paragraph->getParagraphBounds(margins);
        const KWBox<double> marginBox(margins.x, margins.x + margins.width, margins.y, margins.y + margins.height,
                                      0.0, 0.0);
        paragraph->getLocalVolume(box, state);
        EXPECT_EQ(box, marginBox);
        paragraph->getLocalVolumeForHitCheck(&hit, state);
        EXPECT_EQ(hit, marginBox) << "a margin method always asks its local volume";
        QVRenderState glyphs(kCMTimeZero);
        glyphs.setUseParagraphBox(false);
        KWRect<double> element(0, 0, -1, -1);
        paragraph->getBounds(&element, glyphs);
        paragraph->getLocalVolume(box, glyphs);
        EXPECT_EQ(box, KWBox<double>(element.x, element.x + element.width, element.y, element.y + element.height,
                                     0.0, 0.0));
    }
}

// A flattened layer (scroll and crawl are) measures its volume as any
// element does.
TEST_F(TXTextLayerBoundsTest, AFlattenedLayerTakesTheElementsVolume)
{
    auto layer = makeReadyLayer(u"Some words", TXTextLayout::kLayoutScroll);
    ASSERT_TRUE(layer->isFlattened());
    const QVRenderState state(kCMTimeZero);
    KWBox<double> own, element;
    layer->getLocalVolume(own, state);
    layer->QVElement::getLocalVolume(element, state);
    EXPECT_EQ(own, element);
}

} // namespace txtextobjectglyph_test
