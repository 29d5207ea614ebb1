// What a text layer answers before a render and for masks, effects, search,
// notifications and glyph counts: type-on factors, the host's answer to a
// source-object request against case and the layer's time extent, the mask
// and effect switches, text search over the paragraphs, the display-aspect
// change, gradient channels and the shaper's glyph count.

#include "TextLayerFixture.h"

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Behaviors/QVBehavior.h>

#include <Talvex/Application/Factories/QVMaterialLayerSequenceFolder_Factory.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>
#include <Talvex/CompositorObject/QVMaterialLayerSequenceFolder.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentInterfaceHooks.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <cmtime/KWTimeRange.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelRef.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace txtextlayoutnotifications_test {

// Exercises a text layer through its public calls and compares each answer with tables worked out
// by hand. Tests get their layer in two main ways: laidOutLayer hands over one that the test owns
// and that sits in no scene, while sceneLayer imports one into the current document's scene, for
// answers that depend on time or paragraphs. Tests about notifications or object registration make
// a document of their own and add a layer to its scene as a root node. Inputs are mostly set by
// writing channels found by identifier. Order matters throughout: a layer is laid out, or pending
// flags are drained, before a check that something became dirty or was posted.
class TXTextLayoutNotificationsTest : public txtest::TextLayerFixture {
protected:
    // Looks the identifier up at any depth below the layer's object folder. The cast gives null
    // when the node found is not a QVChannel, and most callers use the result directly, so the
    // identifier has to name a real channel of the layer.
    static QVChannel* channel(TXTextLayout& layer, std::uint32_t id)
    {
        return dynamic_cast<QVChannel*>(layer.getObjectFolder().getDescendant(id));
    }

    /// A text layer of the current document's scene lasting one second at
    /// 30 frames a second.
    TXTextInput& sceneLayer(const std::string& text)
    {
        QVDocument& document = currentDocument();
        QVScene* scene = document.getScene();
        // The host-answer test turns frame numbers into times by dividing by 30, so this rate and
        // that division must change together.
        scene->getSettings().setFrameRate(30.0, false);
        // One second is 600 ticks of 600, or 20 ticks a frame at 30 frames a second. Frames 0 to
        // 29 start inside the range, and frame 30 starts exactly on its end, which is outside.
        const KWTimeRange second(kCMTimeZero, CMTimeMakeWithSeconds(1.0, 600));
        scene->setTimeRange(second);
        scene->setPlayRange(second);
        // The text goes through a real file import. A test may call this several times, so the
        // layer wanted is the last one listed; the caller gets a reference and must not delete it.
        importInto(document, {writeFile("layer.txt", text)});
        return *textLayers(document).back();
    }
};

TEST_F(TXTextLayoutNotificationsTest, TypeOnFactorsFollowStartEndAndFade)
{
    // Eight characters; start 0.3 × 8 = 2.4, end 0.7 × 8 = 5.6.
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"abcdefgh", "DejaVuSans", 24);
    channel(*layer, TXTextLayout::kTypeOnStartID)->setInitialValue(0.3);
    channel(*layer, TXTextLayout::kTypeOnEndID)->setInitialValue(0.7);
    // With fading, a character's factor is the part of its unit slot that lies between start and
    // end. Character 2 spans 2 to 3 and is covered from 2.4, which gives 0.6; character 5 spans 5
    // to 6 and is covered up to 5.6, also 0.6. The first loop never sets the fade channel, so it
    // also checks that fading is on by default.
    const double faded[8] = {0, 0, 0.6, 1, 1, 0.6, 0, 0};
    // Without fading, a partly covered character is all or nothing, and the two ends differ:
    // character 2, cut by the start, is hidden, while character 5, cut by the end, is fully shown.
    const double sharp[8] = {0, 0, 0, 1, 1, 1, 0, 0};
    for (std::uint32_t i = 0; i < 8; ++i)
        EXPECT_NEAR(layer->computeTypeOnFactor(i, kCMTimeZero), faded[i], 1e-12) << i;
    channel(*layer, TXTextLayout::kTypeOnFadeInID)->setInitialValue(0.0);
    for (std::uint32_t i = 0; i < 8; ++i)
        EXPECT_NEAR(layer->computeTypeOnFactor(i, kCMTimeZero), sharp[i], 1e-12) << i;
    // Whole-number bounds: start exactly 2 hides 0 and 1 only.
    channel(*layer, TXTextLayout::kTypeOnStartID)->setInitialValue(0.25);
    channel(*layer, TXTextLayout::kTypeOnEndID)->setInitialValue(1.0);
    EXPECT_EQ(layer->computeTypeOnFactor(1, kCMTimeZero), 0.0);
    EXPECT_EQ(layer->computeTypeOnFactor(2, kCMTimeZero), 1.0);
    EXPECT_EQ(layer->computeTypeOnFactor(7, kCMTimeZero), 1.0);
    // Index 8 is one past the last of the eight characters. It answers 0 even though the end is at
    // 1.0, so an index beyond the text counts as not typed yet.
    EXPECT_EQ(layer->computeTypeOnFactor(8, kCMTimeZero), 0.0);
}

TEST_F(TXTextLayoutNotificationsTest, PreparingARenderSetsTypeOnFactorsExceptForScrollAndCrawl)
{
    for (const int method : {0, 1, 3, 4}) {
        std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"abcd", "DejaVuSans", 24);
        // Half of four characters is 2, so characters 0 and 1 are shown and 2 and 3 are hidden.
        channel(*layer, TXTextLayout::kTypeOnEndID)->setInitialValue(0.5);
        layer->getLayoutMethodChannel().setValue(kCMTimeZero, method);
        layer->prepareForRender(QVRenderParams{QVRenderState(kCMTimeZero)});
        ASSERT_EQ(layer->getTextObjects().size(), 4u) << method;
        // Methods 3 and 4 are the exempt ones: their text objects keep a factor of 1.0 whatever
        // the type-on channels say. Character 1 is 1.0 under every method here, so character 3 is
        // the one that tells the two groups apart.
        const bool set = method != 3 && method != 4;
        EXPECT_EQ(layer->getTextObjects()[1]->typeOnFactor, 1.0) << method;
        EXPECT_EQ(layer->getTextObjects()[3]->typeOnFactor, set ? 0.0 : 1.0) << method;
    }
}

TEST_F(TXTextLayoutNotificationsTest, AHostsAnswerIsAppliedWithinTheLayersTimeAndNotForCaseAlone)
{
    struct Case {
        const char* response;
        int frame;
        const char16_t* expected;
    };
    const char16_t* request = u"@#$sourceObject_Title";
    // An answer replaces the layer's string only when it differs from the request by more than
    // case and the render time falls in the layer's extent. In the other rows the layer must still
    // hold the request itself.
    const Case cases[] = {
        {"@#$SOURCEOBJECT_title", 0, request}, // the string but for case
        {"From the host", 0, u"From the host"},
        {"From the host", 29, u"From the host"}, // the last frame
        {"From the host", 30, request},          // one frame later
    };
    for (const Case& c : cases) {
        // Each case takes a fresh layer, because an applied answer overwrites the string and would
        // leave the next case without its request.
        TXTextInput& layer = sceneLayer("x");
        layer.setString(KWString(request), false);
        layer.setSrcObjectStringResponseString(KWString(c.response));
        // Half a frame in: the time is floored to its frame.
        const CMTime t = CMTimeMakeWithSeconds((c.frame + 0.5) / 30.0, 6000);
        layer.prepareForRender(QVRenderParams{QVRenderState(t)});
        EXPECT_EQ(layer.getString().utf16(), std::u16string(c.expected)) << c.response << " at frame " << c.frame;
    }
}

TEST_F(TXTextLayoutNotificationsTest, TheMaskAlertGivesTheTextLayersReasonToTheDocumentsWindow)
{
    std::vector<std::map<std::string, std::string>> shown;
    // The hooks are static to QVObjCDocument, not held by one window, so the earlier set is kept
    // and put back at the end. The replacement captures a local vector by reference and must not
    // stay installed after this test.
    const QVDocumentInterfaceHooks saved = QVObjCDocument::interfaceHooks();
    QVDocumentInterfaceHooks hooks = saved;
    hooks.showAlert = [&](QVObjCDocument&, const std::map<std::string, std::string>& alert) { shown.push_back(alert); };
    QVObjCDocument::setInterfaceHooks(hooks);
    {
        // The inner block ends the window's life while the recording hook is still installed,
        // before the saved hooks return.
        QVObjCDocument window;
        TXTextLayout* layer = TXTextLayout::create(KWString("Text"), 0);
        // The layer is given no window directly. Being in the scene of the window's document is
        // what lets its alert reach the hook.
        window.getDocument()->getScene()->addRootNode(layer);
        layer->displayMaskAlert();
        ASSERT_EQ(shown.size(), 1u);
        // Comparing with localized strings keeps the check independent of the language in use. The
        // title and button texts speak of disabled masks in general; the information text is the
        // one specific to text layers.
        EXPECT_EQ(shown[0].at("title"), QVLocalizedString("Disabled masks title").toUTF8());
        EXPECT_EQ(shown[0].at("ok"), QVLocalizedString("Disabled masks OK").toUTF8());
        EXPECT_EQ(shown[0].at("info"), QVLocalizedString("Disabled text masks information").toUTF8());
    }
    QVObjCDocument::setInterfaceHooks(saved);
}

TEST_F(TXTextLayoutNotificationsTest, MasksAndEffectsFollowTheFlattenSwitch)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"ab", "DejaVuSans", 24);
    EXPECT_FALSE(layer->acceptsShapeMasks());
    EXPECT_TRUE(layer->restrictImageMaskToStencil());
    EXPECT_TRUE(layer->areEffectsAppliedInScreenSpace());
    // One switch turns all three answers over. Shape masks are accepted only with it on, while the
    // stencil restriction and screen-space effects hold only with it off, which is the state of a
    // new layer.
    channel(*layer, TXTextLayout::kFlattenID)->setInitialValue(1.0);
    EXPECT_TRUE(layer->acceptsShapeMasks());
    EXPECT_FALSE(layer->restrictImageMaskToStencil());
    EXPECT_FALSE(layer->areEffectsAppliedInScreenSpace());
}

TEST_F(TXTextLayoutNotificationsTest, SearchFindsMatchesPerParagraphByCaseAndWholeWords)
{
    TXTextInput& layer = sceneLayer("Hello hello\nshell, hello!");
    // Searching goes through the paragraph styles, so the layout that divides the text at the line
    // break comes first.
    layer.doLayout(QVRenderState(kCMTimeZero));
    ASSERT_EQ(layer.getParagraphStyles().size(), 2u);
    const std::uint32_t id = layer.getLockingID();
    struct Case {
        const char16_t* needle;
        unsigned options;
        std::vector<RBTextSearchResult> expected;
    };
    // Each result gives the first and last matching index, the last one included, then the layer's
    // locking identifier. Indices run through the whole text and count the line break at 11, so
    // the shell of the second paragraph is 12 to 16. Option bit 1 makes case matter and bit 2 asks
    // for whole words; 3 sets both. An empty needle finds nothing.
    const Case cases[] = {
        {u"hello", 0, {{0, 4, id, 0}, {6, 10, id, 0}, {19, 23, id, 0}}},
        {u"hello", 1, {{6, 10, id, 0}, {19, 23, id, 0}}},
        {u"ELL", 0, {{1, 3, id, 0}, {7, 9, id, 0}, {14, 16, id, 0}, {20, 22, id, 0}}},
        {u"ell", 2, {}},
        {u"shell", 2, {{12, 16, id, 0}}},
        {u"hello", 3, {{6, 10, id, 0}, {19, 23, id, 0}}},
        {u"", 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<RBTextSearchResult> results;
        layer.getSearchResults(results, KWString(c.needle), c.options);
        EXPECT_EQ(results, c.expected) << "options " << c.options;
        // Asked again, the kept matches answer.
        std::vector<RBTextSearchResult> again;
        layer.getSearchResults(again, KWString(c.needle), c.options);
        EXPECT_EQ(again, c.expected);
        // Only the case bit is passed on, so a whole-word case is asked here as a plain substring.
        // With option 2, "ell" has no whole-word match but is still found inside the words, hence
        // the second half of the expectation.
        EXPECT_EQ(layer.hasAtLeastOneInstanceOf(KWString(c.needle), c.options & 1u), !c.expected.empty() ||
                                                                                      (c.options & 2u) != 0)
            << "the whole-word rule does not apply";
    }
    // Clearing must both empty each paragraph's kept matches and mark them stale. An empty list
    // that still counted as current would be taken as the answer to the next search.
    layer.clearSearchResults();
    for (const auto& paragraph : layer.getParagraphStyles()) {
        EXPECT_TRUE(paragraph->getSearchResults().empty());
        EXPECT_TRUE(paragraph->areSearchResultsStale());
    }
    EXPECT_FALSE(layer.hasAtLeastOneInstanceOf(KWString(u"absent"), 0));
}

TEST_F(TXTextLayoutNotificationsTest, ADisplayAspectChangeDirtiesEveryParagraphAndTheLayout)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"a\nb", "DejaVuSans", 24);
    // Layout and paragraphs have to start clean, or the flags checked after the aspect change
    // would prove nothing.
    ASSERT_FALSE(layer->isLayoutDirty());
    for (const auto& paragraph : layer->getParagraphStyles())
        ASSERT_FALSE(paragraph->isDirty());
    layer->didChangeDisplayAspectRatio();
    EXPECT_TRUE(layer->isLayoutDirty());
    for (const auto& paragraph : layer->getParagraphStyles())
        EXPECT_TRUE(paragraph->isDirty());
    // Flags other than 4 and 8 do nothing; a layer outside a scene has no
    // styles to update.
    layer->notify(2);
    layer->notify(4);
    EXPECT_TRUE(layer->isLayoutDirty());
}

TEST_F(TXTextLayoutNotificationsTest, ALayerHearsItsDocumentWhileItIsInItsScene)
{
    // Declared before the layer so that it is destroyed after it; the layer observes this document
    // during the steps.
    QVDocument document(true);
    QVNotificationManager* notifications = document.getNotificationManager();
    ASSERT_NE(notifications, nullptr);
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"ab", "DejaVuSans", 24);
    EXPECT_EQ(layer->getObservedDocument(), nullptr);
    EXPECT_FALSE(notifications->hasCPPObserver(layer.get()));
    struct Step {
        const char* what;
        std::function<void()> run;
        bool observed;
    };
    // The steps run in order and each starts from the state the one before left. Adding and
    // removing a second time shows that leaving the scene does not stop the layer from observing
    // again later.
    const Step steps[] = {
        {"added to the scene", [&] { document.getScene()->addRootNode(layer.get()); }, true},
        {"a delivery with the style bits", [&] {
             // Posting only leaves the flags pending; processNotifications delivers them. Bits 4
             // and 8 are the ones the layer acts on, and it must still be registered after
             // handling them.
             notifications->postNotification(4 | 8);
             notifications->processNotifications();
         },
         true},
        {"removed from the scene", [&] { document.getScene()->removeRootNode(layer.get()); }, false},
        {"added again", [&] { document.getScene()->addRootNode(layer.get()); }, true},
        {"removed again", [&] { document.getScene()->removeRootNode(layer.get()); }, false},
    };
    for (const Step& step : steps) {
        step.run();
        EXPECT_EQ(notifications->hasCPPObserver(layer.get()), step.observed) << step.what;
        // The link is kept on both sides: the manager lists the layer as an observer and the layer
        // remembers the document. The two must change together at every step.
        EXPECT_EQ(layer->getObservedDocument(), step.observed ? &document : nullptr) << step.what;
    }
}

TEST_F(TXTextLayoutNotificationsTest, AFlatLayerHasNoCustomGradientChannelsAndKeepsSequenceFolderIDs)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"ab", "DejaVuSans", 24);
    std::vector<QVChannelRef> channels;
    layer->getCustomGradientChannels(channels);
    EXPECT_TRUE(channels.empty());
    EXPECT_FALSE(layer->hasCustomGradientChannels());
    EXPECT_FALSE(layer->shouldDrawGradientOSC());
    EXPECT_EQ(layer->openMedia(), 0) << "outside a scene nothing opens";
    // Both folders have identifiers above 9999, 20000 here and 20001 below, so the differing
    // answers can only come from the kind of folder.
    QVMaterialLayerSequenceFolder folder(QVMaterialLayerSequenceFolder_Factory::getInstance(), KWString("Sequence"),
                                         20000, 0);
    EXPECT_FALSE(layer->shouldRenumberChannel(&folder));
    QVChannelFolder plain(QVChannelFolder_Factory::getInstance(), KWString("Plain"), 20001);
    EXPECT_TRUE(layer->shouldRenumberChannel(&plain)) << "identifiers above 9999 are renumbered";
}

// A 3D layer offers the gradients its material layers draw with: none while
// the substance is a plain colour, the substance's gradient once it is
// coloured by one.
TEST_F(TXTextLayoutNotificationsTest, AThreeDLayerOffersTheGradientsItsMaterialLayersDrawWith)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"ab", "DejaVuSans", 24);
    layer->didToggleIs3D(true, false);
    ASSERT_TRUE(layer->is3D());
    QVMaterialSubstanceLayer* substance = GetTopmostSubstanceLayer(layer->getStyleList().front(), 1);
    ASSERT_NE(substance, nullptr);
    substance->makeAllSubstanceChannels(); // as choosing its kind in the inspector does
    // The gradient channel must exist before the plain-colour check. The empty list that follows
    // then comes from the colour type in use and not from a channel that was never made.
    ASSERT_NE(substance->getChildWithID(QVMaterialSubstanceLayer::kPlasticGradientID), nullptr);
    substance->setSubstanceType(QVMaterialSubstanceLayer::kPlastic);
    substance->setPlasticColorType(0);
    std::vector<QVChannelRef> channels;
    layer->getCustomGradientChannels(channels);
    EXPECT_TRUE(channels.empty()) << "a plain colour draws with no gradient";
    EXPECT_FALSE(layer->hasCustomGradientChannels());
    EXPECT_FALSE(layer->shouldDrawGradientOSC());

    substance->setPlasticColorType(1);
    layer->getCustomGradientChannels(channels);
    ASSERT_EQ(channels.size(), 1u);
    // The reference is resolved against the layer's own root channel and must lead to the
    // substance's gradient channel itself, not to a copy or a like-named one.
    EXPECT_EQ(channels[0].getChannel(layer->getRootChannel()),
              substance->getChildWithID(QVMaterialSubstanceLayer::kPlasticGradientID));
    EXPECT_TRUE(layer->hasCustomGradientChannels());
    EXPECT_TRUE(layer->shouldDrawGradientOSC());

    // The substance is still coloured by its gradient at this point, so the empty list shows that
    // a flat layer ignores its material layers altogether.
    layer->didToggleIs3D(false, false);
    // Emptied first, so that the reference left from the 3D check cannot be mistaken for a new
    // answer.
    channels.clear();
    layer->getCustomGradientChannels(channels);
    EXPECT_TRUE(channels.empty()) << "flat text offers none";
}

// The count is neither of characters drawn with ligatures nor of UTF-16 units. "fi" stays 2 and
// "office" stays 6 where a joined form would give fewer, yet e followed by U+0301 is two units and
// counts as 1.
TEST_F(TXTextLayoutNotificationsTest, TheGlyphCountOfAStringHasNoLigatures)
{
    struct Case {
        const char16_t* text;
        std::uint32_t glyphs;
    };
    // A base letter and its combining accent: one glyph where the face has
    // the composed letter.
    for (const Case& c : {Case{u"Hello", 5}, Case{u"fi", 2}, Case{u"office", 6}, Case{u"", 0},
                          Case{u"e\u0301", 1}})
        EXPECT_EQ(TXTextLayout::GetGlyphCountForString(KWString(c.text)), c.glyphs)
            << std::string(KWString(c.text).toUTF8());
}

TEST_F(TXTextLayoutNotificationsTest, ACopyOnWriteGivesItsStylesIdentifiersAboveTheLayers)
{
    // The offset puts the layer's identifier far beyond the number nextID returns, and the last
    // check wants the style's new identifier above even that.
    const std::uint32_t objectID = QVChannelBase::nextID() + 100000;
    std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), objectID));
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->getInstanceID(), objectID);
    const std::uint32_t before = layer->getStyleList().front()->getRootChannel()->getID();
    layer->didCreateCopyForCopyOnWrite();
    // Read again through the style list, not through a pointer kept from before, so the check
    // holds whether the style was renumbered or replaced by another.
    const std::uint32_t after = layer->getStyleList().front()->getRootChannel()->getID();
    EXPECT_NE(after, before);
    EXPECT_GT(after, objectID);
}

// A behaviour reporting the sequence channels it switches on.
class SequenceBehavior : public QVBehavior {
public:
    explicit SequenceBehavior(std::vector<std::uint32_t> on) : QVBehavior(nullptr, KWString("Sequence"), 0), _on(on) {}
    // Only the first argument is looked up; the other two make no difference. A behaviour built
    // with an empty list switches nothing on.
    bool isTextSequenceChannelEnabled(std::uint32_t a, std::uint32_t, std::uint32_t) override
    {
        return std::find(_on.begin(), _on.end(), a) != _on.end();
    }

private:
    std::vector<std::uint32_t> _on;
};

TEST_F(TXTextLayoutNotificationsTest, ABehaviourWithTheSequence3DChannelOnMakesTheLayer3D)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"ab", "DejaVuSans", 24);
    EXPECT_FALSE(layer->is3D());
    EXPECT_FALSE(layer->hasSequenceCharacterOffset());
    EXPECT_FALSE(layer->isStyleEnabledBySequenceBehavior(1031, kCMTimeZero));
    // Channel 1031 alone gives the layer a sequence character offset but leaves it flat, which
    // separates the two effects before 1046 is added.
    layer->addBehavior(new SequenceBehavior({1031}), nullptr);
    EXPECT_FALSE(layer->is3D());
    EXPECT_TRUE(layer->hasSequenceCharacterOffset());
    EXPECT_TRUE(layer->isStyleEnabledBySequenceBehavior(1031, kCMTimeZero));
    EXPECT_FALSE(layer->isStyleEnabledBySequenceBehavior(1046, kCMTimeZero));
    layer->addBehavior(new SequenceBehavior({1046}), nullptr);
    EXPECT_TRUE(layer->is3D()) << "its only 3D switch is the behaviour's";
    // The style stays flat, so the layer's own is3D takes its behaviours into account as well as
    // its styles. Code that asks only the style would miss this case.
    EXPECT_FALSE(layer->getStyleList().front()->is3D());
}

// The layer offers its render space and facing the camera only for text
// drawn as one image, and aligning to the path only while the
// glyphs face the camera; each update tells the document and lays the text
// out again.
TEST_F(TXTextLayoutNotificationsTest, HiddenChannelsFollowFlatteningAndFacingTheCamera)
{
    QVDocument document(true);
    QVNotificationManager* notifications = document.getNotificationManager();
    ASSERT_NE(notifications, nullptr);
    TXTextInput& layer = *TXTextInput::create(KWString("Shown or hidden"), 0);
    document.getScene()->addRootNode(&layer);
    layer.setText(kCMTimeZero, KWString("Shown or hidden"));
    QVChannel* flatten = channel(layer, TXTextLayout::kFlattenID);
    QVChannel* face = channel(layer, TXTextLayout::kFaceCameraID);
    QVChannelBase* renderSpace = layer.getObjectFolder().getChildWithID(TXTextLayout::kRenderSpaceID);
    QVChannelBase* align = layer.getPathFolder().getChildWithID(TXTextLayout::kPathAlignToPathID);
    ASSERT_TRUE(flatten && face && renderSpace && align);
    const std::vector<std::pair<const char*, QVChannelBase*>> followFlattening = {{"render space", renderSpace},
                                                                                  {"face camera", face}};

    struct Case {
        const char* what;
        int method;
        // The first two are inputs and the last is the expected result: flattened is true when the
        // switch is on or the method is scroll or crawl. The scroll and crawl rows leave the
        // switch off to show that the method is enough.
        bool flatten, faceCamera, flattened;
    };
    const Case cases[] = {
        {"type", TXTextLayout::kLayoutType, false, false, false},
        {"type, flattened", TXTextLayout::kLayoutType, true, true, true},
        {"paragraph, facing the camera", TXTextLayout::kLayoutParagraph, false, true, false},
        {"scroll", TXTextLayout::kLayoutScroll, false, false, true},
        {"crawl, facing the camera", TXTextLayout::kLayoutCrawl, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        layer.setLayoutMethod(c.method);
        flatten->setValue(kCMTimeZero, c.flatten ? 1.0 : 0.0);
        face->setValue(kCMTimeZero, c.faceCamera ? 1.0 : 0.0);
        // Setting the method and channels may itself dirty the layout and post flags. Laying out
        // and draining the notifications first means that whatever is found after
        // updateHiddenChannels was caused by that call.
        layer.doLayout(QVRenderState(kCMTimeZero));
        notifications->processNotifications();
        ASSERT_FALSE(layer.isLayoutDirty());
        ASSERT_EQ(notifications->getPendingFlags() & 0x20u, 0u);

        layer.updateHiddenChannels(false);
        EXPECT_EQ(layer.isFlattened(), c.flattened);
        for (const auto& [name, shown] : followFlattening)
            EXPECT_EQ(shown->testFlag(kQVChannelFlagHidden), !c.flattened) << name;
        EXPECT_EQ(layer.arePathChannelsFlattened(), c.flattened);
        // This depends on the face-camera value alone, not on flattening. In the paragraph case
        // the face-camera channel is itself hidden, yet its value is still 1, so aligning to the
        // path stays visible.
        EXPECT_EQ(align->testFlag(kQVChannelFlagHidden), !c.faceCamera);
        EXPECT_NE(notifications->getPendingFlags() & 0x20u, 0u);
        EXPECT_TRUE(layer.isLayoutDirty());
    }
}

// Ten characters: the type-on table's cases for start and end as fractions
// of the character count, with and without fading in, and an end within
// 1e-7 of a whole number counting as that number.
TEST_F(TXTextLayoutNotificationsTest, TypeOnFactorsOfTenCharacters)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"abcdefghij", "DejaVuSans", 24);
    ASSERT_EQ(layer->getNumComposedCharacters(), 10u);
    struct Case {
        double start, end;
        bool fade;
        std::vector<double> factors;
    };
    // A bound of 0.25 falls at 2.5, in the middle of character 2: it gets 0.5 when fading, from
    // either side, and 1 when an end without fading cuts it. In the last row the end is
    // 9.99999995, only 5e-8 short of ten.
    const Case cases[] = {
        {0.0, 0.25, true, {1, 1, 0.5, 0, 0, 0, 0, 0, 0, 0}},
        {0.0, 0.25, false, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
        {0.25, 1.0, true, {0, 0, 0.5, 1, 1, 1, 1, 1, 1, 1}},
        {0.0, 1.0, true, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {0.0, 0.999999995, true, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << " to " << c.end << (c.fade ? " fading" : ""));
        // One layer serves all the cases, so start, end and fade are all written each time and
        // nothing carries over from the row before.
        channel(*layer, TXTextLayout::kTypeOnStartID)->setInitialValue(c.start);
        channel(*layer, TXTextLayout::kTypeOnEndID)->setInitialValue(c.end);
        channel(*layer, TXTextLayout::kTypeOnFadeInID)->setInitialValue(c.fade ? 1.0 : 0.0);
        for (std::uint32_t i = 0; i < 10; ++i) {
            EXPECT_NEAR(layer->computeTypeOnFactor(i, kCMTimeZero), c.factors[i], 1e-6) << i;
        }
    }
}

} // namespace txtextlayoutnotifications_test

namespace txtextlayoutnotifications_test {

TEST_F(TXTextLayoutNotificationsTest, AfterAnUndoTheStylesAndTheirMaterialsBelongToTheSceneAgain)
{
    QVDocument document(true);
    QVScene* scene = document.getScene();
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"ab", "DejaVuSans", 24);
    scene->addRootNode(layer.get());
    // Holding a shared pointer keeps the style, and the raw material pointer taken from it, valid
    // while the scene has forgotten both.
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    ASSERT_FALSE(style->getMaterials().empty());
    QVMaterialBase* material = style->getMaterials().front();
    // Adding the layer registered its materials with the scene. This baseline makes the later null
    // a real change.
    ASSERT_EQ(scene->getObject(material->getInstanceID()), material);
    // The undo swapped the layer's content: the scene had let them go.
    style->unregisterAllMaterials();
    // Style and materials are registered under separate identifiers, so both have to be taken out
    // to reproduce the state after an undo. The two null checks that follow confirm it; otherwise
    // the final checks could pass without didUndoLastChange doing anything.
    scene->unregisterObject(style.get());
    ASSERT_EQ(scene->getObject(material->getInstanceID()), nullptr);
    ASSERT_EQ(scene->getObject(style->getInstanceID()), nullptr);
    layer->didUndoLastChange();
    EXPECT_EQ(scene->getObject(style->getInstanceID()), style.get());
    EXPECT_EQ(scene->getObject(material->getInstanceID()), material);
    // The test owns the layer, which is destroyed before the document, so the scene has to let go
    // of it first.
    scene->removeRootNode(layer.get());
}

} // namespace txtextlayoutnotifications_test
