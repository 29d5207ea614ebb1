// The font row of the inspector on the installed fonts: its layout, the
// mixed display of two objects, the family change that keeps (and clamps)
// the typeface, live preview through the open menu as one undo step, the
// HUD's default font, and a family whose face cannot be opened keeping its
// place in the menu.

#include "support/GoldenImage.h"
#include "support/InstalledApp.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Channels/QVChannelFont.h>
#include <Talvex/Fonts/QVFontMenuImageCacheBuilder.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Fonts/QVCoreTextTypeface.h>
#include <Talvex/Fonts/QVFontCollection.h>
#include <Talvex/UI/QVFontController.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/Fonts/QVFontFace.h>
#include <Talvex/Fonts/QVFontFamily.h>
#include <Talvex/UI/QVFontFamilyPopUpController.h>
#include <Talvex/Fonts/QVFontManager.h>
#include <Talvex/UI/QVTypefacePopUpController.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/QVControllerClasses.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVFactories.h>

#include <typeset/TSFontCatalog.h>
#include <typeset/TSFontFace.h>

#include <runtime/Log.h>
#include <runtime/ManualLoop.h>
#include <runtime/UndoManager.h>
#include <runtime/UserDefaults.h>

#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Menu.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>

#include <gtest/gtest.h>

#include <initializer_list>

#include <memory>
#include <string>
#include <vector>

namespace qvfontcontrollertest {

/// The core delegate, keeping the channel of each edit's end.
struct ClosingDelegate final : QVYtViewCtlrDelegate {
    using QVYtViewCtlrDelegate::QVYtViewCtlrDelegate;
    // Notes the channel first and then passes the call on to the base class, so edits still end as
    // they do with the core delegate. Earlier edits are in the list too, so a test interested in
    // one edit clears it beforehand.
    void controllerDidChangeChannel(QVViewController* c, QVChannelBase* channel) override
    {
        closed.push_back(channel);
        QVYtViewCtlrDelegate::controllerDidChangeChannel(c, channel);
    }
    std::vector<QVChannelBase*> closed;
};

class FontRowTest : public ::testing::Test {
protected:
    // The steps build on one another: the loop is installed before the application and the
    // document, the document is loaded before its layers are collected, and the controller class
    // is registered before makeRow asks for a row. A failed ASSERT leaves SetUp early; Google Test
    // then skips the test body but still runs TearDown, which may find rows, layers and delegate
    // empty.
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        plexatest::installApp(app, previousApp);
        // setSink hands back the sink it replaces, which TearDown installs again. The one set here
        // drops every log line in between.
        sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        std::string why;
        document = std::make_unique<QVObjCDocument>();
        ASSERT_TRUE(document->readFromURL(std::string(PLEXA_TEST_DATA_DIR "/../../samples/hello/hello.plxn"),
                                          kQVProjectTypeIdentifier, &why))
            << why;
        app.setCurrentDoc(document->getDocument());
        // Takes the first two elements in the scene's order and skips other nodes. The pointers
        // are borrowed; the fixture never deletes them.
        for (QVSceneNode* node : scene())
            if (dynamic_cast<QVElement*>(node) && layers.size() < 2)
                layers.push_back(node);
        ASSERT_EQ(layers.size(), 2u);
        // Each of the two layers gets a font channel with ID 90001 in its properties folder. fonts
        // holds plain pointers in the order of layers, and TearDown finds the channels again by
        // that ID to delete them.
        for (QVSceneNode* layer : layers)
            fonts.push_back(new QVChannelFont("Font", &layer->getPropertiesFolder(), 90001, 0));
        QVFontController::registerControllerClass();
        delegate = std::make_unique<ClosingDelegate>(&scene());
        // Families with at least three typefaces and with fewer, for the clamp.
        QVFontCollection* all = QVFontManager::getInstance()->getSystemFonts();
        // rich becomes the index of the first family with three or more typefaces, poor that of
        // the first with fewer: for families of 1, 4 and 2 typefaces, poor is 0 and rich is 1.
        // Either stays -1 when no installed family fits, so a test must check before it uses one
        // as an index.
        for (std::size_t i = 0; i < all->getNumberOfFamilies(); ++i) {
            const std::size_t n = all->getFontFamily(static_cast<int>(i))->getTypefaces().size();
            if (n >= 3 && rich < 0)
                rich = static_cast<int>(i);
            if (n < 3 && poor < 0)
                poor = static_cast<int>(i);
        }
    }
    // Users go before what they use. The rows work with the channels, the contexts and the
    // delegate, so they are destroyed first; the delegate was built on the scene, so it goes
    // before the document that holds the scene.
    void TearDown() override
    {
        rows.clear();
        for (QVSceneNode* layer : layers)
            if (QVChannelBase* c = layer->getPropertiesFolder().getChildWithID(90001)) {
                // Taken out of the folder before the delete, so that the folder is not left with a
                // pointer to a destroyed channel.
                layer->getPropertiesFolder().removeDescendant(c);
                delete c;
            }
        delegate.reset();
        app.setCurrentDoc(nullptr);
        document.reset();
        // Work still queued on the loop runs now, before the previous application is put back and
        // the loop is uninstalled.
        loop.runUntilIdle();
        theApp = previousApp;
        rt::Log::setSink(sink);
        rt::MainLoop::install(nullptr);
    }
    QVScene& scene() { return *document->getDocument()->getScene(); }
    rt::UndoManager& undo() { return *document->undoManager(); }
    QVFontCollection& collection() { return *QVFontManager::getInstance()->getSystemFonts(); }

    /// The row of the first font channel (and of the second when both).
    QVFontController* makeRow(bool both, bool hud = false)
    {
        // The context lives in the fixture because the row is given only a plain pointer to it.
        // Tests also reach the context of the row made last through contexts.back().
        contexts.push_back(std::make_unique<YNBuildContext>(hud, KWString("org.plexa.Talvex")));
        YNBuildContext* context = contexts.back().get();
        context->setDelegate(delegate.get());
        rows.push_back(QVControllerClasses::controllerForChan(fonts[0], context));
        QVViewController* row = rows.back().get();
        row->setDelegate(delegate.get());
        // The second channel is associated before update(), so the first display already covers
        // both objects.
        if (both)
            row->addAssociatedChannel(fonts[1]);
        row->update();
        // The row made for the channel holds the font controller as a child, so it is looked up by
        // type; null means the row has none. The pointer returned is owned through rows, and a
        // test that needs the whole row takes rows.back().
        for (const auto& child : row->controllers())
            if (auto* font = dynamic_cast<QVFontController*>(child.get()))
                return font;
        return nullptr;
    }

    // Declaration order matters here: application is constructed from backend and loop, so both
    // must stand above it, and they are destroyed after it.
    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    rt::Log::Sink sink;
    std::unique_ptr<QVObjCDocument> document;
    std::vector<QVSceneNode*> layers;
    std::vector<QVChannelFont*> fonts;
    // Declared by its base type but always filled with a ClosingDelegate in SetUp, which is what
    // makes the downcast in the menu test valid.
    std::unique_ptr<QVYtViewCtlrDelegate> delegate;
    std::vector<std::unique_ptr<YNBuildContext>> contexts;
    std::vector<std::unique_ptr<QVViewController>> rows;
    int rich = -1, poor = -1;
};

// The channel's double is an index into the system font collection, so tests compare it directly
// with a family's position.
double familyOf(QVChannelFont* f) { return f->getFamilyChannel().getValueAsDouble(kCMTimeZero); }
double typefaceOf(QVChannelFont* f) { return f->getTypefaceChannel().getValueAsDouble(kCMTimeZero); }

TEST_F(FontRowTest, TheRowIsNamedByTheChannelAndSplitsIntoTwoPopUpsThirtyPointsApart)
{
    QVFontController* font = makeRow(false);
    ASSERT_NE(font, nullptr) << "the channel names its row";
    ASSERT_NE(font->familyController(), nullptr);
    ASSERT_NE(font->typefaceController(), nullptr);
    ASSERT_NE(font->paramPulldownController(), nullptr) << "outside a HUD";
    EXPECT_EQ(font->familyController()->popUpButton()->cell().alignment(), ui::TextAlignment::right);
    EXPECT_EQ(font->typefaceController()->popUpButton()->cell().alignment(), ui::TextAlignment::right);
    // Laid out for 252 points before the kit widens the row.
    QVFontController bare(fonts[0], contexts.back().get());
    bare.initWithChan(contexts.back().get());
    EXPECT_EQ(bare.familyController()->view()->frame().width() - bare.typefaceController()->view()->frame().width(),
              30);
    // The width left after 44 points, plus the alignment adjustment, is halved, and 15 points move
    // from the typeface to the family, which gives the difference of 30. For 252 points and an
    // adjustment of p, the halves are 104 + p/2, the family gets 119 + p/2 and the typeface 89 +
    // p/2.
    const double half = (QVFontController::kRowWidth - 44 + YNBuildContext::popupAlignmentAdjustment()) * 0.5;
    EXPECT_DOUBLE_EQ(bare.familyController()->view()->frame().width(), half + 15);
    // The typeface pop-up is placed from the right: its right end is at the adjustment plus the
    // row width less 44, and its own width of half - 15 is taken off to get the left edge.
    EXPECT_DOUBLE_EQ(bare.typefaceController()->view()->frame().minX(),
                     YNBuildContext::popupAlignmentAdjustment() + QVFontController::kRowWidth - 44 - (half - 15));
    // Each button fills its pop-up's view at every width of the value
    // column (narrow ones too), so the two never overlap.
    for (double width : {QVFontController::kRowWidth, 166.0, 290.0}) {
        bare.view()->setFrame(ui::Rect(0, 0, width, bare.view()->frame().height()));
        bare.resizeColumnsLabelWidth(0, width);
        for (QVViewController* c : std::initializer_list<QVViewController*>{bare.familyController(), bare.typefaceController()}) {
            WGPopUpButton* b = c == bare.familyController() ? bare.familyController()->popUpButton()
                                                             : bare.typefaceController()->popUpButton();
            // Button and pop-up view each have their own coordinates, so both rectangles are
            // converted to the window's before they are compared.
            const ui::Rect button = b->convertRectToWindow(b->bounds());
            const ui::Rect box = c->view()->convertRectToWindow(c->view()->bounds());
            EXPECT_DOUBLE_EQ(button.minX(), box.minX()) << width;
            EXPECT_DOUBLE_EQ(button.width(), box.width()) << width;
        }
        const ui::Rect family = bare.familyController()->popUpButton()->convertRectToWindow(
            bare.familyController()->popUpButton()->bounds());
        const ui::Rect typeface = bare.typefaceController()->popUpButton()->convertRectToWindow(
            bare.typefaceController()->popUpButton()->bounds());
        EXPECT_LE(family.maxX(), typeface.minX()) << width;
    }
    // The menus: one family item per family (tags the first typeface's ID),
    // the typefaces of the channel's family.
    WGPopUpButton* families = font->familyController()->popUpButton();
    ASSERT_EQ(families->numberOfItems(), static_cast<int>(collection().getNumberOfFamilies()));
    QVFontFamily* first = collection().getFontFamily(0);
    const auto* typeface = dynamic_cast<const QVCoreTextTypeface*>(first->getTypefaces().front().get());
    EXPECT_EQ(families->itemAtIndex(0)->tag(), static_cast<long>(typeface->getFontID()));
    std::size_t shownFamily = 0, shownTypeface = 0;
    ASSERT_TRUE(fonts[0]->getFontFamilyAndTypefaceIndicesInCollection(&collection(), &shownFamily, &shownTypeface));
    QVFontFamily* shown = collection().getFontFamily(static_cast<int>(shownFamily));
    EXPECT_EQ(families->cell().shownTitle(), shown->getDisplayName().toUTF8());
    EXPECT_EQ(font->typefaceController()->popUpButton()->numberOfItems(),
              static_cast<int>(shown->getTypefaces().size()));
    // The qualified call goes past any override to the group's own calculation, so the font row
    // must not report a minimum of its own.
    EXPECT_EQ(font->suggestedMinParamWidth(), font->QVViewControllerGroup::suggestedMinParamWidth());
    // The group stands for one row: opening every folder passes it by.
    EXPECT_TRUE(font->isCollapsed());
    const std::size_t children = font->controllers().size();
    // On a row that stands for one parameter, twiddle() must change nothing: the children stay and
    // the view remains visible, although the group reports itself as collapsed.
    font->twiddle();
    EXPECT_EQ(font->controllers().size(), children);
    EXPECT_FALSE(font->view()->isHidden());
}

// The font channel type's interface component makes the same row as the
// channel's own name does: label and the two pop-ups; nothing for a channel
// of another type.
TEST_F(FontRowTest, TheFontChannelsInterfaceComponentMakesTheFontRow)
{
    const QVUIComponentRow* entry = nullptr;
    for (const QVUIComponentRow& r : QVCoreUIComponentRows())
        if (std::string(r.component) == "QVFontController_UIComponent")
            entry = &r;
    ASSERT_NE(entry, nullptr);
    std::unique_ptr<QVUIComponent> component = QVMakeCoreUIComponent(*entry);
    auto* parameter = dynamic_cast<QVChannelParameterComponent*>(component.get());
    ASSERT_NE(parameter, nullptr);
    contexts.push_back(std::make_unique<YNBuildContext>(false, KWString("org.plexa.Talvex")));
    YNBuildContext* context = contexts.back().get();
    context->setDelegate(delegate.get());
    std::unique_ptr<QVUIObject> made = parameter->create(fonts[0], context);
    // made keeps ownership of the row; row and value are only borrowed and end with it.
    auto* row = dynamic_cast<QVViewController*>(made.get());
    ASSERT_NE(row, nullptr);
    QVFontController* value = nullptr;
    for (const auto& child : row->controllers())
        if (auto* f = dynamic_cast<QVFontController*>(child.get()))
            value = f;
    ASSERT_NE(value, nullptr);
    EXPECT_NE(value->familyController(), nullptr);
    EXPECT_NE(value->typefaceController(), nullptr);
    EXPECT_NE(value->paramPulldownController(), nullptr) << "outside a HUD";
    EXPECT_EQ(parameter->create(&fonts[0]->getFamilyChannel(), context), nullptr);
}

TEST_F(FontRowTest, DifferentFamiliesShowADashAndAnEmptyDisabledTypefaceMenu)
{
    ASSERT_GE(collection().getNumberOfFamilies(), 2u);
    // Family indices 0 and 1 make the two objects disagree. Without a common family there is no
    // list of typefaces to offer, hence the empty menu below.
    fonts[0]->getFamilyChannel().setValue(kCMTimeZero, 0);
    fonts[1]->getFamilyChannel().setValue(kCMTimeZero, 1);
    QVFontController* font = makeRow(true);
    ASSERT_NE(font, nullptr);
    WGPopUpButton* family = font->familyController()->popUpButton();
    EXPECT_EQ(family->cell().shownTitle(), "-");
    // -1 means that no item is selected; the dash is shown by the cell and is not a menu item.
    EXPECT_EQ(family->indexOfSelectedItem(), -1);
    WGPopUpButton* typeface = font->typefaceController()->popUpButton();
    EXPECT_EQ(typeface->numberOfItems(), 0);
    EXPECT_FALSE(typeface->cell().isEnabled());
    EXPECT_EQ(typeface->cell().shownTitle(), "-");
}

TEST_F(FontRowTest, AFamilyChoiceSetsEveryObjectAndKeepsOrClampsTheTypefacePosition)
{
    if (rich < 0 || poor < 0)
        FAIL() << "needs installed font families with three typefaces and with fewer (scripts/install-deps installs them)";
    QVFontController* font = makeRow(true);
    QVFontFamilyPopUpController* family = font->familyController();
    QVTypefacePopUpController* typeface = font->typefaceController();
    // Selecting an item by code is followed by setChannelValue, which carries the selection over
    // to the channels; the same pair stands for each choice in this test.
    family->popUpButton()->selectItemAtIndex(rich);
    family->setChannelValue(family->popUpButton());
    for (QVChannelFont* f : fonts)
        EXPECT_EQ(familyOf(f), rich);
    typeface->popUpButton()->selectItemAtIndex(2);
    typeface->setChannelValue(typeface->popUpButton());
    EXPECT_EQ(typefaceOf(fonts[0]), 2);
    // Read from the second object, to show that a choice reaches the associated channel as well as
    // the row's own.
    EXPECT_EQ(fonts[1]->getFontName(), collection().getFontFamily(rich)->getTypeface(2)->getSaveName());

    family->popUpButton()->selectItemAtIndex(poor);
    family->setChannelValue(family->popUpButton());
    QVFontFamily* few = collection().getFontFamily(poor);
    // Position 2 does not exist in a family with fewer than three typefaces, so the last one is
    // expected: index 1 for a family of two, index 0 for a family of one.
    const double last = static_cast<double>(few->getTypefaces().size() - 1);
    for (QVChannelFont* f : fonts) {
        EXPECT_EQ(familyOf(f), poor);
        EXPECT_EQ(typefaceOf(f), last) << "clamped and written back";
        EXPECT_EQ(f->getFontName(), few->getTypefaces().back()->getSaveName());
    }
    EXPECT_EQ(typeface->popUpButton()->numberOfItems(), static_cast<int>(few->getTypefaces().size()));
}

TEST_F(FontRowTest, HighlightingFamiliesPreviewsEachAndTheWholeMenuIsOneUndoStep)
{
    ASSERT_GE(collection().getNumberOfFamilies(), 3u);
    fonts[0]->getFamilyChannel().setValue(kCMTimeZero, 0);
    QVFontController* font = makeRow(false);
    WGPopUpButton* button = font->familyController()->popUpButton();
    ui::Menu& menu = *button->menu();
    // Closes the group that holds the edits made so far, so that the undo at the end takes back
    // the menu's changes and not this preparation.
    undo().closeEventGroup();
    const KWString before = fonts[0]->getFontName();
    button->popUp();
    ASSERT_TRUE(menu.isOpen());
    EXPECT_TRUE(font->familyController()->isMenuOpen());
    // Families 1 and 2 are highlighted twice, so going back to one already previewed must set and
    // post it again. The loop is run before each highlight to clear notification 8; a pending one
    // afterwards can then come only from that highlight.
    for (int i : {1, 2, 1, 2}) {
        loop.runUntilIdle();
        ASSERT_FALSE(document->getDocument()->isNotificationPending(8));
        menu.highlighted(menu.items()[static_cast<std::size_t>(i)].get());
        EXPECT_EQ(familyOf(fonts[0]), i) << "previewed";
        EXPECT_EQ(fonts[0]->getFontName(), collection().getFontFamily(i)->getTypefaces().front()->getSaveName());
        EXPECT_TRUE(document->getDocument()->isNotificationPending(8)) << "posted for the canvas at once";
    }
    menu.highlighted(nullptr); // off the items: the family stays
    EXPECT_EQ(familyOf(fonts[0]), 2);
    // The list is emptied just before the menu closes, so what it holds afterwards belongs to the
    // closing edit and not to the previews.
    auto& closing = static_cast<ClosingDelegate&>(*delegate);
    closing.closed.clear();
    menu.closed(); // Escape
    EXPECT_FALSE(font->familyController()->isMenuOpen());
    ASSERT_FALSE(closing.closed.empty());
    // The popped-up button edits the family channel, yet the edit must end on the font channel
    // above it.
    EXPECT_EQ(closing.closed.back(), fonts[0]) << "the menu's edit closes on the font channel it opened on";
    EXPECT_EQ(familyOf(fonts[0]), 2) << "the last previewed family stays";
    undo().closeEventGroup();
    // A single undo goes from family 2 straight to 0. Had each preview been a step of its own, it
    // would have stopped at family 1, the one highlighted before the last.
    undo().undo();
    EXPECT_EQ(familyOf(fonts[0]), 0) << "one step";
    EXPECT_EQ(fonts[0]->getFontName(), before);
}

// Here the two menus differ: when the highlight leaves the items, the family menu keeps the last
// preview, while the typeface menu goes back to position 0. A choice made after that still counts,
// so the test ends at 2.
TEST_F(FontRowTest, TheTypefaceMenuPreviewsTheFirstTypefaceWhenTheHighlightLeavesIt)
{
    if (rich < 0)
        FAIL() << "needs an installed font family with three typefaces (scripts/install-deps installs them)";
    fonts[0]->getFamilyChannel().setValue(kCMTimeZero, rich);
    fonts[0]->getTypefaceChannel().setValue(kCMTimeZero, 2);
    QVFontController* font = makeRow(false);
    ui::Menu& menu = *font->typefaceController()->popUpButton()->menu();
    font->typefaceController()->popUpButton()->popUp();
    menu.highlighted(menu.items()[1].get());
    EXPECT_EQ(typefaceOf(fonts[0]), 1);
    menu.highlighted(nullptr);
    EXPECT_EQ(typefaceOf(fonts[0]), 0);
    // The choice comes before the close, and closing must not undo it.
    menu.chosen(menu.items()[2].get());
    menu.closed();
    EXPECT_EQ(typefaceOf(fonts[0]), 2);
    EXPECT_EQ(fonts[0]->getFontName(), collection().getFontFamily(rich)->getTypeface(2)->getSaveName());
}

TEST_F(FontRowTest, AChoiceInTheHUDBecomesTheDefaultFont)
{
    ASSERT_GE(collection().getNumberOfFamilies(), 2u);
    rt::UserDefaults& defaults = rt::UserDefaults::standard();
    const KWString key = QVFontManager::getInstance()->getDefaultFontKey();
    // The test writes to the standard user defaults, so the old value is kept first. The optional
    // tells a key that was never set from one with a value, and the end of the test sets or
    // removes it accordingly. The checks in between are EXPECTs, which do not leave the test on
    // failure.
    const std::optional<std::string> kept = defaults.stringForKey(key.toUTF8());
    QVFontController* font = makeRow(false, true);
    EXPECT_EQ(font->paramPulldownController(), nullptr) << "no pull-down in a HUD";
    QVFontFamilyPopUpController* family = font->familyController();
    family->popUpButton()->selectItemAtIndex(1);
    family->setChannelValue(family->popUpButton());
    EXPECT_EQ(QVFontManager::getInstance()->getDefaultFont(), collection().getFontFamily(1)->getTypefaces().front()->getSaveName());
    if (kept)
        defaults.setString(key.toUTF8(), *kept);
    else
        defaults.removeObject(key.toUTF8());
}

/// A pop-up over a fixture collection whose second family's face is not
/// installed.
class FixtureFamilyPopUp final : public QVFontFamilyPopUpController {
public:
    FixtureFamilyPopUp(QVChannelBase* channel, YNBuildContext* context, QVFontCollection* fixture)
        : QVFontFamilyPopUpController(channel, context), _fixture(fixture)
    {
    }
    // Replaces the system fonts as the source of the menu. The collection is borrowed and has to
    // outlive the pop-up.
    QVFontCollection* getCurrentCollection() override { return _fixture; }

private:
    QVFontCollection* _fixture;
};

TEST_F(FontRowTest, AFamilyThatCannotBeOpenedKeepsItsPlaceDisabled)
{
    // Families A and C both use the name of an installed font, so they can be opened; B names a
    // face that is not there. The IDs 7001 to 7003 tell the items apart even though A and C share
    // a font.
    const KWString installed = collection().getFontFamily(0)->getTypefaces().front()->getSaveName();
    QVFontCollection fixture(KWString("Fixture"), KWString("Fixture"));
    // The families live on the stack and are handed over by address, to their typefaces as well as
    // to the collection, so they are declared before the pop-up that uses them.
    QVFontFamily a(KWString("A"), KWString("A")), b(KWString("B"), KWString("B")), c(KWString("C"), KWString("C"));
    a.addTypeface(std::make_shared<QVCoreTextTypeface>(KWString("Regular"), installed, 7001, &a));
    b.addTypeface(std::make_shared<QVCoreTextTypeface>(KWString("Regular"), KWString("NoSuchFont-Regular9"), 7002, &b));
    c.addTypeface(std::make_shared<QVCoreTextTypeface>(KWString("Regular"), installed, 7003, &c));
    fixture.addFontFamily(KWString("A"), &a);
    fixture.addFontFamily(KWString("B"), &b);
    fixture.addFontFamily(KWString("C"), &c);
    YNBuildContext context(false, KWString("org.plexa.Talvex"));
    context.setDelegate(delegate.get());
    FixtureFamilyPopUp popUp(&fonts[0]->getFamilyChannel(), &context, &fixture);
    // Called on the finished object, so the virtual call reaches the fixture's collection. During
    // the base class constructor it would not yet reach the override.
    popUp.initWithChan();
    WGPopUpButton* button = popUp.popUpButton();
    ASSERT_EQ(button->numberOfItems(), 3) << "every family keeps its place";
    EXPECT_TRUE(button->itemAtIndex(0)->isEnabled());
    EXPECT_FALSE(button->itemAtIndex(1)->isEnabled());
    EXPECT_EQ(button->itemAtIndex(1)->title(), "B");
    // If B were left out, C would move up to index 1 and every later position would name the wrong
    // family; the channel stores positions, so a disabled item has to hold the place.
    EXPECT_EQ(button->itemAtIndex(2)->tag(), 7003) << "the item after it stands for its own family";
}

TEST_F(FontRowTest, TheRowInAWindowIsTheGoldensWithBothTitlesInTheirPopUps)
{
    fonts[0]->getFamilyChannel().setValue(kCMTimeZero, 0);
    fonts[0]->setFontChannelWithName(fonts[0]->getFontName());
    QVViewController* row = nullptr;
    QVFontController* font = makeRow(false);
    row = rows.back().get();
    // Label and value columns of 110 and 290 points fill the 400-point window exactly.
    row->resizeColumnsLabelWidth(110, 290);
    ui::Window window(application, ui::Rect(0, 0, 400, 22));
    window.setBackgroundColor(ui::Color::white(0.18));
    window.setContentView(row->sharedView());
    const ui::Image shown = ui::offscreen::renderToImage(window);
    auto bitmap = std::make_shared<KWBitmap>(shown.pixelWidth(), shown.pixelHeight(), KWPixelFormat::kRGBA8,
                                             KWColorSpaceCache::sRGB());
    // Copied row by row, four bytes to a pixel, so the two images need not have the same spacing
    // between rows.
    for (int y = 0; y < shown.pixelHeight(); ++y)
        std::copy_n(shown.row(y), 4 * shown.pixelWidth(), bitmap->getRowAddress(y));
    plexa::test::expectGoldenImage(bitmap, std::string(PLEXA_TEST_DATA_DIR) + "/Talvex/UI/font-row.png",
                                   "the font row of a layer");
    // Independently of the golden: each pop-up's title area holds light
    // text pixels, and the strip between the two pop-ups holds none.
    auto inkIn = [&](const ui::Rect& r) {
        // Counts pixels whose first component, red, is above 150. The window's background of white
        // 0.18 lies far below that, so light title text is what gets counted. The rectangle's
        // points are used as pixel positions, which fits a picture with one pixel to a point.
        int ink = 0;
        for (int y = static_cast<int>(r.minY()); y < static_cast<int>(r.maxY()); ++y)
            for (int x = static_cast<int>(r.minX()); x < static_cast<int>(r.maxX()); ++x)
                ink += shown.row(y)[4 * x] > 150 ? 1 : 0;
        return ink;
    };
    for (ui::View* v : {font->familyController()->view(), font->typefaceController()->view()}) {
        const ui::Rect r = v->convertRectToWindow(v->bounds());
        // The inset leaves out the pop-up's outer edge, so its outline cannot pass for a title.
        EXPECT_GT(inkIn(r.insetBy(2, 3)), 10) << "a title";
    }
    const ui::Rect family = font->familyController()->view()->convertRectToWindow(font->familyController()->view()->bounds());
    const ui::Rect typeface =
        font->typefaceController()->view()->convertRectToWindow(font->typefaceController()->view()->bounds());
    // A gap narrower than 2 points is not examined. The strip covers rows 2 to 19 of the 22, which
    // leaves out the top and bottom edges.
    if (typeface.minX() - family.maxX() >= 2) {
        EXPECT_EQ(inkIn(ui::Rect(family.maxX(), 2, typeface.minX() - family.maxX(), 18)), 0);
    }
}

TEST_F(FontRowTest, AResetMakesTheChannelTheRowsOwnAndAnAddAppendsIt)
{
    QVFontController* font = makeRow(false);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->channel(), fonts[0]);
    // The second argument decides: false replaces the row's channel and drops the associated ones,
    // true, as in the later call, appends to the list and leaves the row's own channel alone.
    ASSERT_TRUE(font->addOrResetAssociatedChannel(fonts[1], false, false));
    EXPECT_EQ(font->channel(), fonts[1]) << "the reset channel is the row's own";
    EXPECT_TRUE(font->associatedChannelList().empty()) << "and no other is associated";
    // The pop-ups follow with the new font's family and typeface alone.
    EXPECT_EQ(font->familyController()->channel(), &fonts[1]->getFamilyChannel());
    EXPECT_TRUE(font->familyController()->associatedChannelList().empty());
    EXPECT_EQ(font->typefaceController()->channel(), &fonts[1]->getTypefaceChannel());
    EXPECT_TRUE(font->typefaceController()->associatedChannelList().empty());
    ASSERT_TRUE(font->addOrResetAssociatedChannel(fonts[0], true, false));
    EXPECT_EQ(font->channel(), fonts[1]);
    ASSERT_EQ(font->associatedChannelList().size(), 1u);
    EXPECT_EQ(font->associatedChannelList().front(), fonts[0]);
}

TEST_F(FontRowTest, MovingTheRowToAWindowOfAnotherScaleRedrawsTheFamilyImages)
{
    QVFontController* font = makeRow(false);
    ASSERT_NE(font, nullptr);
    QVViewController* row = rows.back().get();
    // The scale is set before the window is made and shown the row, so the first images are asked
    // for at scale 1.
    backend.setBackingScale(1);
    ui::Window first(application, ui::Rect(0, 0, 400, 22));
    first.setContentView(row->sharedView());
    font->familyController()->update();
    QVFontMenuImageCacheBuilder* builder = QVFontMenuImageCacheBuilder::instance();
    ASSERT_NE(builder, nullptr);
    // The cache is read after the loop has gone idle, so that drawing queued by update() is done
    // by then.
    loop.runUntilIdle();
    // There may be no cache at this point; the scale then counts as 0 and serves just for the
    // failure message.
    const std::shared_ptr<const QVFontMenuImageCache> before = builder->cache();
    const float scaleBefore = before ? before->scaleFactor : 0;

    backend.setBackingScale(3);
    ui::Window second(application, ui::Rect(0, 0, 400, 22));
    second.setContentView(row->sharedView());
    font->familyController()->update();
    loop.runUntilIdle();
    const std::shared_ptr<const QVFontMenuImageCache> after = builder->cache();
    ASSERT_NE(after, nullptr) << "the images are drawn for the new window";
    // At least 3 rather than exactly 3: images drawn at a higher scale are also sharp enough for
    // this window.
    EXPECT_GE(after->scaleFactor, 3.0f) << "at the new window's scale (before: " << scaleBefore << ")";
    backend.setBackingScale(1);
}

TEST_F(FontRowTest, AFolderResetNoticeRebuildsTheTypefaceMenuOfAModifiedFont)
{
    ASSERT_GE(rich, 0);
    ASSERT_GE(poor, 0);
    QVFontCollection& all = collection();
    const int richFaces = static_cast<int>(all.getFontFamily(rich)->getTypefaces().size());
    const int poorFaces = static_cast<int>(all.getFontFamily(poor)->getTypefaces().size());
    fonts[0]->getFamilyChannel().setValue(kCMTimeZero, rich);
    QVFontController* font = makeRow(false);
    ASSERT_NE(font, nullptr);
    WGPopUpButton* typeface = font->typefaceController()->popUpButton();
    ASSERT_EQ(typeface->numberOfItems(), richFaces);

    // The family changes behind the row's back.
    fonts[0]->getFamilyChannel().setValue(kCMTimeZero, poor);
    QVNotificationManager* manager = document->getDocument()->getNotificationManager();
    ASSERT_NE(manager, nullptr);
    // Clears the record of modified channels, which the setValue above may have entered. The first
    // notice then finds the font unmodified and must leave the menu as it was.
    manager->clearLastModifiedChannels();
    font->notify(0x800000);
    EXPECT_EQ(typeface->numberOfItems(), richFaces) << "the font was not modified: the menu stays";
    // Marks the font channel as modified. The notice that follows has the same flag as the first,
    // so this record alone makes the difference between keeping the menu and rebuilding it.
    manager->willModifyChannel(fonts[0], 1);
    font->notify(0x800000);
    EXPECT_EQ(typeface->numberOfItems(), poorFaces) << "the modified font's typefaces";
    // Empties the record again before TearDown deletes the channel it names.
    manager->clearLastModifiedChannels();
}

} // namespace qvfontcontrollertest
