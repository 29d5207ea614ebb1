// The text style: its channel tree and defaults, copy flags, the font, the
// fills, the file form with its conversions of older files, and the hashes.

#include "TextLayerFixture.h"

#include <Talvex/CompositorObject/QVGroup.h>
#include "TextStyleFiles.h"

#include <Contourkit/QVGradientGroupShader.h>

#include <Letterloom/TXChannelFont.h>
#include <Letterloom/TXCollectionEnum.h>
#include <Letterloom/TXFontManager.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextInput_Factory.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextureDecal.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <footloom/FLFrameRequest.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <nimbrel/queue/NBUserJob.h>
#include <pictora/RSNBRenderQueue.h>
#include <reelbase/HostBridgeFake.h>
#include <reelbase/RBMediaRefChannel.h>

#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationFlags.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Channels/QVChannelImageWithOptions.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/RenderEngine/QVGradient1D.h>
#include <Talvex/RenderEngine/QVRBMediaRefRender.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Fonts/QVCoreTextTypeface.h>
#include <Talvex/Fonts/QVFontFace.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWXMLWriteStream.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelGradientPositioned.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelQuad.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale3D.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace txtextstyle_test {

using txtest::readStyle;
using txtest::writeStyle;

// The tests change a style through its channels and read the result back from the style, a copy,
// its XML or its hash. A style from makeStyle stands alone, in no layer and no scene; tests that
// need a texture's node or the notice of a deletion take a style from a layer in a document
// instead. at0 reads a channel at time zero, the time at which the values it checks were set.
class TXTextStyleTest : public txtest::TextLayerFixture {
protected:
    static std::shared_ptr<TXTextStyle> makeStyle() { return TXTextStyle::create(KWString("s"), 0); }
    static double at0(const QVChannel& channel) { return channel.getValueAsDouble(kCMTimeZero); }
};

TEST_F(TXTextStyleTest, ANewStyleHasTheDefaultsOfEveryAttribute)
{
    auto style = makeStyle();
    ASSERT_TRUE(style);
    TXFontManager* fonts = TXFontManager::getInstance();
    ASSERT_TRUE(fonts) << "the font manager";
    // The expected size is asked of the font manager, since the default belongs to it and not to
    // the style.
    EXPECT_EQ(style->getSize(), static_cast<float>(fonts->getDefaultFontSize()));
    EXPECT_EQ(style->getSizeChannel().getMin(), 6.0);
    EXPECT_EQ(style->getSizeChannel().getMax(), TXTextStyle::kSizeMaximumWithoutContext)
        << "no GL context in this process: the headless limit";

    struct Color {
        int attribute;
        double r, g, b;
    };
    const Color colors[] = {
        {TXTextStyle::kFace, 1, 1, 1},
        {TXTextStyle::kOutline, 1, 0, 0},
        {TXTextStyle::kGlow, 1, 224.0 / 255.0, 67.0 / 255.0},
        {TXTextStyle::kDropShadow, 0, 0, 0},
    };
    for (const Color& c : colors) {
        QVChannelColorNoAlpha* color = style->getColorChannel(c.attribute);
        ASSERT_TRUE(color);
        // A fraction such as 224/255, about 0.878, may be rounded on its way through the channel,
        // so colours are compared with a tolerance while whole defaults below are compared
        // exactly.
        EXPECT_NEAR(at0(color->getRed()), c.r, 1e-6) << c.attribute;
        EXPECT_NEAR(at0(color->getGreen()), c.g, 1e-6) << c.attribute;
        EXPECT_NEAR(at0(color->getBlue()), c.b, 1e-6) << c.attribute;
        EXPECT_EQ(style->getFillType(c.attribute), TXTextStyle::kFillColor);
    }
    // The angle is held in radians: 7π/4 is 315 degrees.
    EXPECT_NEAR(at0(style->getDropShadowAngleChannel()), 7.0 * M_PI / 4.0, 1e-12);
    EXPECT_EQ(at0(style->getDropShadowDistanceChannel()), 5.0);
    EXPECT_EQ(at0(style->getOpacityChannel(TXTextStyle::kDropShadow)), 0.75);
    EXPECT_EQ(at0(style->getOpacityChannel(TXTextStyle::kFace)), 1.0);
    EXPECT_EQ(at0(style->getAllCapsSizeChannel()), 0.8);
    EXPECT_EQ(at0(style->getOutlineWidthChannel()), 1.0);
    // Both start at -1, a value the test does not expect, so a getValue that wrote nothing would
    // show up as a failure.
    double x = -1, y = -1;
    style->getBlurChannel(TXTextStyle::kGlow).getValue(kCMTimeZero, x, y);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, 1.0);
    EXPECT_TRUE(style->getAttributeFolder(TXTextStyle::kFace)->isEnabled());
    // A fill has its default colour even while its folder is off: the outline is red but not
    // enabled, so only the face of a new style is switched on.
    for (int attribute : {TXTextStyle::kOutline, TXTextStyle::kGlow, TXTextStyle::kDropShadow})
        EXPECT_FALSE(style->getAttributeFolder(attribute)->isEnabled()) << attribute;
    EXPECT_FALSE(style->is3D());
    // All sixteen low bits are set, so copying from an untouched style takes each group that the
    // copy flag test tells apart.
    EXPECT_EQ(style->getCopyFlags(), 0xFFFFu);
    EXPECT_EQ(style->getPresetName(), QVLocalizedString("Text Style Preview Default Text"));

    ASSERT_EQ(style->getNumberOfMaterials(), 1u) << "one default material";
    QVMaterialBase* material = style->getMaterials()[0];
    EXPECT_TRUE(dynamic_cast<QVLayeredMaterial*>(material));
    EXPECT_EQ(material->getName(), QVLocalizedString("Material Default Name"));
    EXPECT_TRUE(material->isSelected());
    // The material of a new style is marked as not saved, which fits the writing test: a style
    // that was never 3D writes no material element, and one that had 3D turned on does.
    EXPECT_TRUE(material->getRootChannel()->testFlag(kQVChannelFlagNotSaved));
    // The owner is the style itself, by plain pointer, so a material moved or copied to another
    // style needs its owner set anew.
    EXPECT_EQ(material->getOwner(), style.get());
}

TEST_F(TXTextStyleTest, TheTreeHoldsEveryChannelUnderItsIdentifier)
{
    auto style = makeStyle();
    QVChannelFolder& root = *style->getRootChannel();
    QVChannelFolder& spacing = style->getSpacingFolder();
    // A row names its folder as well as its identifier because identifiers repeat within the tree:
    // 79 is found in the spacing folder and again, hidden, in the root.
    struct Row {
        QVChannelFolder* folder;
        std::uint32_t id;
        const char* key;
        std::uint64_t flags; // the flag bits the tree must carry
    };
    const Row rows[] = {
        {&root, 48, "Text Format Collection", kQVChannelFlagNotSaved},
        {&root, 1, "Text Format Family", kQVChannelFlagNotSaved},
        {&root, 2, "Text Format Typeface", kQVChannelFlagNotSaved},
        {&root, 83, "Text Font Folder", 0},
        {&root, 3, "Text Format Size", 0},
        {&root, 81, "Text Spacing Folder", 0},
        {&spacing, 5, "Text Format Kerning", 0x88},
        {&spacing, 79, "Text Format Tracking", 0},
        {&root, 4, "Text Format Tracking", 0},
        {&root, 79, "Text Format Tracking", kQVChannelFlagHidden},
        {&root, 6, "Text Format Baseline", 0},
        {&root, 7, "Text Format Slant", 0},
        {&root, 65, "Text Format Rotation", 0},
        {&root, 10, "Text Format Rotation", 0},
        {&root, 63, "Text Style Preview", kQVChannelFlagHidden},
        {&root, 14, "Text Face", 0},
        {&root, 21, "Text Drop Shadow", 0},
        {&root, 30, "Text Outline", 0},
        {&root, 38, "Text Glow", 0x800},
        {&root, 89, "Text Style 3D Extrusion Properties", 0},
        {&root, 90, "Text Advanced Formatting", kQVChannelFlagHidden},
        {&root, QVStyle::kSeedChannelID, "Material Randomize Seed Channel", 0},
    };
    for (const Row& row : rows) {
        QVChannelBase* channel = row.folder->getChildWithID(row.id);
        ASSERT_TRUE(channel) << row.id << " " << row.key;
        EXPECT_EQ(channel->getName(), QVLocalizedString(row.key)) << row.id;
        // Only the bits named in the row are compared. With 0x88 both 0x80 and 0x08 must be set
        // while other bits may be anything; a row with 0 therefore says nothing about the flags.
        EXPECT_EQ(channel->getFlags() & row.flags, row.flags) << row.id << " " << row.key;
    }
    QVChannelFolder& outline = *style->getAttributeFolder(TXTextStyle::kOutline);
    struct Child {
        std::uint32_t id;
        const char* key;
        std::uint64_t flags;
    };
    // Here the order counts too, as the children are fetched by position: the table lists them as
    // they stand in the folder, which is not the order of their identifiers (76 comes before 37,
    // and 37 before 36).
    const Child outlineChildren[] = {{31, "Text Outline Color Source", 0}, {32, "Text Outline Color", 0},
                                     {33, "Text Outline Gradient", 0},     {34, "Text Outline Texture", 0},
                                     {35, "Text Outline Opacity", 0},      {76, "Text Outline Blur", 0},
                                     {37, "Text Outline Blur", 2},         {36, "Text Outline Width", 0},
                                     {50, "Text Outline Layer Order", 0},  {69, "Text Outline Four Corner", 0},
                                     {84, "Text Outline Method", 2},       {72, "Text Link Outline Four Corner To Face", 0xA}};
    // An assertion that stops the test, because the loop below fetches a child for each of the
    // twelve rows and may not run past the end. On a host that supplies media references one more
    // child would stand after the texture.
    ASSERT_EQ(outline.getNumberOfChildren(), std::size(outlineChildren)) << "no media reference on this platform";
    for (std::size_t i = 0; i < std::size(outlineChildren); ++i) {
        QVChannelBase* channel = outline.getChild(i);
        EXPECT_EQ(channel->getID(), outlineChildren[i].id) << i;
        EXPECT_EQ(channel->getName(), QVLocalizedString(outlineChildren[i].key)) << i;
        EXPECT_EQ(channel->getFlags() & outlineChildren[i].flags, outlineChildren[i].flags) << i;
    }
}

TEST_F(TXTextStyleTest, RangesComeFromTheSharedRecords)
{
    auto style = makeStyle();
    // Each channel has two ranges: min and max bound the value, the slider range only what the
    // control spans. Tracking accepts -1000 to 1000 but its slider covers -1 to 1.
    struct Row {
        const char* what;
        QVChannel* channel;
        double min, max, sliderMin, sliderMax;
    };
    // The largest double stands for no limit. Kerning is open in both directions, while widths,
    // distances and radii are open only upwards and stop at 0 below.
    const double big = std::numeric_limits<double>::max();
    const Row rows[] = {
        {"slant", &style->getSlantChannel(), -60, 60, -60, 60},
        {"tracking", &style->getTrackingChannel(), -1000, 1000, -1, 1},
        {"all caps size", &style->getAllCapsSizeChannel(), 0, 1, 0, 1},
        {"outline width", &style->getOutlineWidthChannel(), 0, big, 0, 15},
        {"drop shadow distance", &style->getDropShadowDistanceChannel(), 0, big, 0, 100},
        {"glow radius", &style->getGlowRadiusChannel(), 0, big, 0, 100},
        {"kerning", &style->getKerningChannel(), -big, big, -100, 100},
        {"size", &style->getSizeChannel(), 6, TXTextStyle::kSizeMaximumWithoutContext, 6, 288},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.channel->getMin(), row.min) << row.what;
        EXPECT_EQ(row.channel->getMax(), row.max) << row.what;
        EXPECT_EQ(row.channel->getSliderMin(), row.sliderMin) << row.what;
        EXPECT_EQ(row.channel->getSliderMax(), row.sliderMax) << row.what;
    }
    // The value is a fraction and is multiplied only for display: 0.25 is shown as 25%. Code that
    // sets tracking must pass 0.25 and not 25.
    EXPECT_EQ(style->getTrackingChannel().getDisplayScale(), 100.0);
    EXPECT_EQ(style->getTrackingChannel().getUnitSuffix(), KWString("%"));
    // Two styles share one record.
    auto other = makeStyle();
    // Equal pointers, not merely equal ranges: the record belongs to both styles, so it must not
    // be altered for the sake of one of them.
    EXPECT_EQ(style->getSlantChannel().getImpl(), other->getSlantChannel().getImpl());
    EXPECT_NE(style->getSlantChannel().getImpl(), nullptr);
}

TEST_F(TXTextStyleTest, CopyFlagsChooseTheGroupsCopyStyleTakes)
{
    // What must arrive in the target for a set of flags. Any one of the four lowest bits brings
    // the format along, here the slant; font and size need their own bit, 0x0001 and 0x0002, and
    // face and glow have 0x0100 and 0x0400.
    struct Case {
        std::uint32_t flags;
        bool font, size, format, face, glow;
    };
    const Case cases[] = {
        {0x0001, true, false, true, false, false},  {0x0002, false, true, true, false, false},
        {0x0004, false, false, true, false, false}, {0x0008, false, false, true, false, false},
        {0x0100, false, false, false, true, false}, {0x0400, false, false, false, false, true},
        {0xFFFF, true, true, true, true, true},     {0x0000, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        // Source and target are made afresh for each case, otherwise a group copied earlier would
        // still be in the target and hide a copy that did not happen.
        auto source = makeStyle();
        source->setFont(KWString("Times-Roman"), true);
        source->setSize(12.0);
        source->getSlantChannel().setValue(kCMTimeZero, 20.0);
        source->getOpacityChannel(TXTextStyle::kFace).setValue(kCMTimeZero, 0.25);
        // The glow is off in a new style, so finding it enabled in the target can come only from
        // the copy.
        source->getAttributeFolder(TXTextStyle::kGlow)->enable(true, false);
        source->setPreviewStyle(true);
        // The flags of the source decide. The target keeps its default of 0xFFFF and still
        // receives no more than the source's flags name.
        source->setCopyFlags(c.flags);

        auto target = makeStyle();
        target->copyStyle(*source);
        const std::string what = "flags " + std::to_string(c.flags);
        // Comparing two truth values checks both directions at once: with 0x0001 the font has to
        // arrive, and in the next line the size must not have become 12.
        EXPECT_EQ(target->getFontName() == KWString("Times-Roman"), c.font) << what;
        EXPECT_EQ(target->getSize() == 12.0f, c.size) << what;
        EXPECT_EQ(at0(target->getSlantChannel()) == 20.0, c.format) << what;
        EXPECT_EQ(at0(target->getOpacityChannel(TXTextStyle::kFace)) == 0.25, c.face) << what;
        EXPECT_EQ(target->getAttributeFolder(TXTextStyle::kGlow)->isEnabled(), c.glow) << what;
        EXPECT_TRUE(target->isPreviewStyle()) << "taken whatever the flags";
        // Copying must neither add the source's material to the target's own nor leave the target
        // without one.
        EXPECT_EQ(target->getNumberOfMaterials(), 1u) << what;
    }
}

TEST_F(TXTextStyleTest, MaterialsAreReplacedOnlyWhenThe3DStatesDiffer)
{
    auto flat = makeStyle();
    auto solid = makeStyle();
    solid->set3D(true);
    // The first argument is the style copied from, the second the one that would receive it;
    // below, narrowing the flags of the first alone turns the answer from true to false.
    EXPECT_FALSE(StyleWillReplaceMaterial(*flat, *makeStyle())) << "same state, similar materials";
    EXPECT_TRUE(StyleWillReplaceMaterial(*solid, *flat));
    solid->setCopyFlags(TXTextStyle::kCopyFont);
    EXPECT_FALSE(StyleWillReplaceMaterial(*solid, *flat)) << "no attribute folder copied";

    solid->setCopyFlags(TXTextStyle::kCopyAll);
    auto target = makeStyle();
    // The two names tell afterwards whose material survived, since both styles start with an
    // equally named default.
    target->getMaterials()[0]->setName(KWString("mine"), false);
    solid->getMaterials()[0]->setName(KWString("theirs"), false);
    target->copyStyle(*solid);
    EXPECT_TRUE(target->is3D());
    ASSERT_EQ(target->getNumberOfMaterials(), 1u);
    EXPECT_EQ(target->getMaterials()[0]->getName(), KWString("theirs")) << "replaced by a copy of the source's";
    // The target gets a material object of its own. If the pointer itself were handed over, two
    // styles would hold one material and its owner could be right for only one of them.
    EXPECT_NE(target->getMaterials()[0], solid->getMaterials()[0]);
    EXPECT_EQ(target->getMaterials()[0]->getOwner(), target.get());

    // Same state and similar materials: copied in place, the target's own
    // material stays.
    auto again = makeStyle();
    // With 3D on in both styles before the copy, the states agree and the materials stay objects
    // of their own styles; this is the only difference from the target above, which was flat.
    again->set3D(true);
    again->getMaterials()[0]->setName(KWString("kept"), false);
    again->copyStyle(*solid);
    EXPECT_EQ(again->getMaterials()[0]->getName(), KWString("kept"));
}

TEST_F(TXTextStyleTest, TheSharedPointerOfAStyleOrACopy)
{
    auto owned = makeStyle();
    // A style already held by a shared pointer gives back that same ownership, not a second count
    // for the same object.
    EXPECT_EQ(TXTextStyle::fromObjectManipulator(owned.get()), owned);
    // This style lives on the stack and has no shared owner, so no shared pointer to it could be
    // handed out without deleting it twice; a copy is the answer. The copy keeps the instance ID,
    // so the ID alone does not tell the two objects apart.
    TXTextStyle loose(KWString("loose"), 0);
    std::shared_ptr<TXTextStyle> copy = TXTextStyle::fromObjectManipulator(&loose);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), &loose);
    EXPECT_EQ(copy->getInstanceID(), loose.getInstanceID());
    EXPECT_EQ(TXTextStyle::fromObjectManipulator(nullptr), nullptr);
    // A material is an object manipulator as well but not a style, so the lookup must check the
    // kind and answer null instead of casting blindly.
    EXPECT_EQ(TXTextStyle::fromObjectManipulator(owned->getMaterials()[0]), nullptr);
    // The preview node is a new layer that belongs to the caller, which is why it goes straight
    // into a unique pointer.
    std::unique_ptr<QVSceneNode> preview(owned->getPreviewSceneNode());
    auto* previewLayer = dynamic_cast<TXTextInput*>(preview.get());
    ASSERT_TRUE(previewLayer);
    EXPECT_EQ(previewLayer->getString(), QVLocalizedString("Text Style Preview Text"));
    EXPECT_TRUE(previewLayer->isFinishedInitializing());
    EXPECT_FALSE(owned->canAddToSceneNode(nullptr));
    std::unique_ptr<TXTextInput> layer(TXTextInput::create(KWString("Text"), 0));
    EXPECT_TRUE(owned->canAddToSceneNode(layer.get()));
}

TEST_F(TXTextStyleTest, TheFileKeepsTheAskedFontName)
{
    auto style = makeStyle();
    // A value other than 0 is set first, so that the 0 expected after setFont proves that the call
    // moved the menu.
    style->getCollectionChannel().setValue(kCMTimeZero, 3.0);
    style->setFont(KWString("Helvetica-Bold"), true);
    EXPECT_EQ(style->getFontName(), KWString("Helvetica-Bold"));
    ASSERT_TRUE(style->getAppliedFontFace());
    // The asked name and the face found for it differ: Helvetica-Bold is answered by
    // NimbusSans-Bold. Both are kept, since the name goes to the file and the face does the
    // drawing.
    EXPECT_EQ(style->getAppliedFontFace()->getSaveName(), KWString("NimbusSans-Bold"));
    EXPECT_NE(style->getFontID(), 0u);
    EXPECT_EQ(style->getCollectionChannel().getValueAsInt(kCMTimeZero), 0) << "the collection follows the font";
    style->getCollectionChannel().setValue(kCMTimeZero, 2.0);
    // With false as second argument the face changes but the collection stays at 2; with true, as
    // above, the collection is set along with the font.
    style->setFont(KWString("Times-Roman"), false);
    EXPECT_EQ(style->getCollectionChannel().getValueAsInt(kCMTimeZero), 2) << "menus untouched";
    EXPECT_EQ(style->getAppliedFontFace()->getSaveName(), KWString("NimbusRoman-Regular"));
    // Brings Helvetica-Bold back after Times-Roman, as the written text is searched for that name
    // next.
    style->setFont(KWString("Helvetica-Bold"), true);
    EXPECT_FALSE(style->isMissingFont());

    const std::string xml = writeStyle(*style);
    EXPECT_NE(xml.find("Helvetica-Bold"), std::string::npos);
    // Writing the substitute's name would tie the file to the fonts of this machine, and a machine
    // that has the real Helvetica would no longer use it.
    EXPECT_EQ(xml.find("NimbusSans-Bold"), std::string::npos) << xml;

    // A name nothing answers is kept as missing and shows the default
    // system face meanwhile; it is written back under its own name.
    style->setFont(KWString("NoSuchFont-Regular"), true);
    EXPECT_TRUE(style->isMissingFont());
    EXPECT_EQ(style->getMissingFontName(), KWString("NoSuchFont-Regular"));
    ASSERT_TRUE(style->getFontFace());
    // There is always a face to draw with, even for a missing font, so callers may not take a
    // non-null face as a sign that the font was found; isMissingFont tells that.
    EXPECT_EQ(style->getFontFace()->getSaveName(), KWString("NimbusSans-Regular"));
    EXPECT_NE(writeStyle(*style).find("NoSuchFont-Regular"), std::string::npos);
}

TEST_F(TXTextStyleTest, FillsByAttributeIndex)
{
    auto style = makeStyle();
    // The indexes just below and just above the valid 0 to 3. Each accessor must check its index
    // itself: fill type answers 0, the pointers are null, and hasTexture is false.
    for (int bad : {-1, 4})
        EXPECT_TRUE(style->getFillType(bad) == 0 && !style->getColorChannel(bad) && !style->getGradientChannel(bad) &&
                    !style->getTextureChannel(bad) && !style->getGradient(bad, kCMTimeZero) && !style->hasTexture(bad))
            << bad;
    EXPECT_FALSE(style->hasTexture(TXTextStyle::kFace)) << "no scene";
    EXPECT_FALSE(style->hasMediaRef(TXTextStyle::kFace));
    EXPECT_EQ(style->getTextureChannel(TXTextStyle::kGlow)->getWrapMode().getValueAsInt(kCMTimeZero), 1);
    // Asking twice must give one pointer. A new shader per call would lose the gradient that
    // updateGradient stores in it.
    EXPECT_EQ(style->getGradientShader(TXTextStyle::kFace), style->getGradientShader(TXTextStyle::kFace))
        << "made once";
}

TEST_F(TXTextStyleTest, ATextureNamesAnImageNodeOfTheScene)
{
    QVDocument& document = currentDocument();
    QVScene* scene = document.getScene();
    ASSERT_TRUE(scene);
    TXTextInput* text = TXTextInput::create(KWString("Text"), 0);
    TXTextInput* source = TXTextInput::create(KWString("Source"), 0);
    ASSERT_TRUE(text && source);
    scene->addRootNode(text);
    scene->addRootNode(source);
    // The style is taken from the layer because a texture is looked up in the scene, and a style
    // made alone has none to search.
    const std::shared_ptr<TXTextStyle> style = text->getStyleList()[0];
    QVChannelImageWithOptions& texture = *style->getTextureChannel(TXTextStyle::kFace);
    EXPECT_FALSE(style->hasTexture(TXTextStyle::kFace));
    EXPECT_EQ(style->getTextureNode(texture), nullptr);
    // The channel keeps an identifier and no pointer; the node is found each time by looking that
    // identifier up. Setting it to 0 further down is enough to drop the texture again.
    texture.getImage().setObjectID(source->getObjectID());
    EXPECT_TRUE(style->hasTexture(TXTextStyle::kFace));
    EXPECT_EQ(style->getTextureNode(texture), source);
    // A texture belongs to one attribute: naming a node for the face leaves the glow without one.
    EXPECT_FALSE(style->hasTexture(TXTextStyle::kGlow));
    texture.getImage().setObjectID(0);
    EXPECT_FALSE(style->hasTexture(TXTextStyle::kFace)) << "no node named";
    // Media operations on textures that name nothing do nothing.
    EXPECT_FALSE(style->openMedia());
    style->pruneAllTokens("test");
}

/// A group that records how it is asked for its picture.
class PictureRecordingGroup : public QVGroup {
public:
    PictureRecordingGroup() : QVGroup(nullptr, KWString("G"), 0) {}
    KWPtr<VxImageSource> makeRender(const QVRenderParams& params, QVRenderGraphState&, bool) override
    {
        asked360.push_back(params.getRenderState().get360());
        imageTypes.push_back(params.getImageType());
        // A null picture is enough, since the test looks only at how the group was asked.
        return KWPtr<VxImageSource>();
    }
    std::vector<bool> asked360;
    std::vector<int> imageTypes;
};

TEST_F(TXTextStyleTest, ATextureOfA360GroupShowsItsEquirectangularPicture)
{
    QVScene* scene = currentDocument().getScene();
    ASSERT_TRUE(scene);
    TXTextInput* text = TXTextInput::create(KWString("Text"), 0);
    scene->addRootNode(text);
    const std::shared_ptr<TXTextStyle> style = text->getStyleList()[0];
    QVChannelImageWithOptions& texture = *style->getTextureChannel(TXTextStyle::kFace);
    struct Case {
        int dimension;
        bool equirect;
    };
    // Each turn adds a new group and points the same texture at it, so each group must have been
    // asked exactly once.
    for (const Case& c : {Case{QVGroup::kDimension360, true}, Case{QVGroup::kDimension2D, false}}) {
        auto* group = new PictureRecordingGroup;
        group->setDimensionType(c.dimension, false);
        scene->addRootNode(group);
        // As a file names it (the inspector offers no parentless group).
        texture.getImage().setValue(kCMTimeZero, static_cast<double>(group->getInstanceID()));
        // Checked before the render: if the identifier did not lead to the group, the empty
        // records below would say nothing about the 360 switch.
        ASSERT_EQ(style->getTextureNode(texture), group);
        // A fresh set of parameters, in which 360 is off. For the 360 group the style has to turn
        // it on, and it may do so only in parameters of its own, because the caller goes on using
        // these for the rest of its frame.
        QVRenderParams params;
        style->getTextureVxImageSource(params, &texture);
        ASSERT_EQ(group->asked360.size(), 1u);
        EXPECT_EQ(group->asked360[0], c.equirect) << "dimension " << c.dimension;
        EXPECT_EQ(group->imageTypes[0], 2);
        EXPECT_FALSE(params.getRenderState().get360()) << "the caller's parameters stay as they were";
    }
}

/// A layer that records the times the media requests reach it with.
class RecordingNode : public TXTextInput {
public:
    RecordingNode() : TXTextInput(TXTextInput_Factory::_instance, KWString("recording"), 0) {}
    // Answers 7 so that the caller can tell this node's result from the style's own: prerollBegin
    // on the style has to return 0 all the same.
    std::int64_t prerollBegin(const QVRenderParams& params, FLFrameRequest&, double rate, RBPrerollSync*) override
    {
        times.push_back(params.getTime());
        rates.push_back(rate);
        return 7;
    }
    // Keeps the request list as it arrives, since the style is expected to rewrite the times in
    // it. A later call replaces the list, while the times add up.
    std::int64_t scheduleTokens(const QVRenderParams& params, const QVTokenRequestList& requests, FLFrameRequest&,
                                QVScheduleTokenList*) override
    {
        times.push_back(params.getTime());
        seen = requests;
        return 7;
    }
    void pruneTokensAtTime(const CMTime& time, const char*) override { times.push_back(time); }
    std::vector<CMTime> times;
    std::vector<double> rates;
    QVTokenRequestList seen;
};

TEST_F(TXTextStyleTest, TextureMediaRequestsGoToTheTextureAtItsFrameTimes)
{
    QVDocument& document = currentDocument();
    QVScene* scene = document.getScene();
    TXTextInput* text = TXTextInput::create(KWString("Text"), 0);
    auto* media = new RecordingNode;
    scene->addRootNode(text);
    scene->addRootNode(media);
    const std::shared_ptr<TXTextStyle> style = text->getStyleList()[0];
    QVChannelImageWithOptions& texture = *style->getTextureChannel(TXTextStyle::kGlow);
    texture.getImage().setObjectID(media->getObjectID());
    ASSERT_EQ(style->getTextureNode(texture), media);
    // Hold frame 12: every time of the layer shows the media's frame 12.
    texture.getFrameChannel().setValue(kCMTimeZero, 12.0);
    texture.getHoldFrame().setValue(kCMTimeZero, 1.0);
    // Asked at 3 seconds and at 5 seconds the held texture must give one and the same time, so the
    // rest of the test can compare with a single value.
    const CMTime shown = texture.getFrame(CMTimeMake(3, 1));
    ASSERT_EQ(CMTimeCompare(shown, texture.getFrame(CMTimeMake(5, 1))), 0) << "held";
    // If the frame's time happened to be 3 seconds, a request passed on without conversion would
    // look correct.
    ASSERT_NE(CMTimeCompare(shown, CMTimeMake(3, 1)), 0);

    QVRenderParams params;
    params.setTime(CMTimeMake(3, 1));
    FLFrameRequest request;
    EXPECT_EQ(style->prerollBegin(params, request, 2.0, nullptr), 0) << "the style answers 0";
    // The style asks the textures of its attributes in turn; only the glow names this node, so one
    // entry means that the three others asked nobody.
    ASSERT_EQ(media->times.size(), 1u) << "one texture names the node";
    EXPECT_EQ(CMTimeCompare(media->times[0], shown), 0);
    EXPECT_EQ(media->rates[0], 2.0);

    // One request with an outer time of 1 second and inner times of 1 and 2 seconds. Only the
    // inner ones are turned into frame times, and with the frame held both become the same time.
    const QVTokenRequestList requests{{CMTimeMake(1, 1), {CMTimeMake(1, 1), CMTimeMake(2, 1)}}};
    style->scheduleTokens(params, requests, request, nullptr);
    ASSERT_EQ(media->seen.size(), 1u);
    EXPECT_EQ(CMTimeCompare(media->seen[0].first, CMTimeMake(1, 1)), 0) << "outer times stay";
    for (const CMTime& inner : media->seen[0].second)
        EXPECT_EQ(CMTimeCompare(inner, shown), 0) << "inner times are frame times";

    // Unlike preroll and scheduling, pruning does not convert: the 4 seconds given here reach the
    // node as 4 seconds, so a caller must pass the time it means for the media.
    style->pruneTokensAtTime(CMTimeMake(4, 1), "test");
    EXPECT_EQ(CMTimeCompare(media->times.back(), CMTimeMake(4, 1)), 0) << "prune times pass unchanged";
}

/// A host's media reference: its channel (a switch, owned by the reference
/// while no folder holds it) and the number of references alive.
class FakeMediaRef : public RBMediaRefChannel {
public:
    // Each fake counts itself in a counter owned by the test. A null parent stays null through the
    // cast, so the channel of a copy starts out in no folder.
    FakeMediaRef(QVChannelBase* parent, std::uint32_t id, int& alive) : _alive(alive), _id(id)
    {
        ++_alive;
        _channel = new QVChannelBool(false, KWString("media ref"), dynamic_cast<QVChannelFolder*>(parent), id, 0);
    }
    ~FakeMediaRef() override
    {
        --_alive;
        // Deleting a channel that a folder still lists would leave the folder with a pointer to
        // freed memory, so the style must take the channel out before it drops its reference.
        EXPECT_EQ(_channel->getParent(), nullptr) << "a reference goes only once its channel left its folder";
        delete _channel;
    }
    RBAnchoredObject* anchoredObject() const override { return anchored; }
    std::shared_ptr<RBImage> newImageAtTime(const CMTime&, int, int, int, int, RBGraphBuildInformation*, int) override
    {
        return nullptr;
    }
    QVChannelBase* qvChannel() const override { return _channel; }
    // The copy shares the clip pointer but has a channel of its own, and it notes its source so
    // that a test can prove it was copied and not made from nothing.
    std::shared_ptr<RBMediaRefChannel> copyWithZone() const override
    {
        auto copy = std::make_shared<FakeMediaRef>(nullptr, _id, _alive);
        copy->anchored = anchored;
        copy->copiedFrom = this;
        return copy;
    }
    void setMediaRefChannelDelegate(std::shared_ptr<RBPlexaEffect> effect) override { delegate = std::move(effect); }

    // Neither pointer is owned: the clip belongs to the test, and the source is kept only to be
    // compared.
    RBAnchoredObject* anchored = nullptr;
    const FakeMediaRef* copiedFrom = nullptr;
    std::shared_ptr<RBPlexaEffect> delegate;

private:
    // Held by reference, so the counter has to outlive the last fake; the tests declare it before
    // the host and the styles.
    int& _alive;
    std::uint32_t _id;
    QVChannelBase* _channel = nullptr;
};

// Its range is of no interest here; a reference counts as holding media as soon as this pointer is
// set.
class FakeClip : public RBAnchoredObject {
public:
    KWTimeRange clippedRange() const override { return KWTimeRange(); }
};

/// The child of `folder` right after `anchor`, or null.
QVChannelBase* childAfter(const QVChannelFolder& folder, const QVChannelBase* anchor)
{
    const std::vector<QVChannelBase*>& children = folder.getChildren();
    // Written as i + 1 < size because size - 1 would wrap around for an empty folder. An anchor
    // that is last or absent ends in null.
    for (std::size_t i = 0; i + 1 < children.size(); ++i)
        if (children[i] == anchor)
            return children[i + 1];
    return nullptr;
}

std::size_t childrenWithID(const QVChannelFolder& folder, std::uint32_t id)
{
    // Counts all matches, since a lookup by identifier gives one channel and would not reveal a
    // duplicate.
    std::size_t n = 0;
    for (const QVChannelBase* child : folder.getChildren())
        n += child->getID() == id ? 1 : 0;
    return n;
}

TEST_F(TXTextStyleTest, HostMediaReferencesAreMadeCopiedAndReleased)
{
    int alive = 0;
    auto host = std::make_shared<HostBridgeFake>();
    host->setHosted(true);
    // The host makes the reference, given the folder, the name and the identifier; the fakes take
    // the place of real ones and report to the counter.
    host->setMediaRefChannelMaker([&alive](QVChannelBase* parent, const std::string& name, std::uint32_t id) {
        EXPECT_EQ(name, QVLocalizedString("Channel Image Element Reelbase Media Ref").toUTF8());
        return std::make_shared<FakeMediaRef>(parent, id, alive);
    });
    // The fake host is in force while this object lives, so it must be there before the first
    // style is made: a style gets its references when it is created.
    HostBridge::Scope scope(host);

    struct Case {
        int index;
        std::uint32_t id;
        // A pointer to the named getter, so that the loop can check it against the getter that
        // takes an index.
        RBMediaRefChannel* (TXTextStyle::*named)() const;
    };
    const Case cases[] = {
        {TXTextStyle::kFace, TXTextStyle::kFaceMediaRefID, &TXTextStyle::getFaceMediaRef},
        {TXTextStyle::kOutline, TXTextStyle::kOutlineMediaRefID, &TXTextStyle::getOutlineMediaRef},
        {TXTextStyle::kGlow, TXTextStyle::kGlowMediaRefID, &TXTextStyle::getGlowMediaRef},
        {TXTextStyle::kDropShadow, TXTextStyle::kDropShadowMediaRefID, &TXTextStyle::getDropShadowMediaRef},
    };
    FakeClip clip;
    {
        auto style = makeStyle();
        ASSERT_TRUE(style);
        EXPECT_EQ(alive, 4);
        std::vector<std::string> made;
        // Other calls to the host may be recorded as well; only those that made a reference are
        // kept, in their order.
        for (const std::string& call : host->calls())
            if (call.rfind("newMediaRefChannel", 0) == 0)
                made.push_back(call);
        EXPECT_EQ(made, (std::vector<std::string>{"newMediaRefChannel 85", "newMediaRefChannel 86",
                                                  "newMediaRefChannel 87", "newMediaRefChannel 88"}));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            RBMediaRefChannel* reference = style->getMediaRef(c.index);
            ASSERT_TRUE(reference);
            EXPECT_EQ((style.get()->*c.named)(), reference);
            QVChannelFolder& folder = *style->getAttributeFolder(c.index);
            // The position matters as well as the presence: the reference's channel has to follow
            // the texture directly.
            EXPECT_EQ(childAfter(folder, style->getTextureChannel(c.index)), reference->qvChannel())
                << "right after the texture";
            EXPECT_FALSE(style->hasMediaRef(c.index)) << "no clip yet";
            // A reference by itself is not media. hasMediaRef turns true only when the reference
            // is anchored to a clip.
            static_cast<FakeMediaRef*>(reference)->anchored = &clip;
            EXPECT_TRUE(style->hasMediaRef(c.index));
        }
        EXPECT_EQ(style->getMediaRef(4), nullptr);
        EXPECT_FALSE(style->hasMediaRef(-1));

        {
            // The copy constructor has to copy four references, which brings the count from 4 to
            // 8.
            TXTextStyle copy(*style);
            EXPECT_EQ(alive, 8) << "the copy holds references of its own";
            for (const Case& c : cases) {
                SCOPED_TRACE(c.id);
                auto* reference = static_cast<FakeMediaRef*>(copy.getMediaRef(c.index));
                ASSERT_TRUE(reference);
                EXPECT_EQ(reference->copiedFrom, style->getMediaRef(c.index));
                EXPECT_TRUE(copy.hasMediaRef(c.index));
                QVChannelFolder& folder = *copy.getAttributeFolder(c.index);
                // Two mechanisms meet here: the folder's children are copied, and the reference
                // brings its own channel. If the first also took the source's media channel, the
                // folder would hold two with this identifier.
                EXPECT_EQ(childrenWithID(folder, c.id), 1u) << "no clone of the source's channel beside it";
                EXPECT_EQ(childAfter(folder, copy.getTextureChannel(c.index)), reference->qvChannel());
            }
        }
        EXPECT_EQ(alive, 4) << "a style lets its references go when it goes";

        // Making one again lets the old one go; releasing takes the channel out.
        TXTextStyle::MediaRefSlot slot;
        QVChannelFolder& face = *style->getAttributeFolder(TXTextStyle::kFace);
        style->makeMediaRef(slot, &face, TXTextStyle::kFaceMediaRefID, style->getFaceTexture());
        ASSERT_TRUE(slot);
        // A weak pointer does not keep the first reference alive, so it shows whether the second
        // makeMediaRef let it go. The count then stays at 5, four of the style and one in the
        // slot; 6 would mean a leak.
        std::weak_ptr<RBMediaRefChannel> first = slot;
        style->makeMediaRef(slot, &face, TXTextStyle::kFaceMediaRefID, style->getFaceTexture());
        EXPECT_TRUE(first.expired());
        EXPECT_EQ(alive, 5);
        QVChannelBase* channel = slot->qvChannel();
        style->releaseMediaRef(slot);
        EXPECT_FALSE(slot);
        EXPECT_EQ(alive, 4);
        // While the slot was filled the face folder held two channels with this identifier. After
        // the release one is left, and the next line makes sure that it is the style's and not the
        // slot's.
        EXPECT_EQ(childrenWithID(face, TXTextStyle::kFaceMediaRefID), 1u);
        EXPECT_NE(face.getChildWithID(TXTextStyle::kFaceMediaRefID), channel);
        // The source's reference may be absent, as in a style made off the host; the slot must
        // then stay empty.
        style->copyMediaRef(nullptr, slot, &face, nullptr);
        EXPECT_FALSE(slot) << "a null source copies nothing";
        // Releases the four of the style early. The destructor runs afterwards on empty slots and
        // must not count them down again, which the final check for 0 would show.
        style->releaseMediaRefs();
        EXPECT_EQ(alive, 0);
        for (const Case& c : cases)
            EXPECT_FALSE(style->hasMediaRef(c.index));
    }
    EXPECT_EQ(alive, 0);
}

// A texture fill whose attribute holds a clip of the host (and no texture
// layer) shows that clip: the decal draws the host media of the reference,
// kept where the glyph puts it; without the clip the attribute has no fill.
TEST_F(TXTextStyleTest, ATextureFillOfAHostClipShowsTheClipUnderTheGlyph)
{
    int alive = 0;
    auto host = std::make_shared<HostBridgeFake>();
    host->setHosted(true);
    host->setMediaRefChannelMaker([&alive](QVChannelBase* parent, const std::string&, std::uint32_t id) {
        return std::make_shared<FakeMediaRef>(parent, id, alive);
    });
    HostBridge::Scope scope(host);
    FakeClip clip;
    {
        std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
        layer->setString(KWString(u"Ho"), false);
        // The display string has to follow the new string before the layout runs, because the
        // layout makes its glyph objects from it.
        layer->updateDisplayStringAndAffectedState(kCMTimeZero);
        TXTextStyle& style = *layer->getStyleList().front();
        style.setFont(KWString("DejaVuSans"));
        // Picks the texture fill for the outline only; the face stays on its colour, which the
        // last check of this block relies on.
        style.getColorSourceChannel(TXTextStyle::kOutline).setValue(kCMTimeZero, 2.0);
        // The layer's first style copied the default style, made off the
        // host: the references are made here.
        style.makeMediaRefs();
        // The glyph objects and their bounds exist only after the layout, so the decals are asked
        // for after this call.
        layer->doLayout(QVRenderState(kCMTimeZero));
        const QVRenderParams params{QVRenderState(kCMTimeZero)};
        const TXTextObject& glyph = *layer->getTextObjects().front();
        auto* reference = static_cast<FakeMediaRef*>(style.getMediaRef(TXTextStyle::kOutline));
        ASSERT_NE(reference, nullptr);
        EXPECT_FALSE(layer->makeTextureDecal(glyph, params, TXTextStyle::kOutline, false, 1, 1, 0, 0))
            << "no clip, no texture: no fill";
        reference->anchored = &clip;
        ASSERT_TRUE(style.hasMediaRef(TXTextStyle::kOutline));
        ASSERT_FALSE(style.hasTexture(TXTextStyle::kOutline));
        // Asks with a scale of 2 and a pivot of 5, 6 to show that a clip ignores both: the decal
        // comes back with a scale of 1 and a pivot of 0. The request to keep the position is
        // honoured.
        KWPtr<TXTextureDecal> decal = layer->makeTextureDecal(glyph, params, TXTextStyle::kOutline, true, 2, 2, 5, 6);
        ASSERT_TRUE(decal);
        auto* media = dynamic_cast<QVRBMediaRefRender*>(decal->texture.get());
        ASSERT_NE(media, nullptr) << "the host's media of the reference";
        EXPECT_EQ(CMTimeCompare(media->getParams().getTime(), kCMTimeZero), 0);
        const KWRect<double> image = glyph.getImageBounds(params.getRenderState());
        const KWRect<double>& box = glyph.getTypographicBounds();
        // Half the image's width, plus its left edge where that is positive. An image 40 wide
        // starting at 3 gives 20 + 3 = 23; starting at -3 it gives 20.
        EXPECT_DOUBLE_EQ(decal->offsetX, image.width * 0.5 + std::max(image.x, 0.0));
        // A third of the box's upper end: a box from -5 with a height of 35 ends at 30 and gives
        // 10.
        EXPECT_DOUBLE_EQ(decal->offsetY, (box.y + box.height) / 3.0);
        EXPECT_TRUE(decal->keepPosition);
        EXPECT_EQ(decal->scaleX, 1.0) << "a clip is never scaled with the glow";
        EXPECT_EQ(decal->pivotX, 0.0);
        // The other attributes keep their colour fills.
        EXPECT_FALSE(layer->makeTextureDecal(glyph, params, TXTextStyle::kFace, false, 1, 1, 0, 0));
    }
    EXPECT_EQ(alive, 0);
}

// The style's font channel pushes what happens to it into its style: a
// font name read from a file becomes the style's face, a reset brings the
// channel's default font back, and an undo that replaced the channel makes
// the style look its face up again.
TEST_F(TXTextStyleTest, TheFontChannelTellsItsStyleOfLoadsResetsAndUndos)
{
    auto style = makeStyle();
    TXChannelFont& font = style->getFontChannel();
    TXFontManager* fonts = TXFontManager::getInstance();
    const std::shared_ptr<QVFontFace> bold = fonts->getFontFace(KWString("DejaVuSans-Bold"));
    ASSERT_TRUE(bold);
    // The font ID is defined on the Core Text typeface, so the face is cast to it; the faces
    // passed in must be of that kind.
    auto idOf = [](const std::shared_ptr<QVFontFace>& face) {
        return std::dynamic_pointer_cast<QVCoreTextTypeface>(face)->getFontID();
    };

    // As a file is read: the name arrives, then the channel tells the style.
    font.setFontName(bold->getSaveName());
    // Setting the name on the channel alone leaves the style as it was. The file reader depends on
    // the second step, didLoadFontName, and a caller that skips it would keep drawing with the old
    // font.
    ASSERT_NE(style->getFontID(), idOf(bold));
    font.didLoadFontName();
    EXPECT_EQ(style->getFontID(), idOf(bold));
    EXPECT_EQ(style->getFontFace()->getSaveName(), bold->getSaveName());

    // A reset: the channel's default font, through the style.
    const KWString defaultName = font.getDefaultFontName();
    // An empty default would make the lookup after the reset meaningless, so the test stops here.
    ASSERT_FALSE(defaultName.utf16().empty());
    font.reset();
    const std::shared_ptr<QVFontFace> standard = fonts->getFontFace(defaultName);
    ASSERT_TRUE(standard);
    EXPECT_EQ(font.getFontName(), defaultName);
    EXPECT_EQ(style->getFontID(), idOf(standard));

    // An undo put an older channel state back: the cached face goes, and
    // the next lookup answers the restored font.
    ASSERT_EQ(style->getFontFace()->getSaveName(), defaultName);
    // The channel now says bold while the style still answers the cached default face.
    // undoDidReplace is what drops the cache, so an undo that fails to call it would leave the old
    // face on screen.
    font.setFontName(bold->getSaveName());
    EXPECT_EQ(style->getFontFace()->getSaveName(), defaultName) << "the cached face until told";
    font.undoDidReplace();
    EXPECT_EQ(style->getFontFace()->getSaveName(), bold->getSaveName());
}

TEST_F(TXTextStyleTest, OffTheHostAStyleHasNoMediaReferences)
{
    auto style = makeStyle();
    for (int index = 0; index < TXTextStyle::kNumberOfAttributes; ++index) {
        EXPECT_EQ(style->getMediaRef(index), nullptr);
        // The four identifiers follow the index, 85 for the first attribute to 88 for the last. No
        // channel may be left as a placeholder, or the tree would differ between platforms in more
        // than the reference itself.
        EXPECT_EQ(style->getAttributeFolder(index)->getChildWithID(85u + static_cast<std::uint32_t>(index)), nullptr);
    }
    TXTextStyle copy(*style);
    // Copying a style without references must cope with the empty slots and leave the copy's empty
    // too.
    EXPECT_EQ(copy.getFaceMediaRef(), nullptr);
}

TEST_F(TXTextStyleTest, TheAttributesChannelsByName)
{
    auto style = makeStyle();
    using S = TXTextStyle;
    // Pairs each named getter with its indexed one. The two must answer the same object, so a
    // swapped index, such as outline for glow, shows as unequal pointers or as a wrong identifier.
    struct Case {
        int index;
        QVChannelEnum* colorSource;
        QVChannelImageWithOptions* texture;
        QVChannelDouble* blurObsolete;
        QVChannelQuad* fourCorner;
        QVGradientGroupShader* shader;
        std::uint32_t colorSourceID, textureID, blurObsoleteID, fourCornerID;
    };
    const Case cases[] = {
        {S::kFace, style->getFaceColorSource(), style->getFaceTexture(), style->getFaceBlurObsolete(),
         style->getFaceFourCorner(), style->getFaceGradientShader(), 15, 18, 20, 67},
        {S::kOutline, style->getOutlineColorSource(), style->getOutlineTexture(), style->getOutlineBlurObsolete(),
         style->getOutlineFourCorner(), style->getOutlineGradientShader(), 31, 34, 37, 69},
        {S::kGlow, style->getGlowColorSource(), style->getGlowTexture(), style->getGlowBlurObsolete(),
         style->getGlowFourCorner(), style->getGlowGradientShader(), 39, 42, 44, 70},
        {S::kDropShadow, style->getDropShadowColorSource(), style->getDropShadowTexture(),
         style->getDropShadowBlurObsolete(), style->getDropShadowFourCorner(), style->getDropShadowGradientShader(),
         22, 25, 28, 68},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(c.colorSource, &style->getColorSourceChannel(c.index));
        EXPECT_EQ(c.texture, style->getTextureChannel(c.index));
        EXPECT_EQ(c.blurObsolete, &style->getObsoleteBlurChannel(c.index));
        EXPECT_EQ(c.fourCorner, &style->getFourCornerChannel(c.index));
        EXPECT_EQ(c.shader, style->getGradientShader(c.index));
        EXPECT_EQ(c.colorSource->getID(), c.colorSourceID);
        EXPECT_EQ(c.texture->getID(), c.textureID);
        EXPECT_EQ(c.blurObsolete->getID(), c.blurObsoleteID);
        EXPECT_EQ(c.fourCorner->getID(), c.fourCornerID);
        // The identifier alone would not show a channel hung into the wrong attribute's folder,
        // hence the look at the parent.
        EXPECT_EQ(c.colorSource->getParent(), style->getAttributeFolder(c.index));
    }
}

/// Footage standing in for a texture's media: preroll holds a token per
/// frame time, the prunes let them go.
class FootageNode : public TXTextInput {
public:
    FootageNode() : TXTextInput(TXTextInput_Factory::_instance, KWString("footage"), 0) {}
    std::int64_t prerollBegin(const QVRenderParams& params, FLFrameRequest&, double, RBPrerollSync*) override
    {
        held.push_back(params.getTime());
        // 3 here and 5 from getTokensImage differ from each other and from 0, so each step can
        // tell that the node's own answer came back.
        return 3;
    }
    std::int64_t getTokensImage(const QVRenderParams&, const QVTokenRequestList& requests, FLFrameRequest&) override
    {
        // Only the inner times of a request are held; the outer time plays no part.
        for (const QVTokenRequest& request : requests)
            held.insert(held.end(), request.second.begin(), request.second.end());
        return 5;
    }
    void pruneTokensExceptAtTime(const CMTime& time, const char* reason) override
    {
        std::vector<CMTime> kept;
        // Compares by time and not by representation, so 1/1 and 30/30 count as equal.
        for (const CMTime& t : held)
            if (CMTimeCompare(t, time) == 0)
                kept.push_back(t);
        held = kept;
        reasons.emplace_back(reason);
    }
    void pruneAllTokens(const char* reason) override
    {
        held.clear();
        reasons.emplace_back(reason);
    }
    std::vector<CMTime> held;
    std::vector<std::string> reasons;
};

TEST_F(TXTextStyleTest, AFaceTextureFromFootageKeepsAndLetsGoOfItsMedia)
{
    QVDocument& document = currentDocument();
    QVScene* scene = document.getScene();
    TXTextInput* text = TXTextInput::create(KWString("Text"), 0);
    auto* footage = new FootageNode;
    scene->addRootNode(text);
    scene->addRootNode(footage);
    const std::shared_ptr<TXTextStyle> style = text->getStyleList()[0];
    QVChannelImageWithOptions& face = *style->getFaceTexture();
    QVChannelImageWithOptions& glow = *style->getGlowTexture();
    face.getImage().setObjectID(footage->getObjectID());
    // Frame 12 without a hold: the footage's time is moved but still runs with the layer, so 3 and
    // 4 seconds lead to two different frame times.
    face.getFrameChannel().setValue(kCMTimeZero, 12.0);
    QVRenderParams params;
    params.setTime(CMTimeMake(3, 1));
    FLFrameRequest request;
    const CMTime frame3 = face.getFrame(CMTimeMake(3, 1));
    const CMTime frame4 = face.getFrame(CMTimeMake(4, 1));
    ASSERT_NE(CMTimeCompare(frame3, CMTimeMake(3, 1)), 0) << "the frame moves the footage's time";

    struct Step {
        // The list in a step is what the footage must hold after it. The steps build on one
        // another: the prune to one time can leave frame4 only because the token step before it
        // put it there, so their order must stay.
        const char* what;
        std::function<std::int64_t()> run;
        std::int64_t result;
        std::vector<CMTime> held;
    };
    const QVTokenRequestList requests{{CMTimeMake(4, 1), {CMTimeMake(4, 1)}}};
    const Step steps[] = {
        {"the glow names nothing", [&] { return style->prerollBeginForNode(glow, params, request, 1.0, nullptr); }, 0,
         {}},
        {"preroll holds the footage's frame",
         [&] { return style->prerollBeginForNode(face, params, request, 1.0, nullptr); }, 3, {frame3}},
        {"tokens hold their frame times", [&] { return style->getTokensImageForNode(face, params, requests, request); },
         5, {frame3, frame4}},
        {"pruning all but one time keeps that time's token",
         [&] {
             // The time passed is already the footage's time, and it must arrive unconverted;
             // converted once more it would match no token and the list would end up empty.
             style->pruneTokensExceptAtTimeForNode(face, frame4, "except");
             return std::int64_t{0};
         },
         0, {frame4}},
        {"the style's prune reaches the footage",
         [&] {
             style->pruneAllTokens("all");
             return std::int64_t{0};
         },
         0, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(step.run(), step.result);
        // Stops the test on a wrong number of tokens, as the loop below reads both lists with the
        // same index.
        ASSERT_EQ(footage->held.size(), step.held.size());
        for (std::size_t i = 0; i < step.held.size(); ++i)
            EXPECT_EQ(CMTimeCompare(footage->held[i], step.held[i]), 0) << i;
    }
    EXPECT_EQ(footage->reasons, (std::vector<std::string>{"except", "all"})) << "reasons pass unchanged";
    // The glow names no node, so nobody may be told; the number of reasons stays at 2.
    style->pruneTokensExceptAtTimeForNode(glow, frame4, "nothing");
    EXPECT_EQ(footage->reasons.size(), 2u);
}

TEST_F(TXTextStyleTest, ResettingTheExtrusionPropertiesResetsTheLayers)
{
    QVDocument& document = currentDocument();
    importInto(document, {writeFile("x.txt", "text")});
    TXTextInput& layer = *textLayers(document).front();
    TXTextStyle& style = *layer.getStyleList().front();
    std::vector<std::pair<QVChannel*, double>> changed;
    // Takes the direct children that carry a value; folders fail the cast and are passed over. The
    // channel with kUsedID is left out, so the test says nothing about what a reset does to it.
    for (QVChannelBase* child : style.getExtrusionProperties().getChildren())
        if (auto* channel = dynamic_cast<QVChannel*>(child);
            channel && child->getID() != QV3DExtrusionProperties::kUsedID) {
            changed.emplace_back(channel, channel->getValueAsDouble(kCMTimeZero));
            // Every value is moved by 1 from where a fresh layer has it, say from 10 to 11, so
            // that the reset has something to undo in each channel.
            channel->setValue(kCMTimeZero, changed.back().second + 1.0);
        }
    ASSERT_FALSE(changed.empty());
    TX3DExtrusionPropertiesChannelResetCallback(&style.getExtrusionProperties(), nullptr);
    for (const auto& entry : changed)
        EXPECT_DOUBLE_EQ(entry.first->getValueAsDouble(kCMTimeZero), entry.second) << entry.first->getName().toUTF8();
    // Both arguments may be null; the callback then has to return without touching anything.
    TX3DExtrusionPropertiesChannelResetCallback(nullptr, nullptr);
}

// Each render asks the gradient of its own time; one frame's answer is never
// changed by another's.
TEST_F(TXTextStyleTest, EachTimeGetsItsOwnGradient)
{
    auto style = makeStyle();
    QVChannelGradientPositioned& gradient = *style->getGradientChannel(TXTextStyle::kOutline);
    // Both stops have the same colour, so each sample of the gradient is red and the first one can
    // stand for all.
    gradient.setColorStops({{0.0, 1.0, 0.0, 0.0}, {1.0, 1.0, 0.0, 0.0}});
    std::shared_ptr<QVGradient1D> red = style->getGradient(TXTextStyle::kOutline, kCMTimeZero);
    ASSERT_TRUE(red);
    const float before = red->getSamples()[0];
    gradient.setColorStops({{0.0, 0.0, 0.0, 1.0}, {1.0, 0.0, 0.0, 1.0}});
    std::shared_ptr<QVGradient1D> blue = style->getGradient(TXTextStyle::kOutline, kCMTimeZero);
    // A gradient already handed out must not change when the stops do: another thread may still be
    // drawing with it. The style therefore has to answer the new stops with a new object and not
    // refill the old one.
    EXPECT_EQ(red->getSamples()[0], before) << "the first answer is the first caller's";
    EXPECT_GT(before, 0.5f);
    // The samples start with red, then green and blue, so a blue gradient is low at index 0 and
    // high at index 2.
    EXPECT_LT(blue->getSamples()[0], 0.5f);
    EXPECT_GT(blue->getSamples()[2], 0.5f);
}

// Bringing the gradients up to a time touches only the attributes filled
// with a gradient whose shader exists, face, outline, glow and drop shadow
// alike.
TEST_F(TXTextStyleTest, UpdatingTheGradientsBringsOnlyGradientFillsToTheTime)
{
    auto style = makeStyle();
    const int attributes[] = {TXTextStyle::kFace, TXTextStyle::kOutline, TXTextStyle::kGlow,
                              TXTextStyle::kDropShadow};
    // The fills alternate so that an update that stopped at the first attribute without a gradient
    // would miss the glow, and one that ignored the fill type would reach the outline.
    const int fills[] = {TXTextStyle::kFillGradient, TXTextStyle::kFillColor, TXTextStyle::kFillGradient,
                         TXTextStyle::kFillTexture};
    const CMTime later = CMTimeMake(2, 1);
    for (int i = 0; i < 4; ++i) {
        QVChannelGradientPositioned& gradient = *style->getGradientChannel(attributes[i]);
        // All four get colour stops, including the two not filled with a gradient, so an untouched
        // shader there is due to the fill type and not to an empty gradient.
        gradient.setColorStops({{0.0, 1.0, 0.0, 0.0}, {1.0, 1.0, 0.0, 0.0}});
        style->getColorSourceChannel(attributes[i]).setValue(kCMTimeZero, fills[i]);
        ASSERT_EQ(style->getFillType(attributes[i]), fills[i]);
        // The shaders have to exist before the update, since it passes over attributes without
        // one; this call makes sure of it.
        ASSERT_NE(style->getGradientShader(attributes[i]), nullptr);
        EXPECT_EQ(style->getGradientShader(attributes[i])->getCurrentGradient(), nullptr) << "not updated yet";
    }
    style->updateGradient(later);
    for (int i = 0; i < 4; ++i) {
        const QVGradient1D* current = style->getGradientShader(attributes[i])->getCurrentGradient();
        if (fills[i] != TXTextStyle::kFillGradient) {
            EXPECT_EQ(current, nullptr) << "attribute " << attributes[i] << " is not filled with its gradient";
            continue;
        }
        ASSERT_NE(current, nullptr) << "attribute " << attributes[i];
        EXPECT_GT(current->getSamples()[0], 0.5f) << "red at the time";
    }
    // A second update follows the channel; the other fills stay untouched.
    for (const int attribute : attributes)
        style->getGradientChannel(attribute)->setColorStops({{0.0, 0.0, 0.0, 1.0}, {1.0, 0.0, 0.0, 1.0}});
    // Same time, new stops: the update must compute the gradient again and may not skip it because
    // the time is unchanged.
    style->updateGradient(later);
    for (int i = 0; i < 4; ++i) {
        const QVGradient1D* current = style->getGradientShader(attributes[i])->getCurrentGradient();
        if (fills[i] != TXTextStyle::kFillGradient) {
            EXPECT_EQ(current, nullptr);
            continue;
        }
        ASSERT_NE(current, nullptr);
        EXPECT_LT(current->getSamples()[0], 0.5f) << "attribute " << attributes[i];
        EXPECT_GT(current->getSamples()[2], 0.5f) << "attribute " << attributes[i];
    }
}

TEST_F(TXTextStyleTest, WritingReadingAndWritingAgainGivesTheSameBytes)
{
    auto style = makeStyle();
    style->setFont(KWString("Helvetica-Bold"), true);
    style->setSize(36.0);
    // In terms of the copy flags this is font, size and face: 0x0001 + 0x0002 + 0x0100. Like the
    // other values set here it differs from the default, so reading has to restore it.
    style->setCopyFlags(0x0103);
    style->setPreviewSize(120, 40);
    style->setPresetName(KWString("Headline"));
    // Two keyframes, 12 at one second and -12 at two, so the round trip covers an animated channel
    // and not only constant ones.
    style->getSlantChannel().setValue(CMTimeMake(1, 1), 12.0);
    style->getSlantChannel().setValue(CMTimeMake(2, 1), -12.0);
    style->getAttributeFolder(TXTextStyle::kOutline)->enable(true, false);
    style->set3D(true);
    const std::string first = writeStyle(*style);
    EXPECT_NE(first.find("<material"), std::string::npos) << "3D was on once: the materials are written";

    // Name and instance ID are the same as in the written style, so neither can be the reason for
    // a difference in the bytes.
    auto read = TXTextStyle::create(KWString("s"), style->getInstanceID());
    ASSERT_TRUE(readStyle(first, *read));
    EXPECT_EQ(read->getFontName(), KWString("Helvetica-Bold"));
    EXPECT_EQ(read->getSize(), 36.0f);
    EXPECT_EQ(read->getCopyFlags(), 0x0103u);
    EXPECT_EQ(read->getPreviewWidth(), 120u);
    EXPECT_EQ(read->getPresetName(), KWString("Headline"));
    EXPECT_TRUE(read->is3D());
    // A new style already has its default material. The reader must replace it, or each round of
    // writing and reading would add one more.
    EXPECT_EQ(read->getNumberOfMaterials(), 1u) << "the file's material, not the default one too";
    // Comparing the whole text also covers what the checks above leave out, such as the keyframes
    // and the enabled outline.
    EXPECT_EQ(writeStyle(*read), first);

    // Never 3D: no material element.
    auto flat = makeStyle();
    EXPECT_EQ(writeStyle(*flat).find("<material"), std::string::npos);
}

TEST_F(TXTextStyleTest, AMaterialWithoutPluginNameIsMadeByItsName)
{
    auto style = makeStyle();
    style->set3D(true);
    style->getMaterials()[0]->setName(KWString("Chrome"), false);
    const std::string xml = writeStyle(*style);
    // Makes sure of the case under test: without a plugin name in the file the reader has only the
    // material's name to go by.
    ASSERT_EQ(xml.find("pluginName"), std::string::npos);
    auto read = makeStyle();
    ASSERT_TRUE(readStyle(xml, *read));
    ASSERT_EQ(read->getNumberOfMaterials(), 1u);
    EXPECT_EQ(read->getMaterials()[0]->getName(), KWString("Chrome"));

    // A factory number the file's table does not hold skips the material.
    std::string unknown = xml;
    const std::size_t at = unknown.find("<material");
    // The search starts at the material element, because elements before it can carry a factory
    // number of their own.
    const std::size_t factory = unknown.find("factoryID=\"", at);
    ASSERT_NE(factory, std::string::npos);
    // The text searched for is 11 characters long, so factory + 11 is the first digit and end is
    // the closing quote. With factory at 100 and end at 112 the one digit at 111 is replaced.
    const std::size_t end = unknown.find('"', factory + 11);
    unknown.replace(factory + 11, end - factory - 11, "999");
    auto skipped = makeStyle();
    ASSERT_TRUE(readStyle(unknown, *skipped));
    // The style itself still reads successfully, but it ends up without any material, even the
    // default one. Code that takes the first material of a style read from a file has to allow for
    // that.
    EXPECT_EQ(skipped->getNumberOfMaterials(), 0u);
}

// Fixtures of older files: each was written through the model as the current
// version writes it, then edited by hand to the older form (see the note
// beside each file in tests/data/Letterloom).
TEST_F(TXTextStyleTest, OlderFilesAreConverted)
{
    struct Case {
        const char* file;
        // The expected value depends on the version of the file: 6, 3 and 0.5 are what the blur
        // must be after conversion, the same in x and y since the old channel held a single
        // number.
        double faceBlur; // the 2D face blur after reading
        bool obsoleteHidden;
    };
    const Case cases[] = {
        {"style-v2-face-blur.xml", 6.0, true},
        {"style-v3-face-blur.xml", 3.0, true},
        {"style-v5-face-blur.xml", 0.5, true},
    };
    for (const Case& c : cases) {
        auto style = makeStyle();
        ASSERT_TRUE(readStyle(txtest::readFixture(c.file), *style)) << c.file;
        double x = -1, y = -1;
        style->getBlurChannel(TXTextStyle::kFace).getValue(kCMTimeZero, x, y);
        EXPECT_EQ(x, c.faceBlur) << c.file;
        EXPECT_EQ(y, c.faceBlur) << c.file;
        // The old blur channel stays in the tree after the conversion but is hidden, so that only
        // the 2D blur is offered for editing.
        EXPECT_EQ(style->getObsoleteBlurChannel(TXTextStyle::kFace).testFlag(kQVChannelFlagHidden), c.obsoleteHidden)
            << c.file;
        for (int attribute : {TXTextStyle::kGlow, TXTextStyle::kDropShadow}) {
            const QVChannelEnum& source = style->getColorSourceChannel(attribute);
            EXPECT_FALSE(source.testFlag(kQVChannelFlagHidden)) << c.file;
        }
        EXPECT_TRUE(style->getOutlineMethodChannel().testFlag(kQVChannelFlagHidden)) << c.file;
    }
}

TEST_F(TXTextStyleTest, AVisibleOldTrackingMovesIntoTracking)
{
    auto style = makeStyle();
    ASSERT_TRUE(readStyle(txtest::readFixture("style-v4-tracking.xml"), *style));
    EXPECT_TRUE(style->getV4TrackingChannel().testFlag(kQVChannelFlagHidden));
    QVChannelPercent& tracking = style->getTrackingChannel();
    // Moving the value at one time would leave a single constant; both keyframes have to come
    // across, and at one second the value must be 0.25, shown as 25%.
    EXPECT_EQ(tracking.getNumberOfKeyframes(), 2u) << "the animation came along";
    EXPECT_NEAR(tracking.getValueAsDouble(CMTimeMake(1, 1)), 0.25, 1e-12);
    // Hidden colour sources of the glow and the drop shadow become hidden for
    // now.
    EXPECT_TRUE(style->getColorSourceChannel(TXTextStyle::kGlow).testFlag(kQVChannelFlagHiddenForNow));
    EXPECT_FALSE(style->getColorSourceChannel(TXTextStyle::kGlow).testFlag(kQVChannelFlagHidden));
}

TEST_F(TXTextStyleTest, TheLayoutHashLeavesOutWhatDoesNotMoveGlyphs)
{
    // Both helpers start with a new stream on each call, so two hashes can differ only through the
    // style. They hash at time zero, the time the edits are made at.
    auto layoutHash = [](TXTextStyle& style) {
        KWHashWriteStream stream;
        style.calcHashForStateAffectingLayout(stream, kCMTimeZero);
        return stream.getHash();
    };
    auto stateHash = [](TXTextStyle& style) {
        KWHashWriteStream stream;
        QVRenderParams params;
        params.setTime(kCMTimeZero);
        QVObjectList visited;
        style.calcHashForState(stream, params, visited);
        return stream.getHash();
    };
    struct Edit {
        const char* what;
        void (*apply)(TXTextStyle&);
        // True when the edit must change the layout hash. The line runs between what changes how
        // glyphs are placed, such as size, kerning or scale, and what is applied to a placed
        // glyph, such as slant, offset or rotation.
        bool layout;
    };
    const Edit edits[] = {
        {"slant", [](TXTextStyle& s) { s.getSlantChannel().setValue(kCMTimeZero, 10.0); }, false},
        {"offset", [](TXTextStyle& s) { s.getOffsetChannel().getX().setValue(kCMTimeZero, 5.0); }, false},
        {"rotation", [](TXTextStyle& s) { s.getRotationChannel().setValue(kCMTimeZero, 1.0); }, false},
        {"rotation 3D", [](TXTextStyle& s) { s.getRotation3DChannel().getX().setValue(kCMTimeZero, 1.0); }, false},
        {"face opacity",
         [](TXTextStyle& s) { s.getOpacityChannel(TXTextStyle::kFace).setValue(kCMTimeZero, 0.5); }, false},
        {"old tracking in the spacing slot",
         [](TXTextStyle& s) { s.getV4TrackingChannel().setValue(kCMTimeZero, 0.5); }, false},
        {"size", [](TXTextStyle& s) { s.setSize(20.0); }, true},
        {"kerning", [](TXTextStyle& s) { s.getKerningChannel().setValue(kCMTimeZero, 3.0); }, true},
        {"tracking", [](TXTextStyle& s) { s.getTrackingChannel().setValue(kCMTimeZero, 0.1); }, true},
        {"baseline", [](TXTextStyle& s) { s.getBaselineChannel().setValue(kCMTimeZero, 2.0); }, true},
        {"scale", [](TXTextStyle& s) { s.getScaleChannel().getX().setValue(kCMTimeZero, 2.0); }, true},
        {"all caps", [](TXTextStyle& s) { s.getAllCapsChannel().setValue(kCMTimeZero, 1.0); }, true},
        {"extrusion weight",
         [](TXTextStyle& s) { s.getExtrusionProperties().getWeightChannel().setValue(kCMTimeZero, 1.0); }, true},
        {"font", [](TXTextStyle& s) { s.setFont(KWString("Times-Roman"), true); }, true},
    };
    for (const Edit& edit : edits) {
        // A new style for each edit, hashed before and after, so no edit can be masked by the one
        // before it.
        auto style = TXTextStyle::create(KWString("s"), 0);
        const KWHash128 layout = layoutHash(*style);
        const KWHash128 state = stateHash(*style);
        edit.apply(*style);
        // Fails in both directions: if a kerning change left the hash alone, a layout kept under
        // it would be stale, and if a slant change altered it, the text would be laid out again
        // for nothing.
        EXPECT_EQ(layoutHash(*style) != layout, edit.layout) << edit.what;
        EXPECT_NE(stateHash(*style), state) << edit.what << ": every edit changes the state";
    }
}

TEST_F(TXTextStyleTest, HashingIntoAnotherStreamIsABadCast)
{
    auto style = makeStyle();
    std::ostringstream out;
    KWXMLWriteStream xml(out, 5, 10);
    QVObjectList visited;
    // The static hash needs the hash stream and casts the reference it is given, so any caller
    // with a general write stream has to be ready for the exception.
    EXPECT_THROW(style->calcStaticHash(xml, visited), std::bad_cast);
    KWHashWriteStream hash;
    style->calcStaticHash(hash, visited);
    const KWHash128 first = hash.getHash();
    // Hashing again into the same stream must not add to the first result. The reset also means
    // that a caller cannot gather several styles in one stream this way.
    style->calcStaticHash(hash, visited);
    EXPECT_EQ(hash.getHash(), first) << "the stream is reset first";
    style->getSlantChannel().setValue(kCMTimeZero, 3.0);
    style->calcStaticHash(hash, visited);
    EXPECT_NE(hash.getHash(), first);
}

TEST_F(TXTextStyleTest, TheManagersDefaultStyleHasAFont)
{
    TXTextStyleManager* manager = TXTextStyleManager::getInstance();
    ASSERT_TRUE(manager);
    // Asked twice the manager is the same object, so its default style is one shared style as
    // well; a change made to it would be seen by the others who use it.
    EXPECT_EQ(manager, TXTextStyleManager::getInstance());
    const std::shared_ptr<TXTextStyle>& style = manager->getDefaultStyle();
    ASSERT_TRUE(style);
    EXPECT_FALSE(style->isMissingFont());
    EXPECT_EQ(style->getName(), QVLocalizedString("Text Style Name"));
}

namespace {

// Records the objects it is told are going.
class DeletionRecorder : public QVBehavior {
public:
    DeletionRecorder() : QVBehavior(nullptr, KWString("Recorder"), 0) {}
    // Stores the pointer without looking into the object, which is being destroyed at this moment;
    // later it may only be compared.
    void willDeleteObject(QVObjectManipulator* object) override { told.push_back(object); }
    std::vector<QVObjectManipulator*> told;
};

class FlagRecorder : public QVCPPObserver {
public:
    // Flags of several notices are joined together, so the test has to clear them before the part
    // it wants to watch.
    void notify(unsigned int flags) override { all |= flags; }
    unsigned int all = 0;
};

} // namespace

TEST_F(TXTextStyleTest, AnAdoptedStyleTellsItsLayerAndTheEditorThatItGoes)
{
    struct Case {
        // The two outcomes are separate: told is the notice to the layer's behaviours, posted the
        // text edit flag for the editor. A preview style gives the first without the second, and
        // an unadopted copy gives neither.
        const char* what;
        bool adopted;
        bool preview;
        bool noAbort;
        bool told;
        bool posted;
    };
    const Case cases[] = {
        {"adopted", true, false, false, true, true},
        {"adopted, no abort", true, false, true, true, true},
        {"a preview", true, true, false, true, false},
        {"a copy naming the layer", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A document per case, kept by the fixture and made current, so that notices from an
        // earlier case cannot reach this one.
        _owned.push_back(std::make_unique<QVDocument>(true));
        QVDocument& document = *_owned.back();
        _app.setCurrentDoc(&document);
        // The distance of the case from the start of the table is its index, which gives the files
        // the names s0.txt to s3.txt.
        importInto(document, {writeFile(std::string("s") + std::to_string(&c - cases) + ".txt", "text")});
        ASSERT_EQ(textLayers(document).size(), 1u);
        TXTextInput& layer = *textLayers(document).front();
        auto* recorder = new DeletionRecorder();
        layer.addBehavior(recorder, nullptr);
        FlagRecorder flags;
        document.getNotificationManager()->addCPPObserver(&flags, 0);
        // Importing posts notices of its own. They are delivered first and then wiped, so that any
        // flag seen later comes from the style's end.
        document.getNotificationManager()->processNotifications();
        flags.all = 0;

        auto style = std::make_shared<TXTextStyle>(*layer.getStyleList().front());
        EXPECT_EQ(style->getTextLayer(), &layer);  // a copy names its source's layer
        // Naming the layer is not the same as belonging to it. Only setTextLayer adopts the style,
        // and without it the end of a temporary copy would be reported as if the layer had lost a
        // style.
        if (c.adopted)
            style->setTextLayer(&layer);
        style->setPreviewStyle(c.preview);
        if (c.noAbort)
            style->setNoAbort();
        // The address is taken while the style exists; after the reset it serves for comparison
        // alone.
        const QVObjectManipulator* going = style.get();
        // This is the only owner, so the destructor runs right here, and the behaviour is told
        // before the next line.
        style.reset();
        // The flag for the editor is queued and arrives only when the notices are processed.
        document.getNotificationManager()->processNotifications();

        EXPECT_EQ(recorder->told.size(), c.told ? 1u : 0u);
        if (!recorder->told.empty()) {
            EXPECT_EQ(recorder->told.front(), going);
        }
        EXPECT_EQ((flags.all & kQVNotifyTextEdit) != 0, c.posted);
        // The observer is a local of this turn while the document lives on in the fixture, so
        // leaving it registered would make a later notice call a dead object.
        document.getNotificationManager()->removeCPPObserver(&flags);
    }
}

TEST_F(TXTextStyleTest, ABehaviourChangingStateIsAlwaysAccepted)
{
    QVDocument& document = currentDocument();
    importInto(document, {writeFile("b.txt", "text")});
    TXTextStyle& style = *textLayers(document).front()->getStyleList().front();
    // This behaviour belongs to no layer, so the answer cannot depend on a link between it and the
    // style.
    DeletionRecorder other;
    EXPECT_TRUE(style.behaviorChangedState(&other));
    EXPECT_TRUE(style.behaviorChangedState(nullptr));
}

TEST_F(TXTextStyleTest, AnAdoptedStyleCancelsRunningEvaluationJobsUnlessToldNotTo)
{
    for (const bool noAbort : {false, true}) {
        SCOPED_TRACE(noAbort ? "no abort" : "abort");
        QVDocument& document = currentDocument();
        importInto(document, {writeFile(std::string("j") + (noAbort ? "1" : "0") + ".txt", "text")});
        TXTextInput& layer = *textLayers(document).front();
        // A copy that is then adopted, so that the test controls its last owner and with it the
        // moment of its destruction.
        auto style = std::make_shared<TXTextStyle>(*layer.getStyleList().front());
        style->setTextLayer(&layer);
        if (noAbort)
            style->setNoAbort();

        // A job that runs until the test lets it finish.
        std::promise<void> running, release;
        // A shared future can be copied into the callback, which a plain future cannot.
        std::shared_future<void> released = release.get_future().share();
        NBRef<NBUserJob> job = NBMakeRef<NBUserJob>();
        job->SetNotifyFunc([&running, released](NBUserJob* j) {
            // The callback may be called for other states too. Without this test a second
            // set_value would throw, and the job could block before it was running.
            if (j->GetState() != NBUserJob::kStateExecuting)
                return;
            running.set_value();
            released.wait();
        });
        ASSERT_EQ(RSNBRenderQueue::EnqueueUserJob(job.get(), RSNBRenderQueue::_evalQueueID), 0);
        // Waits until the job is executing; otherwise the style could go while the job was still
        // queued, which is a different case.
        running.get_future().wait();
        style.reset();
        // Looked at while the job is still blocked, so it cannot have ended by itself: cancelled
        // or not is the effect of the style's destructor alone.
        EXPECT_EQ(job->IsCancelled(), !noAbort);
        // The cancel only marks the job, whose callback still waits, so it has to be released in
        // either case or the next line would never return. The wait also keeps the two promises
        // alive until the job is done with them.
        release.set_value();
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
    }
    // After both turns the queue is idle, and it is shut down so that its threads do not run on
    // into other tests.
    RSNBRenderQueue::shutdown();
}

} // namespace txtextstyle_test
