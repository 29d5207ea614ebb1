/*
 * Declares the bundle's interface components as data and turns that data into registered component
 * objects. The row list is built once, with the factory each component serves looked up in the
 * bundle's factory table or taken from a constant. Registration walks the list, skips class
 * identifiers the registry already holds, and has a component object made for each remaining row.
 * Inspectors and HUDs get wrapper templates that build the concrete controller on demand, while
 * the onscreen controls go through the generic maker. A later lookup by component name goes back
 * through the same rows to reach the registered object, so registration has to come first.
 */
#include "BHUIComponents.h"

#include <Behaviors/BHMain/BHFactoryTable.h>
#include <Behaviors/BasicMotion/UI/QVFadeInOutHUDController.h>
#include <Behaviors/BasicMotion/UI/QVGrowShrinkHUDController.h>
#include <Behaviors/Simulation/UI/QVSpinHUDController.h>
#include <Behaviors/Simulation/UI/QVVelocityHUDController.h>

#include <Behaviors/Tracking/UI/QVMatchMoveHUDController.h>
#include <Behaviors/Tracking/UI/QVMatchMoveInspectorController.h>
#include <Behaviors/Tracking/UI/QVMatchMovePositionHUDController.h>
#include <Behaviors/Tracking/UI/QVMatchMovePositionInspectorController.h>
#include <Behaviors/Tracking/UI/QVStabilizeHUDController.h>
#include <Behaviors/Tracking/UI/QVStabilizeInspectorController.h>
#include <Behaviors/Tracking/UI/QVTrackerHUDController.h>
#include <Behaviors/Tracking/UI/QVTrackerInspectorController.h>
#include <Behaviors/UI/QVAlignBehaviorHUDController.h>
#include <Behaviors/UI/QVAlignBehaviorInspectorController.h>
#include <Behaviors/UI/QVAudioBehaviorController.h>
#include <Behaviors/UI/QVAudioBehaviorHUDController.h>
#include <Behaviors/UI/QVGenericBHController.h>
#include <Behaviors/UI/QVLinkHUDController.h>
#include <Behaviors/UI/QVLinkInspectorController.h>
#include <Behaviors/UI/QVShapeTrackPointsHUDController.h>
#include <Behaviors/UI/QVShapeTrackPointsInspectorController.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/UI/QVHUDController.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentRegistration.h>

#include <paneline/QVUIComponent.h>
#include <paneline/QVUIComponents.h>

#include <memory>
#include <string>

namespace {

using F = QVUIComponentFamily;
using O = QVUIOwnerKind;

// The core's behaviour factories two rows serve.
constexpr KWUUID kAudioBehaviorFactoryID{0xD292A545u, 0x2BDF42F3u, 0xAA20FFD1u, 0x81D6159Eu};
// Used directly by rows 24 and 25 of makeRows, as the audio identifier is by rows 22 and 23,
// instead of going through servedRow. The value has to equal the identifier of the factory whose
// objects those components serve, because it is all that ties them together.
constexpr KWUUID kLinkBehaviorFactoryID{0x68FBA2C1u, 0xAA094655u, 0xBF4B8158u, 0x7EFEC626u};

/// The identifier of the factory of row n of the bundle's factory table.
KWUUID servedRow(int n)
{
    // Matches on the stored row number and not on the position in the span, so the lookup doesn't
    // depend on the table being sorted or free of gaps. The scan is linear, but it runs only while
    // makeRows builds its list, which happens once.
    for (const BHFactoryRow& row : BHFactoryRows())
        if (row.row == n)
            return row.classID;
    // A number without a row gives a default-constructed identifier and no error. After
    // renumbering the factory table, check every servedRow call in makeRows by hand, since nothing
    // here reports a stale number.
    return KWUUID();
}

// Builds the list by value for BHUIComponentRows, which keeps it. Two numberings meet here: the
// first field counts components, while the argument of servedRow counts factories. Component row
// 4, for example, serves factory row 8, and component row 8 serves factory row 30. One factory may
// have several components: factory row 47 has an inspector (9), a HUD (14) and an onscreen control
// (19). Class identifiers must be unique within the list, because registration and lookup go by
// them. The names must match the strings tested in makeBundleComponent.
std::vector<BHUIComponentRow> makeRows()
{
    // Row, family, component, creates, class identifier, owner kind (the
    // factory is given beside), and for onscreen controls: display-name
    // key, the flag every control of the bundle sets, validation, whether
    // the component keeps its registered controls.
    return {
    {{1, F::onScreenControl, "QVShapeOscillateBehaviorOSC_UIComponent", "QVShapeOscillateBehaviorOSC", KWUUID{0xEBC87D18u, 0xA6A04591u, 0xA4C489F7u, 0xF98B6E88u},
      O::none, nullptr, "On Screen Control Shape Behavior", true, QVOSCValidation::acceptsAll, true},
     servedRow(56)},
    {{2, F::onScreenControl, "QVFramingOSC_UIComponent", "QVFramingOSC", KWUUID{0x5276B588u, 0xF7B34B2Bu, 0xBF1C115Fu, 0x36D12302u},
      O::none, nullptr, "On Screen Control Framing Behavior", true, QVOSCValidation::acceptsAll, true},
     servedRow(33)},
    {{3, F::behaviorInspector, "QVGenericBHController_UIComponent", "QVGenericBHController", KWUUID{0x709FD705u, 0x206B11D8u, 0x9EBA000Au, 0x95B0025Au},
      O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
     servedRow(37)},
    {{4, F::hud, "QVThrowHUDController_UIComponent", "QVThrowHUDController", KWUUID{0xE4AD5192u, 0x957411D7u, 0x883E0003u, 0x9366FB58u},
      O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
     servedRow(8)},
    {{5, F::hud, "QVWindHUDController_UIComponent", "QVWindHUDController", KWUUID{0x79A43CA7u, 0xAAB411D7u, 0xB7900003u, 0x93D68F0Au},
      O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
     servedRow(15)},
    {{6, F::hud, "QVSpinHUDController_UIComponent", "QVSpinHUDController", KWUUID{0x913CA5CCu, 0xA1B111D7u, 0xADD50003u, 0x9366FB58u},
      O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
     servedRow(9)},
    {{7, F::hud, "QVGrowShrinkHUDController_UIComponent", "QVGrowShrinkHUDController", KWUUID{0xBB7E2238u, 0xA28E11D7u, 0x88FA0003u, 0x9366FB58u},
      O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
     servedRow(23)},
    {{8, F::hud, "QVFadeInOutHUDController_UIComponent", "QVFadeInOutHUDController", KWUUID{0x4E454221u, 0xA45211D7u, 0x86F90003u, 0x93D68F0Au},
      O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
     servedRow(30)},
    {{9, F::behaviorInspector, "QVTrackerInspectorController_UIComponent", "QVTrackerInspectorController", KWUUID{0x8C62B1EBu, 0xA03B11D7u, 0xA0BF0003u, 0x9366FB58u},
      O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
     servedRow(47)},
    {{10, F::behaviorInspector, "QVMatchMoveInspectorController_UIComponent", "QVMatchMoveInspectorController", KWUUID{0xF413DDBCu, 0x86B44A53u, 0xB6950268u, 0xEF687A64u},
      O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
     servedRow(52)},
    {{11, F::behaviorInspector, "QVStabilizeInspectorController_UIComponent", "QVStabilizeInspectorController", KWUUID{0xDF041EDBu, 0xB14D4D38u, 0xBE1D6DB3u, 0x3D620198u},
      O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
     servedRow(50)},
    {{12, F::behaviorInspector, "QVMatchMovePositionInspectorController_UIComponent", "QVMatchMovePositionInspectorController", KWUUID{0x5DE83BB6u, 0xD8914B00u, 0xB2CA2561u, 0x25EC287Eu},
      O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
     servedRow(58)},
    {{13, F::behaviorInspector, "QVShapeTrackPointsInspectorController_UIComponent", "QVShapeTrackPointsInspectorController", KWUUID{0x3F5B19C8u, 0xF7EB444Au, 0x902753A3u, 0xFC8E4220u},
      O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
     servedRow(57)},
    {{14, F::hud, "QVTrackerHUDController_UIComponent", "QVTrackerHUDController", KWUUID{0xE2106304u, 0xF9C111D7u, 0xB9660003u, 0x9389B702u},
      O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
     servedRow(47)},
    {{15, F::hud, "QVMatchMoveHUDController_UIComponent", "QVMatchMoveHUDController", KWUUID{0xF5ECD96Fu, 0x2EA5428Du, 0xB7CB38EDu, 0x75D081F7u},
      O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
     servedRow(52)},
    {{16, F::hud, "QVStabilizeHUDController_UIComponent", "QVStabilizeHUDController", KWUUID{0xFCD34D78u, 0x408049ACu, 0x9605B69Au, 0x0CAC7D7Du},
      O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
     servedRow(50)},
    {{17, F::hud, "QVMatchMovePositionHUDController_UIComponent", "QVMatchMovePositionHUDController", KWUUID{0x7E1CDD06u, 0xB8C040D2u, 0x8AA55B38u, 0xF612D8D1u},
      O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
     servedRow(58)},
    {{18, F::hud, "QVShapeTrackPointsHUDController_UIComponent", "QVShapeTrackPointsHUDController", KWUUID{0x430DCC9Au, 0xCEDE4DE4u, 0x9F90DC0Eu, 0x7EB42C53u},
      O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
     servedRow(57)},
    {{19, F::onScreenControl, "QVTrackerOnscreenControl_UIComponent", "QVTrackerOnscreenControl", KWUUID{0x0146A131u, 0x9C8411D7u, 0xA7740003u, 0x9366FB58u},
      O::none, nullptr, "On Screen Control Tracker Behavior", true, QVOSCValidation::acceptsAll, false},
     servedRow(47)},
    {{20, F::onScreenControl, "QVTrackPointsOSC_UIComponent", "QVTrackPointsOSC", KWUUID{0x26C4A073u, 0xB01645A1u, 0xA02D5604u, 0xB7C3DBABu},
      O::none, nullptr, "On Screen Control Tracker Behavior", true, QVOSCValidation::acceptsAll, false},
     servedRow(58)},
    {{21, F::onScreenControl, "QVTrackShapePointsOSC_UIComponent", "QVTrackShapePointsOSC", KWUUID{0xE95E69FDu, 0xF6D746A0u, 0xB2642ED6u, 0x96B3C1F1u},
      O::none, nullptr, "On Screen Control Tracker Behavior", true, QVOSCValidation::acceptsAll, false},
     servedRow(57)},
    {{22, F::behaviorInspector, "QVAudioBehaviorController_UIComponent", "QVAudioBehaviorController", KWUUID{0xD2DBEA70u, 0xFB924FB5u, 0x98A2155Eu, 0x94F0D781u},
      O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
     kAudioBehaviorFactoryID},
    {{23, F::hud, "QVAudioBehaviorHUDController_UIComponent", "QVAudioBehaviorHUDController", KWUUID{0x30D0DF89u, 0x8E45428Eu, 0xA93AAD9Bu, 0x8955728Au},
      O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
     kAudioBehaviorFactoryID},
    {{24, F::behaviorInspector, "QVLinkInspectorController_UIComponent", "QVLinkInspectorController", KWUUID{0xD73EF855u, 0xBA1740BCu, 0xA5197CFBu, 0x0D6D6D81u},
      O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
     kLinkBehaviorFactoryID},
    {{25, F::hud, "QVLinkHUDController_UIComponent", "QVLinkHUDController", KWUUID{0x781826FCu, 0x362B4924u, 0xAE08AB61u, 0x95F33E67u},
      O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
     kLinkBehaviorFactoryID},
    {{26, F::behaviorInspector, "QVAlignBehaviorInspectorController_UIComponent", "QVAlignBehaviorInspectorController", KWUUID{0x60AB242Du, 0xD2A74E97u, 0xA6EBB00Cu, 0xED293D63u},
      O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
     servedRow(40)},
    {{27, F::onScreenControl, "QVAlignBehaviorOSC_UIComponent", "QVAlignBehaviorOSC", KWUUID{0xD97C9A6Cu, 0xF1904CA8u, 0x84FE6F3Eu, 0x36652753u},
      O::none, nullptr, "On Screen Control Align Behavior", true, QVOSCValidation::acceptsAll, true},
     servedRow(40)},
    {{28, F::hud, "QVAlignBehaviorHUDController_UIComponent", "QVAlignBehaviorHUDController", KWUUID{0x7203AA7Eu, 0x278E4351u, 0xB8E962ECu, 0xAB662761u},
      O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
     servedRow(40)},
    };
}

/// An inspector page the bundle builds itself.
template <class Page>
class BundlePage final : public QVBehaviorInspectorComponent {
public:
    using QVBehaviorInspectorComponent::QVBehaviorInspectorComponent;
    // Called when a page is wanted, not at registration, so registering the bundle creates no
    // pages. The behaviour list is passed on unfiltered, unlike in BundleHUD, and the caller owns
    // the page it gets back.
    std::unique_ptr<QVUIObject> create(const std::vector<QVBehavior*>& behaviors) override
    {
        // Page is a template argument, so each class used here needs a static initWithBehaviors
        // that takes this vector and whose result converts to a unique_ptr to QVUIObject.
        return Page::initWithBehaviors(behaviors);
    }
};

/// A HUD the bundle builds itself.
template <class HUD>
class BundleHUD final : public QVHUDComponent {
public:
    using QVHUDComponent::QVHUDComponent;
    // HUDs work on object manipulators, but the component interface hands over factory-made
    // objects of the general base type. This converts the list before the HUD is made, and the
    // caller owns the result.
    std::unique_ptr<QVUIObject> create(const std::vector<QVFactoryBase*>& objects) override
    {
        std::vector<QVObjectManipulator*> list;
        // The cast drops null entries and objects that are not manipulators, and keeps the others
        // in their order. With three objects of which the second is no manipulator, the HUD gets
        // the first and the third.
        for (QVFactoryBase* object : objects)
            if (auto* manipulator = dynamic_cast<QVObjectManipulator*>(object))
                list.push_back(manipulator);
        // The list may be empty here if nothing passed the cast; the HUD is still requested, so
        // QVHUDController::make has the last word on that case.
        return QVHUDController::make<HUD>(list);
    }
};

// Maps a row to the component object that can build its controller. The controller class is a
// template argument and must be known at compile time, so the name in the row can't select it
// directly and each class needs its own test. A new inspector or HUD therefore needs both a row in
// makeRows and a branch here. Each branch passes on the row's class identifier, by which the
// registry finds the component, and the identifier of the factory it serves. The order of the
// tests doesn't matter, because no two accept the same family and name.
std::unique_ptr<QVUIComponent> makeBundleComponent(const BHUIComponentRow& entry)
{
    // The name in a row may be null, and a std::string must not be constructed from a null
    // pointer, so that case is replaced before the comparisons.
    const std::string creates = entry.row.creates ? entry.row.creates : "";
    // Family and name must both match. The family decides which wrapper fits: BundlePage takes
    // behaviours and BundleHUD takes manipulators, so an inspector name in a HUD row is not
    // accepted here.
    if (entry.row.family == F::behaviorInspector && creates == "QVTrackerInspectorController")
        return std::make_unique<BundlePage<QVTrackerInspectorController>>(entry.row.classID, entry.serves);
    if (entry.row.family == F::behaviorInspector && creates == "QVMatchMoveInspectorController")
        return std::make_unique<BundlePage<QVMatchMoveInspectorController>>(entry.row.classID, entry.serves);
    if (entry.row.family == F::behaviorInspector && creates == "QVStabilizeInspectorController")
        return std::make_unique<BundlePage<QVStabilizeInspectorController>>(entry.row.classID, entry.serves);
    if (entry.row.family == F::behaviorInspector && creates == "QVMatchMovePositionInspectorController")
        return std::make_unique<BundlePage<QVMatchMovePositionInspectorController>>(entry.row.classID, entry.serves);
    if (entry.row.family == F::behaviorInspector && creates == "QVShapeTrackPointsInspectorController")
        return std::make_unique<BundlePage<QVShapeTrackPointsInspectorController>>(entry.row.classID, entry.serves);
    if (entry.row.family == F::hud && creates == "QVTrackerHUDController")
        return std::make_unique<BundleHUD<QVTrackerHUDController>>(entry.row.classID, entry.serves);
    if (entry.row.family == F::hud && creates == "QVMatchMoveHUDController")
        return std::make_unique<BundleHUD<QVMatchMoveHUDController>>(entry.row.classID, entry.serves);
    if (entry.row.family == F::hud && creates == "QVStabilizeHUDController")
        return std::make_unique<BundleHUD<QVStabilizeHUDController>>(entry.row.classID, entry.serves);
    if (entry.row.family == F::hud && creates == "QVMatchMovePositionHUDController")
        return std::make_unique<BundleHUD<QVMatchMovePositionHUDController>>(entry.row.classID, entry.serves);
    if (entry.row.family == F::hud && creates == "QVShapeTrackPointsHUDController")
        return std::make_unique<BundleHUD<QVShapeTrackPointsHUDController>>(entry.row.classID, entry.serves);
    if (entry.row.family == F::hud && creates == "QVGrowShrinkHUDController")
        return std::make_unique<BundleHUD<QVGrowShrinkHUDController>>(entry.row.classID, entry.serves);
    // Row 3 is the one row that uses this page, and it serves factory row 37.
    if (entry.row.family == F::behaviorInspector && creates == "QVGenericBHController")
        return std::make_unique<BundlePage<QVGenericBHController>>(entry.row.classID, entry.serves);
    if (entry.row.family == F::behaviorInspector && creates == "QVAudioBehaviorController")
        return std::make_unique<BundlePage<QVAudioBehaviorController>>(entry.row.classID, entry.serves);
    if (entry.row.family == F::hud && creates == "QVAudioBehaviorHUDController")
        return std::make_unique<BundleHUD<QVAudioBehaviorHUDController>>(entry.row.classID, entry.serves);
    if (entry.row.family == F::behaviorInspector && creates == "QVLinkInspectorController")
        return std::make_unique<BundlePage<QVLinkInspectorController>>(entry.row.classID, entry.serves);
    if (entry.row.family == F::hud && creates == "QVLinkHUDController")
        return std::make_unique<BundleHUD<QVLinkHUDController>>(entry.row.classID, entry.serves);
    if (entry.row.family == F::hud && creates == "QVFadeInOutHUDController")
        return std::make_unique<BundleHUD<QVFadeInOutHUDController>>(entry.row.classID, entry.serves);
    if (entry.row.family == F::hud && creates == "QVSpinHUDController")
        return std::make_unique<BundleHUD<QVSpinHUDController>>(entry.row.classID, entry.serves);
    // Unlike the spin, fade and grow/shrink HUDs, this one and the wind HUD below have no include
    // under their own names at the top, so their declarations arrive through another header.
    if (entry.row.family == F::hud && creates == "QVThrowHUDController")
        return std::make_unique<BundleHUD<QVThrowHUDController>>(entry.row.classID, entry.serves);
    if (entry.row.family == F::hud && creates == "QVWindHUDController")
        return std::make_unique<BundleHUD<QVWindHUDController>>(entry.row.classID, entry.serves);
    // The Align To behaviour's pane and HUD (its onscreen control is a
    // canvas class, made through the row).
    if (entry.row.family == F::behaviorInspector && creates == "QVAlignBehaviorInspectorController")
        return std::make_unique<BundlePage<QVAlignBehaviorInspectorController>>(entry.row.classID, entry.serves);
    if (entry.row.family == F::hud && creates == "QVAlignBehaviorHUDController")
        return std::make_unique<BundleHUD<QVAlignBehaviorHUDController>>(entry.row.classID, entry.serves);
    // Reached by the six onscreen-control rows (1, 2, 19, 20, 21 and 27), since the tests above
    // cover the nine inspectors and thirteen HUDs. A misspelt name in a row or a test also ends up
    // here without a compile error, and its component then comes from the generic maker instead of
    // a bundle wrapper.
    return QVMakeUIComponent(entry.row, entry.serves);
}

} // namespace

// Gives out a reference to one shared list, so callers may keep references or pointers to its rows
// for as long as the process runs normally.
const std::vector<BHUIComponentRow>& BHUIComponentRows()
{
    // Built on the first call, not during static initialisation, so the factory table is not read
    // before someone asks for the rows. The language guarantees that concurrent first callers wait
    // for a single initialisation.
    static const std::vector<BHUIComponentRow> rows = makeRows();
    return rows;
}

// The check by class identifier comes before makeBundleComponent, so nothing is constructed for a
// row that is already present. It also makes repeated calls harmless: with all 28 present, a
// second call adds none, and with some missing, it adds just those. Two rows sharing an identifier
// would lose the later one, because the earlier is found first.
void BHRegisterUIComponents(QVUIComponents& registry)
{
    // Once per process: a second bundle object (tests make several) finds
    // its components there already.
    for (const BHUIComponentRow& entry : BHUIComponentRows())
        if (!registry.findByClassID<QVUIComponent>(entry.row.classID))
            registry.addUIComponent(makeBundleComponent(entry));
}

// Searches by the component name, not by the name of the class it creates:
// "QVFramingOSC_UIComponent" finds row 2, while "QVFramingOSC" finds nothing. componentName must
// not be null, since it is compared with a std::string. The object is fetched from the shared
// QVUIComponents instance, so components added to a different registry through
// BHRegisterUIComponents are not seen here.
QVOnScreenControlComponent* BHOSCComponent(const char* componentName)
{
    // The family test keeps a HUD or inspector name from matching, so the typed lookup is made
    // just for rows that describe onscreen controls.
    for (const BHUIComponentRow& r : BHUIComponentRows())
        if (r.row.family == QVUIComponentFamily::onScreenControl && r.row.component &&
            std::string(r.row.component) == componentName)
            return QVUIComponents::getInstance().findByClassID<QVOnScreenControlComponent>(r.row.classID);
    // No onscreen-control row has this name. A known name whose component is not registered yields
    // null from the lookup above instead, so callers can't tell the two cases apart.
    return nullptr;
}
