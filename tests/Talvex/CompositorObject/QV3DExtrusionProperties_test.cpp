// The 3D extrusion properties: defaults, corner sizes, the usage marker,
// copies and the conversions of older files.

#include "../Document/ProjectFileFixture.h"
#include "support/ChannelElementXML.h"

#include <Talvex/Application/Factories/QV3DExtrusionProperties_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>

#include <kernwell/KWSerializer.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelScope.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace qv3dextrusionproperties_test {

// Builds folders, reaches their channels by ID and passes them through XML. The conversion tests
// chain the helpers: write() gives a current element, older() plants a retired parameter in it,
// and read() loads the result into a new folder.
class QV3DExtrusionPropertiesTest : public doctest::ProjectFileFixture {
protected:
    QV3DExtrusionPropertiesTest() : ProjectFileFixture("qvextrusion") {}

    // The folder has no parent and carries ID 89, which the conversion cases use again to find its
    // element in the written XML.
    static QV3DExtrusionProperties make()
    {
        return QV3DExtrusionProperties(KWString("3D"), nullptr, 89, 0, 0);
    }
    // Searches the whole subtree, so nested channels need no path. The ID must name a channel that
    // holds a value: a plain folder fails the cast, and the result is dereferenced.
    static QVChannel& channel(QV3DExtrusionProperties& folder, std::uint32_t id)
    {
        auto* found = dynamic_cast<QVChannel*>(folder.getDescendant(id));
        EXPECT_TRUE(found) << id;
        return *found;
    }
    // Reads enum, bool and number channels alike as a double, which lets a single table of
    // expected values cover them all; an enum gives its index.
    static double at0(QV3DExtrusionProperties& folder, std::uint32_t id)
    {
        return channel(folder, id).getValueAsDouble(kCMTimeZero);
    }

    static std::string write(QV3DExtrusionProperties& folder) { return plexa::test::writtenChannelElement(folder); }

    static bool read(const std::string& xml, QV3DExtrusionProperties& folder)
    {
        return plexa::test::readChannelElement(xml, folder);
    }

    /// The file with a visible parameter element for the channel with this
    /// id inside the parent's element, as an older version wrote it (the
    /// current one no longer saves these channels).
    static std::string older(std::string xml, std::uint32_t parentID, std::uint32_t id, const std::string& value)
    {
        // The closing quote is part of the search text, so ID 8 does not match id="89". The first
        // match counts, so the parent's element must come before any other that has the same ID.
        const std::string opening = "id=\"" + std::to_string(parentID) + "\"";
        const std::size_t at = xml.find(opening);
        EXPECT_NE(at, std::string::npos) << parentID;
        // The next '>' ends the parent's opening tag, so the new parameter becomes its first
        // child. The parent therefore has to be written with a separate closing tag.
        const std::size_t end = xml.find('>', at);
        xml.insert(end + 1, "<parameter name=\"old\" id=\"" + std::to_string(id) + "\" flags=\"0\" value=\"" +
                                value + "\" default=\"0\"/>");
        return xml;
    }
};

TEST_F(QV3DExtrusionPropertiesTest, ANewFolderHasTheDefaults)
{
    QV3DExtrusionProperties folder = make();
    EXPECT_FALSE(folder.isEnabled());
    EXPECT_FALSE(folder.wasEverEnabled());
    struct Row {
        std::uint32_t id;
        double value;
    };
    // Values are listed as doubles whatever the channel type. The usage marker starts at 0, in
    // line with wasEverEnabled() being false above.
    const Row rows[] = {
        {QV3DExtrusionProperties::kDepthID, 10},          {QV3DExtrusionProperties::kDirectionID, 2},
        {QV3DExtrusionProperties::kWeightID, 0},          {QV3DExtrusionProperties::kFrontProfileID, 2},
        {QV3DExtrusionProperties::kBackProfileID, 0},     {QV3DExtrusionProperties::kCornerStyleID, 0},
        {QV3DExtrusionProperties::kLightingStyleID, 1},   {QV3DExtrusionProperties::kLightingIntensityID, 1},
        {QV3DExtrusionProperties::kSelfShadowsOpacityID, 1}, {QV3DExtrusionProperties::kSelfShadowsSoftnessID, 0},
        {QV3DExtrusionProperties::kEnvironmentMapSelectionID, 3},
        {QV3DExtrusionProperties::kEnvironmentIntensityID, 1},
        {QV3DExtrusionProperties::kEnvironmentContrastID, 100},
        {QV3DExtrusionProperties::kEnvironmentSaturationID, 100},
        {QV3DExtrusionProperties::kEnvironmentNormalizationID, 1}, {QV3DExtrusionProperties::kUsedID, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(at0(folder, row.id), row.value) << row.id;
    for (QVChannel2D* edge : {&folder.getFrontSizeChannel(), &folder.getBackSizeChannel()}) {
        double w = 0, d = 0;
        edge->getValue(kCMTimeZero, w, d);
        EXPECT_EQ(w, 4.0);
        EXPECT_EQ(d, 4.0);
        EXPECT_EQ(edge->getX().getSliderMax(), 10.0);
    }
    // A folder's enabled state is not a channel value, so it cannot be a row of the table above.
    EXPECT_FALSE(folder.getDescendant(QV3DExtrusionProperties::kSelfShadowsFolderID)->isEnabled());
    EXPECT_EQ(channel(folder, QV3DExtrusionProperties::kSelfShadowsSoftnessID).getMax(), 500.0);
    EXPECT_EQ(channel(folder, QV3DExtrusionProperties::kEnvironmentIntensityID).getMax(), 1000000.0);
    EXPECT_TRUE(folder.getUsedChannel().testFlag(kQVChannelFlagHidden));
    EXPECT_EQ(folder.getChildWithID(QV3DExtrusionProperties::kAnisotropyEnableID)->getParent(), &folder);
}

TEST_F(QV3DExtrusionPropertiesTest, CornerSizesFollowTheProfiles)
{
    // Back profile numbers are shifted by two against the front ones, because 0 means "same as the
    // front" and the back picture list has two placeholders before Square. Square is thus 0 in
    // front but 2 at the back, and Bevel is 1 in front but 3 at the back.
    struct Case {
        int front, back;
        double backWidth; // back edge size width set before asking
        std::pair<double, double> frontSize, backSize;
    };
    const Case cases[] = {
        {0, 0, 7, {0, 0}, {0, 0}},  // square front: no bevel; the back follows it
        {1, 0, 7, {4, 4}, {4, 4}},  // back follows the bevelled front
        {1, 2, 7, {4, 4}, {0, 0}},  // square back
        {1, 3, 7, {4, 4}, {7, 4}},  // a back of its own
    };
    for (const Case& c : cases) {
        QV3DExtrusionProperties folder = make();
        folder.getFrontProfileChannel().setValue(kCMTimeZero, c.front);
        folder.getBackProfileChannel().setValue(kCMTimeZero, c.back);
        // A width of 7 differs from the default 4, which shows whose size is returned. In case 1/0
        // the back reports the front's {4, 4} although its own width is 7; in case 1/3 it reports
        // its own {7, 4}, the depth still being the default.
        folder.getBackSizeChannel().getX().setValue(kCMTimeZero, c.backWidth);
        EXPECT_EQ(folder.getFrontCornerSize(kCMTimeZero), c.frontSize) << c.front << "/" << c.back;
        EXPECT_EQ(folder.getBackCornerSize(kCMTimeZero), c.backSize) << c.front << "/" << c.back;
    }
}

TEST_F(QV3DExtrusionPropertiesTest, TheRowsNameTheirControllersAndThePopUpsTheirPictures)
{
    QV3DExtrusionProperties folder = make();
    using F = QV3DExtrusionProperties;
    struct Case {
        std::uint32_t id;
        const char* controller;
    } cases[] = {
        {F::kFrontProfileID, "QVChanEnumWithImagesController"},
        {F::kBackProfileID, "QVChanEnumWithImagesController"},
        {F::kEnvironmentMapSelectionID, "QVEnvironmentMapController"},
        {F::kEnvironmentRotationID, "QVEnvironmentRotationController"},
        {F::kAssignmentFolderID, "TXMaterialAssignmentFolderController"},
        {F::kAssignmentValueID, "TXMaterialAssignmentController"},
    };
    // These names are plain strings, which the compiler cannot check against the controllers they
    // refer to, so a changed spelling would show up only here.
    for (const Case& c : cases) {
        QVChannelBase* channel = folder.getDescendant(c.id);
        ASSERT_TRUE(channel) << c.id;
        EXPECT_EQ(channel->getParameterCtlrClassName(), c.controller) << c.id;
    }
    EXPECT_EQ(folder.getAssignmentModeChannel().getLabelCtlrClassName(), "TXMaterialAssignmentLabelController");
    EXPECT_EQ(folder.getFrontProfileChannel().getImages(),
              KWString("Square;Bevel;Round;Concave;Groove;Ridge;Double_Round;Square_Ring;Bevel_Ring;Round_Ring;Outline"));
    EXPECT_EQ(folder.getBackProfileChannel().getImages(),
              KWString("-;-;Square;Bevel;Round;Concave;Groove;Ridge;Double_Round;Square_Ring;Bevel_Ring;Round_Ring;"
                       "Outline"));
    const std::vector<KWString> lighting = QVChannelEnum::splitStrings(folder.getLightingStyleChannel().getImages());
    // Picture positions match the enum values: entry 0 is a placeholder, and the default lighting
    // style 1 falls on the Standard picture. The size must be asserted before entry 11 is read.
    ASSERT_EQ(lighting.size(), 12u);
    EXPECT_EQ(lighting[0], KWString("-"));
    EXPECT_EQ(lighting[1], KWString("Lighting_Style_Standard"));
    EXPECT_EQ(lighting[11], KWString("Lighting_Style_Drama_Top_Right"));
}

TEST_F(QV3DExtrusionPropertiesTest, NormalizationAndEnvironmentType)
{
    QV3DExtrusionProperties folder = make();
    // The same folder is used for every selection, so the step from 7 to 8 also shows that the
    // normalisation returns from 0.2 to 1.
    for (int selection = 0; selection <= 10; ++selection) {
        folder.getEnvironmentMapSelectionChannel().setValue(kCMTimeZero, selection);
        // 0.2 for Softbox_Above (7) and Woods (10), 1 for the others.
        EXPECT_EQ(NormalizationForEnvironmentMap(folder.getEnvironmentMapSelectionChannel()),
                  selection == 7 || selection == 10 ? 0.2 : 1.0)
            << selection;
        // The function checked above only computes the factor; environmentSetup() stores it in the
        // normalisation channel. It reads the current selection, so it has to run after the
        // selection is set.
        folder.environmentSetup();
        EXPECT_EQ(at0(folder, QV3DExtrusionProperties::kEnvironmentNormalizationID),
                  selection == 7 || selection == 10 ? 0.2 : 1.0)
            << selection;
        EXPECT_EQ(folder.environmentType(), selection == 0 ? 1 : 2) << selection;
    }
    // The selection is still 10 here, which gave type 2 in the loop; a disabled environment folder
    // overrides it with type 0.
    folder.getEnvironmentFolder().enable(false, false);
    EXPECT_EQ(folder.environmentType(), 0);
}

TEST_F(QV3DExtrusionPropertiesTest, EnablingOnceSetsTheMarkerForGood)
{
    QV3DExtrusionProperties folder = make();
    folder.enable(true, false);
    EXPECT_TRUE(folder.isEnabled());
    // Disabling must leave the marker alone: isEnabled() tells the present state, wasEverEnabled()
    // the history.
    folder.enable(false, false);
    EXPECT_FALSE(folder.isEnabled());
    EXPECT_TRUE(folder.wasEverEnabled());

    // clone() hands back a new object that the caller owns. The source is disabled by now, so a
    // true marker in the copy must have been carried over and cannot come from the enabled state.
    std::unique_ptr<QVChannelBase> copy(folder.clone());
    auto* same = dynamic_cast<QV3DExtrusionProperties*>(copy.get());
    ASSERT_TRUE(same);
    EXPECT_TRUE(same->wasEverEnabled());
    // Equal counts catch children that the copy dropped or created twice. The parent check after
    // it catches a child that still points into the source folder.
    EXPECT_EQ(same->getAllDescendantsFlattened().size(), folder.getAllDescendantsFlattened().size());
    EXPECT_EQ(same->getChildWithID(QV3DExtrusionProperties::kAnisotropyEnableID)->getParent(), same);
}

TEST_F(QV3DExtrusionPropertiesTest, OlderFilesAreConverted)
{
    QV3DExtrusionProperties saved = make();
    const std::string current = write(saved);

    // An id of 0 means the current file is read unchanged. Otherwise a parameter with this id and
    // value is planted in the element whose ID is parent, and the last three fields are the values
    // expected after reading.
    struct Case {
        const char* what;
        std::uint32_t parent, id;
        std::string value;
        double direction, selection, intensity;
    };
    // Old directions 3, 4 and 0 become 1, 2 and 0. An old map value is taken over as the selection
    // where it is still valid, while 20 falls back to 0. For map 7 the default intensity 1 is
    // divided by 0.2, giving 5.
    const Case cases[] = {
        {"current file", 0, 0, "", 2, 3, 1},
        {"old direction 3", 89, QV3DExtrusionProperties::kDirectionDeprecatedID, "3", 1, 3, 1},
        {"old direction 4", 89, QV3DExtrusionProperties::kDirectionDeprecatedID, "4", 2, 3, 1},
        {"old direction 0", 89, QV3DExtrusionProperties::kDirectionDeprecatedID, "0", 0, 3, 1},
        // The intensity is divided by the normalisation of the new selection:
        // five times for Softbox_Above (7) and Woods (10), unchanged else.
        {"old map 7", 512, QV3DExtrusionProperties::kEnvironmentMapOldID, "7", 2, 7, 5},
        {"old map 4", 512, QV3DExtrusionProperties::kEnvironmentMapOldID, "4", 2, 4, 1},
        {"old map 10", 512, QV3DExtrusionProperties::kEnvironmentMapOldID, "10", 2, 10, 5},
        {"old map 20", 512, QV3DExtrusionProperties::kEnvironmentMapOldID, "20", 2, 0, 1},
    };
    for (const Case& c : cases) {
        const std::string xml = c.id ? older(current, c.parent, c.id, c.value) : current;
        QV3DExtrusionProperties folder = make();
        ASSERT_TRUE(read(xml, folder)) << c.what;
        EXPECT_EQ(at0(folder, QV3DExtrusionProperties::kDirectionID), c.direction) << c.what;
        EXPECT_EQ(at0(folder, QV3DExtrusionProperties::kEnvironmentMapSelectionID), c.selection) << c.what;
        // Compared with a tolerance because the converted intensity comes from a division by 0.2,
        // which has no exact binary form.
        EXPECT_NEAR(at0(folder, QV3DExtrusionProperties::kEnvironmentIntensityID), c.intensity, 1e-12) << c.what;
        // The planted element has flags 0, which means visible, so reading must end with both
        // retired channels hidden again.
        for (std::uint32_t hidden :
             {QV3DExtrusionProperties::kDirectionDeprecatedID, QV3DExtrusionProperties::kEnvironmentMapOldID})
            EXPECT_TRUE(folder.getDescendant(hidden)->testFlag(kQVChannelFlagHidden)) << c.what;
    }

    // A folder read enabled has its marker set.
    QV3DExtrusionProperties on = make();
    on.enable(true, false);
    // Enabling has just set the marker, so it is cleared by hand. The written folder is then
    // enabled with a marker of 0, and the reader has to derive the marker from the enabled state.
    on.getUsedChannel().setValue(kCMTimeZero, 0.0);
    QV3DExtrusionProperties back = make();
    ASSERT_TRUE(read(write(on), back));
    EXPECT_TRUE(back.isEnabled());
    EXPECT_TRUE(back.wasEverEnabled());
}

TEST_F(QV3DExtrusionPropertiesTest, TheFactoryFormsAndTheEnvironmentReset)
{
    // The factory: made on first use, with its identifier; its folders carry
    // the factory's own labels.
    QV3DExtrusionProperties_Factory* factory = QV3DExtrusionProperties_Factory::getInstance();
    ASSERT_TRUE(factory);
    EXPECT_EQ(factory, QV3DExtrusionProperties_Factory::getInstance());
    EXPECT_EQ(QV3DExtrusionProperties_Factory::kClassID,
              (KWUUID{0xBC4664E3u, 0xE7374F17u, 0x9254F4DEu, 0x17B4BA42u}));
    // The factory's own form has no parent, so the result belongs to the caller. Its label says
    // "Back Corner Profile", whereas the constructor used further down gives "Back Edge Profile";
    // the old map's entries differ in the same way.
    std::unique_ptr<QVChannelBase> made(factory->createChannel(KWString("3D"), 77));
    auto* own = dynamic_cast<QV3DExtrusionProperties*>(made.get());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->getID(), 77u);
    EXPECT_EQ(own->getBackProfileChannel().getName(), QVLocalizedString("Bevel Properties Back Corner Profile"));
    EXPECT_EQ(own->getBackSizeChannel().getName(), QVLocalizedString("Bevel Properties Back Corner Size"));
    auto* oldMap = dynamic_cast<QVChannelEnum*>(own->getDescendant(QV3DExtrusionProperties::kEnvironmentMapOldID));
    ASSERT_TRUE(oldMap);
    EXPECT_EQ(oldMap->getStrings(), KWString("four; five; six"));
    EXPECT_FALSE(own->isEnabled()) << "init() ran";
    std::unique_ptr<QVChannelBase> copied(factory->createChannelCopy(own, 0));
    EXPECT_TRUE(dynamic_cast<QV3DExtrusionProperties*>(copied.get()));

    // With a factory and a parent: the table's labels, appended to the parent.
    QVChannelFolder parent(nullptr, KWString("root"), 1);
    // Passing the parent to the constructor is what attaches the child; no separate call adds it.
    auto* child = new QV3DExtrusionProperties(factory, KWString("3D"), &parent, 78, 0, 0);
    EXPECT_EQ(parent.getChildWithID(78), child);
    EXPECT_EQ(child->getBackProfileChannel().getName(), QVLocalizedString("Bevel Properties Back Edge Profile"));
    EXPECT_EQ(dynamic_cast<QVChannelEnum*>(child->getDescendant(QV3DExtrusionProperties::kEnvironmentMapOldID))
                  ->getStrings(),
              KWString("one; two; three"));

    // The environment folder's reset restores its defaults and sets the
    // normalisation from the map selection, in the folder and in a copy.
    QV3DExtrusionProperties style = make();
    // The copy is reset as well, because its callback has to be present and must work on the
    // copy's own channels, not on those of the source.
    std::unique_ptr<QVChannelBase> styleCopy(style.clone());
    for (QV3DExtrusionProperties* f : {&style, dynamic_cast<QV3DExtrusionProperties*>(styleCopy.get())}) {
        ASSERT_TRUE(f);
        QVChannel& intensity = channel(*f, QV3DExtrusionProperties::kEnvironmentIntensityID);
        QVChannel& normalization = channel(*f, QV3DExtrusionProperties::kEnvironmentNormalizationID);
        ASSERT_TRUE(f->getEnvironmentFolder().getResetCallback());
        // Neither 3 nor 42 is a default, so the reset is visible. The map selection is still the
        // default 3, whose factor is 1, so the normalisation goes from 42 to 1.
        intensity.setValue(kCMTimeZero, 3.0);
        normalization.setValue(kCMTimeZero, 42.0);
        f->getEnvironmentFolder().reset();
        EXPECT_DOUBLE_EQ(intensity.getValueAsDouble(kCMTimeZero), 1.0);
        EXPECT_DOUBLE_EQ(normalization.getValueAsDouble(kCMTimeZero),
                         NormalizationForEnvironmentMap(f->getEnvironmentMapSelectionChannel()));
    }
    // Outside extrusion properties the callback only resets.
    QVChannelFolder loose(nullptr, KWString("loose"), 5);
    QV3DExtrusionProperties::environmentResetCallback(&loose, nullptr);
    // The callback must also accept a channel that is not a folder, and a null second argument.
    // Nothing is compared here; both calls pass by returning normally.
    QV3DExtrusionProperties::environmentResetCallback(&channel(style, QV3DExtrusionProperties::kDepthID), nullptr);
}

} // namespace qv3dextrusionproperties_test
