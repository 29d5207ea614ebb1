// The project-conversion sheets: titles made unique with spaces, 64-bit
// tags (an ID of 0xFFFFFFFF is not the new item), the preselection for each
// target and current type, the A/B rule, the summary, Convert and Cancel
// through the document's sheet-end methods, and the function bar's items.

#include "LayerDocumentFixture.h"

#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVConvertProjectToXController.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGTextField.h>

#include <ui/Menu.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Builds the effect, title and transition sheets on a small scene and checks what their pop-ups
// offer and select. Entries are compared by tag, which is an element's object ID or a negative
// number for an entry that stands for no existing element. The first three tests ask for
// contentView() before they touch a pop-up. The last one runs sheets modally, ends them with work
// posted to the loop beforehand, and follows the result code to the document's type.
class ConvertSheetTest : public layerdoc::LayerDocumentFixture {
protected:
    // A negative type leaves an ordinary image, while zero or more makes a drop zone of that type,
    // so passing kPlain differs from passing nothing. The result is null if the layer is not an
    // image element, hence the tests' checks.
    QVImageElement* image(const char* name, int dropZoneType = -1)
    {
        auto* e = dynamic_cast<QVImageElement*>(layer(name));
        if (e && dropZoneType >= 0) {
            e->setIsDropZone(1);
            e->setDropZoneType(dropZoneType);
        }
        return e;
    }
    static std::vector<std::string> titles(const WGPopUpButton& p)
    {
        std::vector<std::string> out;
        for (int i = 0; i < p.numberOfItems(); ++i)
            out.push_back(p.itemAtIndex(i)->title());
        return out;
    }
    static long tag(const WGPopUpButton& p) { return QVConvertProjectToXControllerBase::selectedTag(p); }
    static long id(QVSceneNode* n) { return static_cast<long>(n->getObjectID()); }
    void setType(int type) { objc->getDocument()->setDocumentType(static_cast<QVDocumentType>(type)); }
};

constexpr int kPlain = 0; // a drop zone of no special kind

} // namespace

TEST_F(ConvertSheetTest, TitlesAreMadeUniqueAndTagsKeepLargeIDs)
{
    QVImageElement* a = image("Logo");
    QVImageElement* b = image("Logo");
    // This title already ends in one space. Adding a single space to the repeated Logo would
    // collide with it, so one title has to end in two.
    QVImageElement* c = image("Logo ");
    ASSERT_TRUE(a && b && c);
    QVConvertProjectToEffectController sheet(objc.get());
    ASSERT_NE(sheet.contentView(), nullptr);
    const std::vector<std::string> t = titles(*sheet._effectSourcePopUpBtn);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0], "New Effect Source");
    // Scene order is the layers list's: the last added first.
    std::vector<std::string> names(t.begin() + 1, t.end());
    // Sorted so that the check does not depend on which layer received which title.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Logo", "Logo ", "Logo  "}));
    EXPECT_FALSE(sheet._summaryTextField->stringValue().empty());

    auto item = std::make_shared<ui::MenuItem>("Far", "");
    // Converted from unsigned, the tag is 4294967295 in a 64-bit long. Held in 32 signed bits it
    // would read as -1 and be taken for the new item.
    item->setTag(static_cast<long>(0xFFFFFFFFu));
    sheet._effectSourcePopUpBtn->addMenuItem(item);
    sheet._effectSourcePopUpBtn->selectItemAtIndex(sheet._effectSourcePopUpBtn->numberOfItems() - 1);
    EXPECT_FALSE(sheet.selectedEffectSourceIsNewPlaceholder()) << "0xFFFFFFFF is not -1";
    EXPECT_EQ(sheet.selectedEffectSourceNodeID(), 0xFFFFFFFFu);

    QVConvertProjectToTitleController title(objc.get());
    ASSERT_NE(title.contentView(), nullptr);
    EXPECT_TRUE(title.selectedTitleSourceIsNone()) << "no drop zones: None stays";
    title._titleSourcePopUpBtn->selectItemAtIndex(1);
    EXPECT_TRUE(title.selectedTitleSourceIsNewPlaceholder());
    // The title sheet offers None as well as a new source, so its new entry has a tag of its own,
    // -2 rather than -1.
    EXPECT_EQ(tag(*title._titleSourcePopUpBtn), -2);
}

TEST_F(ConvertSheetTest, ThePreselectionFollowsTheTargetAndTheCurrentType)
{
    QVImageElement* z1 = image("Zone 1", kPlain);
    QVImageElement* z2 = image("Zone 2", kPlain);
    QVImageElement* fx = image("Source", QVImageElement::kDropZoneEffectSource);
    ASSERT_TRUE(z1 && z2 && fx);
    const std::vector<std::uint32_t> zones = scene().getAllDropZones();
    ASSERT_EQ(zones.size(), 3u);
    // Taken from the scene's own list, whose order need not be that of creation, so first is not
    // assumed to be Zone 1.
    const long first = static_cast<long>(zones[0]), second = static_cast<long>(zones[1]);
    struct Case {
        int current;
        long effect, title, a, b;
    };
    // Effect source as A, then the first drop zone unless it is the source.
    const long bAfterSource = zones[0] == fx->getObjectID() ? second : first;
    // Here -1 means that no existing element is preselected: both transition pop-ups for type 2,
    // the effect source for type 3, the title source for type 4. Types 3 and 4 otherwise prefer
    // the element marked as effect source for the first choice, while types 0 to 2 go by position
    // in the list.
    const Case cases[] = {
        {0, first, first, first, second},
        {1, first, first, first, second},
        {2, first, first, -1, -1},
        {3, -1, id(fx), id(fx), bAfterSource},
        {4, id(fx), -1, id(fx), bAfterSource},
    };
    for (const Case& c : cases) {
        setType(c.current);
        // New sheets are made for each case, after the type is set, because the preselection
        // depends on the document's current type.
        QVConvertProjectToEffectController effect(objc.get());
        QVConvertProjectToTitleController title(objc.get());
        QVConvertProjectToTransitionController transition(objc.get());
        ASSERT_NE(effect.contentView(), nullptr);
        ASSERT_NE(title.contentView(), nullptr);
        ASSERT_NE(transition.contentView(), nullptr);
        EXPECT_EQ(tag(*effect._effectSourcePopUpBtn), c.effect) << c.current;
        EXPECT_EQ(tag(*title._titleSourcePopUpBtn), c.title) << c.current;
        EXPECT_EQ(tag(*transition._transitionAPopUpBtn), c.a) << c.current;
        EXPECT_EQ(tag(*transition._transitionBPopUpBtn), c.b) << c.current;
    }
}

TEST_F(ConvertSheetTest, OneDropZoneGoesToAAndTheSameElementInBothResetsTheOther)
{
    QVImageElement* zone = image("Zone", kPlain);
    QVImageElement* other = image("Other");
    ASSERT_TRUE(zone && other);
    QVConvertProjectToTransitionController sheet(objc.get());
    ASSERT_NE(sheet.contentView(), nullptr);
    EXPECT_EQ(tag(*sheet._transitionAPopUpBtn), id(zone));
    // The ordinary image is not offered as a default, so with a single drop zone B stays on its
    // new entry.
    EXPECT_TRUE(sheet.selectedTransitionBIsNewPlaceholder());
    QVConvertProjectToXControllerBase::selectTag(*sheet._transitionBPopUpBtn, id(zone));
    // selectTag moves the selection and sendAction then plays the user's choice, which is when the
    // A/B rule is applied. The pop-up that acted last keeps the element.
    sheet._transitionBPopUpBtn->sendAction();
    EXPECT_TRUE(sheet.selectedTransitionAIsNewPlaceholder()) << "B took A's element";
    QVConvertProjectToXControllerBase::selectTag(*sheet._transitionAPopUpBtn, id(zone));
    sheet._transitionAPopUpBtn->sendAction();
    EXPECT_TRUE(sheet.selectedTransitionBIsNewPlaceholder()) << "A took it back";
    EXPECT_EQ(sheet.selectedTransitionANodeID(), zone->getObjectID());
}

TEST_F(ConvertSheetTest, ConvertAndCancelEndTheSheetAndTheFunctionBarMirrorsTheButtons)
{
    QVImageElement* zone = image("Zone", kPlain);
    ASSERT_TRUE(zone);
    // Fills showConversionSheet, the hook that convertProjectToEffect goes through at the end of
    // this test.
    QVInstallConversionSheets(*objc);
    ASSERT_TRUE(objc->showConversionSheet);
    {
        QVConvertProjectToEffectController sheet(objc.get());
        // Posted before runSheet, which does not return until the sheet ends; the click is then
        // handled inside the modal loop. Cancel gives 0 and Convert 1, and the same sheet can be
        // run again.
        loop.post([&] { sheet._cancelButton->performClick(); });
        EXPECT_EQ(sheet.runSheet(), 0);
        loop.post([&] { sheet._convertButton->performClick(); });
        EXPECT_EQ(sheet.runSheet(), 1);
        const QVKBSItemModel bar = sheet.makeTouchBar();
        EXPECT_EQ(bar.identifier, QVKBSIdentifier("group.ConvertProjectType"));
        ASSERT_EQ(bar.items.size(), 1u);
        EXPECT_EQ(bar.items[0].kind, "alertGroup");
        EXPECT_EQ(bar.items[0].visibilityPriority, 1000);
        ASSERT_EQ(bar.items[0].items.size(), 1u);
        // The nesting is bar, alert group, inner group, then the two buttons with Cancel first.
        // The inner identifier is the bar's with .group added.
        const QVKBSItemModel& group = bar.items[0].items[0];
        EXPECT_EQ(group.identifier, bar.identifier + ".group");
        ASSERT_EQ(group.items.size(), 2u);
        EXPECT_EQ(group.items[0].action, "cancel:");
        EXPECT_EQ(group.items[1].action, "convert:");
        EXPECT_EQ(group.items[1].title, sheet._convertButton->title());
        // An unknown identifier yields an empty model instead of an error.
        EXPECT_TRUE(sheet.touchBarMakeItemForIdentifier("other").identifier.empty());
    }
    // A subclass that supplies only addPopUps compiles, but asking it for a nib name throws, so
    // each concrete sheet needs its own.
    EXPECT_THROW(
        {
            struct Bare : QVConvertProjectToXControllerBase {
                using QVConvertProjectToXControllerBase::QVConvertProjectToXControllerBase;
                void addPopUps(ui::View&) override {}
            } bare(objc.get());
            bare.defaultNibName();
        },
        std::logic_error);
    // The hook: a cancelled sheet converts nothing; Convert makes an effect
    // whose source is the preselected drop zone.
    loop.post([&] { loop.stopModal(0); });
    // The hook makes its own sheet, whose buttons the test cannot reach, so the posted stopModal
    // supplies the result code a button would have given.
    objc->convertProjectToEffect();
    EXPECT_EQ(objc->getDocument()->getDocumentType(), kQVDocumentTypeComposition);
    loop.post([&] { loop.stopModal(1); });
    objc->convertProjectToEffect();
    EXPECT_EQ(objc->getDocument()->getDocumentType(), kQVDocumentTypeEffect);
}
