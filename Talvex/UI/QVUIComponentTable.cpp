/*
 * Holds the fixed list of the core's interface components and turns the owner names written in it
 * into identifiers. The rows name an owner as text with a kind; QVUIComponentOwnerID reads the
 * kind and passes the name to QVToolClassID for a tool or to QVUIOwnerTypeID for an object type.
 * The tool lookup begins with the row table itself, while the type lookup begins with the factory
 * tables and falls back on a small list here. The tables are compile-time constants, checked for
 * length and order as they are compiled, so they need no set-up call. A name that no lookup knows
 * yields a default-constructed KWUUID, not an error.
 */
#include <Talvex/UI/QVUIComponentTable.h>

#include <Talvex/Application/Factories/QVFolderElementShadows_Factory.h>
#include <Talvex/Application/Factories/QVLightingFolder_Factory.h>
#include <Talvex/Application/QVFactoryRegistration.h>

#include <paramlink/QVFactoryIDs.h>

#include <string>

namespace {

using F = QVUIComponentFamily;
using O = QVUIOwnerKind;

// Our own class identifiers: 504C5549 ("PLUI")-0001-0000-0000-<row>. The
// others are the identifiers the canvas already names its tools, onscreen
// controls and overlays by.
constexpr KWUUID ownID(std::uint32_t row)
{
    // The row number goes unchanged into the last word, so it reads in hexadecimal there:
    // ownID(20) gives the words 504C5549, 00010000, 00000000, 00000014. In the table the argument
    // is the row's own number, which keeps these identifiers distinct from one another. Giving a
    // component another row number, and its argument with it, changes the identifier it is known
    // by, so inserting a row in the middle would alter those of the components after it that use
    // this function.
    return KWUUID(0x504C5549u, 0x00010000u, 0u, row);
}

// Tool base classes no component makes: 504C5549-0002-0000-0000-<n>.
constexpr KWUUID kSplineToolID{0x504C5549u, 0x00020000u, 0u, 1u};
// Owner of the two mask tools in rows 7 and 8. The 0002 in the second word keeps this group apart
// from ownID, which puts 0001 there: this value and a row identifier ending in 2 still differ.
// Within the group only the last word tells the constants apart, so a further base class needs a
// number not yet used here.
constexpr KWUUID kMaskToolID{0x504C5549u, 0x00020000u, 0u, 2u};
// Owner of QVRectTool, row 10. No row creates QVShapeTool itself, so the name can be resolved only
// through kToolBases. The chain goes one step at a time: QVMaskRectTool in row 17 names QVRectTool
// as its owner and so gets row 10's class identifier, not this one.
constexpr KWUUID kShapeToolStandInID{0x504C5549u, 0x00020000u, 0u, 3u};
// Owner of QVCircleTool, row 11, reached the same way through kToolBases. QVMaskCircleTool in row
// 18 is owned by QVCircleTool and therefore resolves to row 11's identifier. The value differs
// from kShapeToolStandInID in the last word, 4 against 3, so the rectangle and circle tools do not
// come out with the same owner.
constexpr KWUUID kSuperEllipseToolStandInID{0x504C5549u, 0x00020000u, 0u, 4u};

// Row, family, component, creates, class identifier, owner kind, owner, and
// for onscreen controls: display-name key, isolation flag, validation,
// whether the component keeps its registered controls.
constexpr QVUIComponentRow kRows[] = {
    {1, F::tool, "QVMagnifyTool_UIComponent", "QVMagnifyTool", KWUUID{0x9922CCAEu, 0xF82111D6u, 0xB93D0000u, 0x33670732u},
     O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
    {2, F::tool, "QVPanTool_UIComponent", "QVPanTool", KWUUID{0x82347DC1u, 0xF82111D6u, 0x968D0003u, 0x93670732u},
     O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
    {3, F::tool, "QVEditTool_UIComponent", "QVEditTool", KWUUID{0xEAF19A4Eu, 0xF81E11D6u, 0x8CDC0003u, 0x93670732u},
     O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
    {4, F::tool, "QVBezierTool_UIComponent", "QVBezierTool", KWUUID{0xED5375F8u, 0x54874399u, 0x9F2BC9C7u, 0xC181B16Au},
     O::tool, "QVSplineTool", nullptr, false, QVOSCValidation::acceptsAll, false},
    {5, F::tool, "QVBSplineTool_UIComponent", "QVBSplineTool", KWUUID{0x79AF129Cu, 0x949E4C9Cu, 0x9EB9D688u, 0x93AC742Eu},
     O::tool, "QVSplineTool", nullptr, false, QVOSCValidation::acceptsAll, false},
    {6, F::tool, "QVFreeHandSplineTool_UIComponent", "QVFreeHandSplineTool", KWUUID{0xC3A007EBu, 0xE5B54319u, 0xB3252E56u, 0x10D482D1u},
     O::tool, "QVSplineTool", nullptr, false, QVOSCValidation::acceptsAll, false},
    {7, F::tool, "QVBezierMaskTool_UIComponent", "QVBezierMaskTool", KWUUID{0x1151A569u, 0x59874475u, 0xAF2AB949u, 0xED709444u},
     O::tool, "QVMaskTool", nullptr, false, QVOSCValidation::acceptsAll, false},
    {8, F::tool, "QVBSplineMaskTool_UIComponent", "QVBSplineMaskTool", KWUUID{0x476A1162u, 0x00C8444Au, 0xBAE0DDABu, 0x2D09F33Cu},
     O::tool, "QVMaskTool", nullptr, false, QVOSCValidation::acceptsAll, false},
    {9, F::tool, "QVLineTool_UIComponent", "QVLineTool", KWUUID{0x499A346Au, 0xCF0A4858u, 0xAE10A1CBu, 0x5171970Au},
     O::tool, "QVSplineTool", nullptr, false, QVOSCValidation::acceptsAll, false},
    {10, F::tool, "QVRectTool_UIComponent", "QVRectTool", KWUUID{0xE60B200Bu, 0x2F8011D8u, 0xA5F3000Au, 0x95A6EEFAu},
     O::tool, "QVShapeTool", nullptr, false, QVOSCValidation::acceptsAll, false},
    {11, F::tool, "QVCircleTool_UIComponent", "QVCircleTool", KWUUID{0x09E27B6Bu, 0x2F8111D8u, 0x8F89000Au, 0x95A6EEFAu},
     O::tool, "QVSuperEllipseTool", nullptr, false, QVOSCValidation::acceptsAll, false},
    {12, F::tool, "QVPanCameraTool_UIComponent", "QVPanCameraTool", KWUUID{0x56952065u, 0x0FF64048u, 0xA76F0172u, 0xB6060CA8u},
     O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
    {13, F::tool, "QVDollyCameraTool_UIComponent", "QVDollyCameraTool", KWUUID{0x80747CEEu, 0x124D4866u, 0xA0ACCB7Cu, 0xEE6EED81u},
     O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
    {14, F::tool, "QVOrbitCameraTool_UIComponent", "QVOrbitCameraTool", KWUUID{0x13332080u, 0x87DC4CECu, 0xBE06580Fu, 0xEA41BE13u},
     O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
    {15, F::tool, "QVWalkCameraTool_UIComponent", "QVWalkCameraTool", KWUUID{0x22BEDB00u, 0x678F4FFEu, 0x9BE5023Cu, 0xBB0058C9u},
     O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
    {16, F::tool, "QVEyeDropperTool_UIComponent", "QVEyeDropperTool", KWUUID{0x192A0CF8u, 0xBEEB4631u, 0xA37EF470u, 0x3C40CB58u},
     O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
    {17, F::tool, "QVMaskRectTool_UIComponent", "QVMaskRectTool", KWUUID{0x442A6DD1u, 0x4AAF11D8u, 0xBF10000Au, 0x95A6EEFAu},
     O::tool, "QVRectTool", nullptr, false, QVOSCValidation::acceptsAll, false},
    {18, F::tool, "QVMaskCircleTool_UIComponent", "QVMaskCircleTool", KWUUID{0x863A6F64u, 0x4AAF11D8u, 0x86E5000Au, 0x95A6EEFAu},
     O::tool, "QVCircleTool", nullptr, false, QVOSCValidation::acceptsAll, false},
    {19, F::tool, "QVFreeHandMaskTool_UIComponent", "QVFreeHandMaskTool", KWUUID{0x524A7A7Fu, 0x7E784229u, 0x999F55B6u, 0x1BF874FFu},
     O::tool, "QVFreeHandSplineTool", nullptr, false, QVOSCValidation::acceptsAll, false},
    {20, F::toolOptions, "QVRectToolOptions_UIComponent", "QVRectToolOptions", ownID(20),
     O::tool, "QVRectTool", nullptr, false, QVOSCValidation::acceptsAll, false},
    {21, F::toolOptions, "QVCircleToolOptions_UIComponent", "QVCircleToolOptions", ownID(21),
     O::tool, "QVCircleTool", nullptr, false, QVOSCValidation::acceptsAll, false},
    {22, F::toolOptions, "QVBezierToolOptions_UIComponent", "QVBezierToolOptions", ownID(22),
     O::tool, "QVBezierTool", nullptr, false, QVOSCValidation::acceptsAll, false},
    {23, F::toolOptions, "QVBSplineToolOptions_UIComponent", "QVBSplineToolOptions", ownID(23),
     O::tool, "QVBSplineTool", nullptr, false, QVOSCValidation::acceptsAll, false},
    {24, F::toolOptions, "QVLineToolOptions_UIComponent", "QVLineToolOptions", ownID(24),
     O::tool, "QVLineTool", nullptr, false, QVOSCValidation::acceptsAll, false},
    {25, F::toolOptions, "QVMaskRectToolOptions_UIComponent", "QVMaskRectToolOptions", ownID(25),
     O::tool, "QVMaskRectTool", nullptr, false, QVOSCValidation::acceptsAll, false},
    {26, F::toolOptions, "QVMaskCircleToolOptions_UIComponent", "QVMaskCircleToolOptions", ownID(26),
     O::tool, "QVMaskCircleTool", nullptr, false, QVOSCValidation::acceptsAll, false},
    {27, F::toolOptions, "QVBSplineMaskToolOptions_UIComponent", "QVBSplineMaskToolOptions", ownID(27),
     O::tool, "QVBSplineMaskTool", nullptr, false, QVOSCValidation::acceptsAll, false},
    {28, F::toolOptions, "QVBezierMaskToolOptions_UIComponent", "QVBezierMaskToolOptions", ownID(28),
     O::tool, "QVBezierMaskTool", nullptr, false, QVOSCValidation::acceptsAll, false},
    {29, F::toolOptions, "QVFreehandMaskToolOptions_UIComponent", "QVFreehandMaskToolOptions", ownID(29),
     O::tool, "QVFreeHandMaskTool", nullptr, false, QVOSCValidation::acceptsAll, false},
    {30, F::onScreenControl, "QVTransformOSC_UIComponent", "QVTransformOSC", KWUUID{0xBC2913EEu, 0x0E1011D7u, 0x88CC0003u, 0x93670732u},
     O::type, "QVElement", "On Screen Control Transform", true, QVOSCValidation::classRuleWithObjectDelegate, true},
    {31, F::onScreenControl, "QVPivotOSC_UIComponent", "HKPivot", KWUUID{0x3FBF4C98u, 0xD29D11D7u, 0x8A4C0003u, 0x9375B5CCu},
     O::type, "QVElement", "On Screen Control Pivot", true, QVOSCValidation::classRuleWithObjectDelegate, true},
    {32, F::onScreenControl, "QVDropShadowOSC_UIComponent", "QVDropShadowOSC", ownID(32),
     O::type, "QVElement", "On Screen Control Drop Shadow", false, QVOSCValidation::classRule, true},
    {33, F::onScreenControl, "QVDistortOSC_UIComponent", "HKDistort", ownID(33),
     O::type, "QVElement", "On Screen Control Distort", true, QVOSCValidation::classRuleWithObjectDelegate, true},
    {34, F::onScreenControl, "QVCropOSC_UIComponent", "HKCombinedCrop", KWUUID{0x6AB23630u, 0xBF4F11DFu, 0x851A0800u, 0x200C9A66u},
     O::type, "QVElement", "On Screen Control Crop", true, QVOSCValidation::classRuleWithObjectDelegate, true},
    {35, F::onScreenControl, "QVTransform3DOSC_UIComponent", "QVTransform3DOSC", KWUUID{0xAF0C5FAEu, 0x1C7E4AC0u, 0x9D56F6D4u, 0xBE8D6AC9u},
     O::type, "QVTransformNode", "On Screen Control Transform 3D", true, QVOSCValidation::classRuleWithObjectDelegate, true},
    {36, F::onScreenControl, "QVSelectedOSC_UIComponent", "QVSelectedOSC", KWUUID{0xDFA6E40Au, 0x4DEB11D8u, 0xA212000Au, 0x95AF9F7Eu},
     O::type, "QVElement", "On Screen Control Selected", false, QVOSCValidation::acceptsAll, false},
    {37, F::onScreenControl, "QVRotoshapeOnscreenControl_UIComponent", "QVPlexaRotoOSC", KWUUID{0x78D3795Bu, 0x32E611D7u, 0x98680003u, 0x9389B702u},
     O::type, "QVRotoshape", "On Screen Control Rotoshape", true, QVOSCValidation::acceptsAll, true},
    {38, F::onScreenControl, "QVSuperEllipseOSC_UIComponent", "QVPlexaSuperEllipseOSC", KWUUID{0xF4A636EFu, 0x9B72469Du, 0xB001B7E0u, 0x81D8070Du},
     O::type, "QVRotoshape", "On Screen Control Super Ellipse", true, QVOSCValidation::acceptsAll, true},
    {39, F::onScreenControl, "QVRectangleOSC_UIComponent", "QVPlexaRectangleOSC", KWUUID{0x65155018u, 0xA0B643ACu, 0xA3FCA8CDu, 0x7F737221u},
     O::type, "QVRotoshape", "On Screen Control Rectangle", true, QVOSCValidation::acceptsAll, true},
    {40, F::onScreenControl, "QVAnimationPathOSC_UIComponent", "HKAnimationPath", KWUUID{0xAF6903AEu, 0xA5DA11D7u, 0x9B810003u, 0x9389B702u},
     O::type, "QVTransformNode", "On Screen Control MotionPath", false, QVOSCValidation::acceptsAll, false},
    {41, F::onScreenControl, "QVMotionPathOSC_UIComponent", "QVMotionPathOSC", ownID(41),
     O::type, "QVMotionPathBehavior", "On Screen Control MotionPath Behavior", false, QVOSCValidation::acceptsAll, false},
    {42, F::onScreenControl, "QVShapeBehaviorOSC_UIComponent", "QVShapeBehaviorOSC", KWUUID{0x24E3D847u, 0x44BB44DFu, 0xB6AFB928u, 0x185B0C08u},
     O::type, "QVShapeBehavior", "On Screen Control Shape Behavior", true, QVOSCValidation::acceptsAll, true},
    {43, F::onScreenControl, "QVChannelPositionBehaviorOSC_UIComponent", "HKChannelPositionOSC", ownID(43),
     O::type, "QVBehavior", "On Screen Control Position", true, QVOSCValidation::positionRule, false},
    {44, F::onScreenControl, "QVChannelPositionEffectOSC_UIComponent", "HKChannelPositionOSC", ownID(44),
     O::type, "QVEffect", "On Screen Control Position", true, QVOSCValidation::positionRule, false},
    {45, F::onScreenControl, "QVChannelPositionGeneratorOSC_UIComponent", "HKChannelPositionGeneratorOSC", ownID(45),
     O::type, "QVImageGenerator", "On Screen Control Position", true, QVOSCValidation::generatorRule, false},
    {46, F::onScreenControl, "QVChannelPosition3DBehaviorOSC_UIComponent", "QVChannelPosition3DOSC", ownID(46),
     O::type, "QVBehavior", "On Screen Control Position", true, QVOSCValidation::classRule, false},
    {47, F::onScreenControl, "QVChannelPosition3DEffectOSC_UIComponent", "QVChannelPosition3DOSC", ownID(47),
     O::type, "QVEffect", "On Screen Control Position", true, QVOSCValidation::classRule, false},
    {48, F::onScreenControl, "QVChannelPosition3DGeneratorOSC_UIComponent", "QVChannelPosition3DGeneratorOSC", ownID(48),
     O::type, "QVImageGenerator", "On Screen Control Position", true, QVOSCValidation::classRule, false},
    {49, F::onScreenControl, "QVChannelGradientPositionedBehaviorOSC_UIComponent", "QVChannelGradientPositionedOSC", ownID(49),
     O::type, "QVBehavior", "On Screen Control Position", true, QVOSCValidation::classRule, false},
    {50, F::onScreenControl, "QVChannelGradientPositionedEffectOSC_UIComponent", "QVChannelGradientPositionedOSC", ownID(50),
     O::type, "QVEffect", "On Screen Control Position", true, QVOSCValidation::classRule, false},
    {51, F::onScreenControl, "QVChannelGradientPositionedGeneratorOSC_UIComponent", "QVChannelGradientPositionedGeneratorOSC", KWUUID{0x693FE1FAu, 0x672E4D8Fu, 0xB2881143u, 0xBAF03230u},
     O::type, "QVImageGenerator", "On Screen Control Position", true, QVOSCValidation::classRule, false},
    {52, F::onScreenControl, "QVChannelGradientPositionedRotoshapeOSC_UIComponent", "QVChannelGradientPositionedRotoshapeOSC", ownID(52),
     O::type, "QVRotoshape", "On Screen Control Gradient", true, QVOSCValidation::classRule, false},
    {53, F::onScreenControl, "QVChannelGradientPositioned3DTextOSC_UIComponent", "QVChannelGradientPositioned3DTextOSC", ownID(53),
     O::type, "TXTextLayout", "On Screen Control Gradient", true, QVOSCValidation::gradientRule, false},
    {54, F::onScreenControl, "QVFxFilterOnscreenControl_UIComponent", "QVExtendaOnscreenControl", ownID(54),
     O::type, "QVFxFilter", "Quellix On Screen Control", true, QVOSCValidation::classRule, false},
    {55, F::onScreenControl, "QVFxGeneratorOnscreenControl_UIComponent", "QVExtendaOnscreenControl", ownID(55),
     O::type, "QVFxGenerator", "Quellix On Screen Control", true, QVOSCValidation::classRule, false},
    {56, F::onScreenControl, "QVDropZonePanScanOSC_UIComponent", "QVDropZonePanScanOSC", ownID(56),
     O::type, "QVElement", "Drop Zone Pan Scan On Screen Control", true, QVOSCValidation::classRule, true},
    {57, F::overlay, "QVFilmZonesOverlay_UIComponent", "QVFilmZonesOverlay", KWUUID{0x4BA37FA2u, 0xC8F111D7u, 0x86DC0003u, 0x9375B5CCu},
     O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
    {58, F::overlay, "QVGridOverlay_UIComponent", "QVGridOverlay", KWUUID{0xF7F25BDEu, 0xBDED11D7u, 0xA9C20003u, 0x9375B5CCu},
     O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
    {59, F::overlay, "QVGuidesOverlay_UIComponent", "QVGuidesOverlay", KWUUID{0xE4B35C77u, 0xBE1911D7u, 0x8CF00003u, 0x9375B5CCu},
     O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
    {60, F::overlay, "QVSmartGuidesOverlay_UIComponent", "QVSmartGuidesOverlay", KWUUID{0xE514F018u, 0xDA3A11D7u, 0x91CE0003u, 0x9375B5CCu},
     O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
    {61, F::overlay, "QVRulersOverlay_UIComponent", "QVRulersOverlay", KWUUID{0xD9E03560u, 0xBDED11D7u, 0xBEDF0003u, 0x9375B5CCu},
     O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
    {62, F::overlay, "QVSafeZonesOverlay_UIComponent", "QVSafeZonesOverlay", KWUUID{0x11B370F1u, 0xBD5A11D7u, 0xA1A00003u, 0x9375B5CCu},
     O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
    {63, F::overlay, "QVExposeOverlay_UIComponent", "QVExposeOverlay", KWUUID{0xEB90D75Eu, 0x7345434Bu, 0xA14B6524u, 0xCE1DEEFDu},
     O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
    {64, F::overlay, "QVCameraOverlay_UIComponent", "QVCameraOverlay", KWUUID{0xF5F278EAu, 0x01CA4F96u, 0xB78D115Cu, 0x90004749u},
     O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
    {65, F::overlay, "QVCameraOptionsOverlay_UIComponent", "QVCameraOptionsOverlay", KWUUID{0xB65A3AECu, 0x75AC4BC0u, 0xB6114B7Bu, 0x1D08D1ECu},
     O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
    {66, F::overlay, "QVLightOverlay_UIComponent", "QVLightOverlay", KWUUID{0x83A11BC8u, 0x29C742CCu, 0x916A7426u, 0x7A003479u},
     O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
    {67, F::overlay, "QVCompassOverlay_UIComponent", "QVCompassOverlay", KWUUID{0x27FFAAADu, 0xC07E4C09u, 0x88898D52u, 0x81F919F3u},
     O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
    {68, F::overlay, "QVInsetViewOverlay_UIComponent", "QVInsetViewOverlay", KWUUID{0xB3AE7ADDu, 0x981542A7u, 0x90B2FA70u, 0xB3AE1092u},
     O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
    {69, F::overlay, "QVDropZonesOverlay_UIComponent", "QVDropZonesOverlay", KWUUID{0x32C732D7u, 0xBAAF4057u, 0x9A17CC92u, 0xCCEAB491u},
     O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
    {70, F::overlay, "QVObjectHighlightOverlay_UIComponent", "QVObjectHighlightOverlay", KWUUID{0xBB171431u, 0x1B584C8Du, 0xAB91253Cu, 0x59622EE6u},
     O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
    {71, F::overlay, "QVDebugOverlay_UIComponent", "QVDebugOverlay", ownID(71),
     O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
    {72, F::hud, "QVAutoSceneNodeHUDController_UIComponent", "QVAutoSceneNodeHUDController", ownID(72),
     O::type, "QVSceneNode", nullptr, false, QVOSCValidation::acceptsAll, false},
    {73, F::hud, "QVAutoEffectHUDController_UIComponent", "QVAutoEffectHUDController", ownID(73),
     O::type, "QVEffect", nullptr, false, QVOSCValidation::acceptsAll, false},
    {74, F::hud, "QVExtendaHUDController_UIComponent", "QVExtendaHUDController", ownID(74),
     O::type, "QVFxFilter", nullptr, false, QVOSCValidation::acceptsAll, false},
    {75, F::hud, "QVAutoBehaviorHUDController_UIComponent", "QVAutoBehaviorHUDController", ownID(75),
     O::type, "QVBehavior", nullptr, false, QVOSCValidation::acceptsAll, false},
    {76, F::hud, "QVToolOptionsHUDCtlr_UIComponent", "QVToolOptionsHUDCtlr", ownID(76),
     O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
    {77, F::hud, "QVEmptyHUDController_UIComponent", "QVEmptyHUDController", KWUUID{0x16B5862Eu, 0x1E2F11D8u, 0x959B000Au, 0x95B0025Au},
     O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
    {78, F::hud, "QVEmptyMultiHUDController_UIComponent", "QVEmptyMultiHUDController", KWUUID{0xD9404D59u, 0x4BD811D8u, 0xA048000Au, 0x95B0025Au},
     O::none, nullptr, nullptr, false, QVOSCValidation::acceptsAll, false},
    {79, F::hud, "QVLayerHUDController_UIComponent", "QVLayerHUDController", ownID(79),
     O::type, "QVElement", nullptr, false, QVOSCValidation::acceptsAll, false},
    {80, F::hud, "QVMotionPathHUDController_UIComponent", "QVMotionPathHUDController", ownID(80),
     O::type, "QVMotionPathBehavior", nullptr, false, QVOSCValidation::acceptsAll, false},
    {81, F::hud, "QVGeneratorHUDController_UIComponent", "QVGeneratorHUDController", ownID(81),
     O::type, "QVImageGenerator", nullptr, false, QVOSCValidation::acceptsAll, false},
    {82, F::hud, "QVSingleChanBHHUDCtlr_UIComponent", "QVSingleChanBHHUDCtlr", ownID(82),
     O::type, "QVSingleChannelBehavior", nullptr, false, QVOSCValidation::acceptsAll, false},
    {83, F::hud, "QVImageMaskHUDController_UIComponent", "QVImageMaskHUDController", ownID(83),
     O::type, "QVImageMask", nullptr, false, QVOSCValidation::acceptsAll, false},
    {84, F::hud, "QVCameraHUDController_UIComponent", "QVCameraHUDController", ownID(84),
     O::type, "QVCamera", nullptr, false, QVOSCValidation::acceptsAll, false},
    {85, F::hud, "QVLightHUDController_UIComponent", "QVLightHUDController", ownID(85),
     O::type, "QVLight", nullptr, false, QVOSCValidation::acceptsAll, false},
    {86, F::hud, "QVProjectHUDCtlr_UIComponent", "QVProjectHUDCtlr", ownID(86),
     O::type, "QVProjectNode", nullptr, false, QVOSCValidation::acceptsAll, false},
    {87, F::propertiesTab, "QVAutoPropertiesTabController_UIComponent", "QVAutoPropertiesTabController", ownID(87),
     O::type, "QVSceneNode", nullptr, false, QVOSCValidation::acceptsAll, false},
    {88, F::objectTab, "QVAutoObjectTabController_UIComponent", "QVAutoObjectTabController", ownID(88),
     O::type, "QVSceneNode", nullptr, false, QVOSCValidation::acceptsAll, false},
    {89, F::objectTab, "QVImageElementInspectorController_UIComponent", "QVImageElementInspectorController", ownID(89),
     O::type, "QVImageElement", nullptr, false, QVOSCValidation::acceptsAll, false},
    {90, F::objectTab, "QVFootageInspectorController_UIComponent", "QVFootageInspectorController", ownID(90),
     O::type, "QVFootage", nullptr, false, QVOSCValidation::acceptsAll, false},
    {91, F::objectTab, "QVLightInspectorController_UIComponent", "QVLightInspectorController", ownID(91),
     O::type, "QVLight", nullptr, false, QVOSCValidation::acceptsAll, false},
    {92, F::behaviorInspector, "QVMotionPathBehaviorInspectorController_UIComponent", "QVMotionPathBehaviorInspectorController", ownID(92),
     O::type, "QVMotionPathBehavior", nullptr, false, QVOSCValidation::acceptsAll, false},
    {93, F::effectsTab, "QVAutoEffectsInspectorController_UIComponent", "QVAutoEffectsInspectorController", ownID(93),
     O::type, "QVSceneNode", nullptr, false, QVOSCValidation::acceptsAll, false},
    {94, F::effectInspector, "QVEffectInspectorController_UIComponent", "QVEffectInspectorController", ownID(94),
     O::type, "QVEffect", nullptr, false, QVOSCValidation::acceptsAll, false},
    {95, F::generatorInspector, "QVGeneratorInspectorController_UIComponent", "QVGeneratorInspectorController", ownID(95),
     O::type, "QVImageGenerator", nullptr, false, QVOSCValidation::acceptsAll, false},
    {96, F::environmentInspector, "QVEnvironmentInspectorController_UIComponent", "QVEnvironmentInspectorController", ownID(96),
     O::type, "QVImageEnvironment", nullptr, false, QVOSCValidation::acceptsAll, false},
    {97, F::propertiesTab, "QVElementPropertiesInspectorCtlr_UIComponent", "QVElementPropertiesInspectorCtlr", ownID(97),
     O::type, "QVElement", nullptr, false, QVOSCValidation::acceptsAll, false},
    {98, F::objectTab, "QVProjectObjectCtlr_UIComponent", "QVProjectObjectCtlr", ownID(98),
     O::type, "QVProjectNode", nullptr, false, QVOSCValidation::acceptsAll, false},
    {99, F::propertiesTab, "QVProjectPropertiesCtlr_UIComponent", "QVProjectPropertiesCtlr", ownID(99),
     O::type, "QVProjectNode", nullptr, false, QVOSCValidation::acceptsAll, false},
    {100, F::effectInspector, "QVFxFilterInspectorController_UIComponent", "QVFxFilterInspectorController", ownID(100),
     O::type, "QVFxFilter", nullptr, false, QVOSCValidation::acceptsAll, false},
    {101, F::generatorInspector, "QVFxGeneratorInspectorController_UIComponent", "QVFxGeneratorInspectorController", ownID(101),
     O::type, "QVFxGenerator", nullptr, false, QVOSCValidation::acceptsAll, false},
    {102, F::objectTab, "QVImageMaskInspectorController_UIComponent", "QVImageMaskInspectorController", ownID(102),
     O::type, "QVImageMask", nullptr, false, QVOSCValidation::acceptsAll, false},
    {103, F::objectTab, "QVGroupInspectorController_UIComponent", "QVGroupInspectorController", ownID(103),
     O::type, "QVGroup", nullptr, false, QVOSCValidation::acceptsAll, false},
    {104, F::objectTab, "QVAudioTrackInspectorController_UIComponent", "QVAudioTrackInspectorController", ownID(104),
     O::type, "QVAudioTrackBase", nullptr, false, QVOSCValidation::acceptsAll, false},
    {105, F::objectTab, "QVCameraInspectorController_UIComponent", "QVCameraInspectorController", ownID(105),
     O::type, "QVCamera", nullptr, false, QVOSCValidation::acceptsAll, false},
    {106, F::objectTab, "QVImageGeneratorInspectorCtrl_UIComponent", "QVImageGeneratorInspectorCtrl", ownID(106),
     O::type, "QVImageGenerator", nullptr, false, QVOSCValidation::acceptsAll, false},
    {107, F::channelParameter, "QVChanTrackerMixedRefWithPickerController_UIComponent", "QVChanTrackerMixedRefWithPickerController", ownID(107),
     O::type, "QVChanTrackerMixedRefWithPicker", nullptr, false, QVOSCValidation::acceptsAll, false},
    {108, F::objectTab, "QVImageEnvironmentInspectorCtrl_UIComponent", "QVImageEnvironmentInspectorCtrl", ownID(108),
     O::type, "QVImageEnvironment", nullptr, false, QVOSCValidation::acceptsAll, false},
    {109, F::libraryPreview, "QVLibraryNodePreviewCtrl_UIComponent", "QVLibraryNodePreviewCtrl",
     KWUUID{0xE07A14B0u, 0x075311D8u, 0xBDD4000Au, 0x95B0025Au},
     O::type, "QVSceneNode", nullptr, false, QVOSCValidation::acceptsAll, false},
    {110, F::behaviorsTab, "QVAutoBehaviorsInspectorController_UIComponent", "QVAutoBehaviorsInspectorController", ownID(110),
     O::type, "QVSceneNode", nullptr, false, QVOSCValidation::acceptsAll, false},
    {111, F::behaviorInspector, "QVBehaviorInspectorController_UIComponent", "QVBehaviorInspectorController", ownID(111),
     O::type, "QVBehavior", nullptr, false, QVOSCValidation::acceptsAll, false},
    {112, F::behaviorInspector, "QVSingleChanBHController_UIComponent", "QVSingleChanBHController", ownID(112),
     O::type, "QVSingleChannelBehavior", nullptr, false, QVOSCValidation::acceptsAll, false},
    {113, F::channelParameter, "QVChanBlendModeController_UIComponent", "QVChanBlendModeController", ownID(113),
     O::type, "QVChannelBlendMode", nullptr, false, QVOSCValidation::acceptsAll, false},
    {114, F::channelParameter, "QVYtChanGradientStripController_UIComponent", "QVYtChanGradientStripController", ownID(114),
     O::type, "QVChannelGradient", nullptr, false, QVOSCValidation::acceptsAll, false},
    {115, F::channelParameter, "QVChanObjectRefWithPickerController_UIComponent", "QVChanObjectRefWithPickerController", ownID(115),
     O::type, "QVChanObjectRefWithPicker", nullptr, false, QVOSCValidation::acceptsAll, false},
    {116, F::channelParameter, "QVChanSceneNodeRefWithPickerController_UIComponent", "QVChanSceneNodeRefWithPickerController", ownID(116),
     O::type, "QVChanSceneNodeRefWithPicker", nullptr, false, QVOSCValidation::acceptsAll, false},
    {117, F::channelParameter, "QVChanCameraRefWithPickerController_UIComponent", "QVChanCameraRefWithPickerController", ownID(117),
     O::type, "QVChanCameraRefWithPicker", nullptr, false, QVOSCValidation::acceptsAll, false},
    {118, F::channelParameter, "QVChanFootageRefWithPickerController_UIComponent", "QVChanFootageRefWithPickerController", ownID(118),
     O::type, "QVChanFootageRefWithPicker", nullptr, false, QVOSCValidation::acceptsAll, false},
    {119, F::channelParameter, "QVChanAudioTrackRefWithPickerController_UIComponent", "QVChanAudioTrackRefWithPickerController", ownID(119),
     O::type, "QVChanAudioTrackRefWithPicker", nullptr, false, QVOSCValidation::acceptsAll, false},
    {120, F::channelParameter, "QVChanRotoshapeRefWithPickerController_UIComponent", "QVChanRotoshapeRefWithPickerController", ownID(120),
     O::type, "QVChanRotoshapeRefWithPicker", nullptr, false, QVOSCValidation::acceptsAll, false},
    {121, F::channelParameter, "QVChanSceneNodeRefController_UIComponent", "QVChanSceneNodeRefController", ownID(121),
     O::type, "QVChanSceneNodeRef", nullptr, false, QVOSCValidation::acceptsAll, false},
    {122, F::channelParameter, "QVChanElementRefController_UIComponent", "QVChanElementRefController", ownID(122),
     O::type, "QVChanElementRef", nullptr, false, QVOSCValidation::acceptsAll, false},
    {123, F::channelParameter, "QVChanTransformNodeRefController_UIComponent", "QVChanTransformNodeRefController", ownID(123),
     O::type, "QVChanTransformNodeRef", nullptr, false, QVOSCValidation::acceptsAll, false},
    {124, F::channelParameter, "QVChanImageNodeRefController_UIComponent", "QVChanImageNodeRefController", ownID(124),
     O::type, "QVChanImageNodeRef", nullptr, false, QVOSCValidation::acceptsAll, false},
    {125, F::channelParameter, "QVChannelMoveableImageController_UIComponent", "QVChannelMoveableImageController", ownID(125),
     O::type, "QVChannelMoveableImage", nullptr, false, QVOSCValidation::acceptsAll, false},
    {126, F::channelParameter, "QVChannelImageForImageWithOptionsController_UIComponent", "QVChannelImageForImageWithOptionsController", ownID(126),
     O::type, "QVChannelImageForImageWithOptions", nullptr, false, QVOSCValidation::acceptsAll, false},
    {127, F::channelParameter, "QVYtChanColorController_UIComponent", "QVYtChanColorController", ownID(127),
     O::type, "QVChannelColor", nullptr, false, QVOSCValidation::acceptsAll, false},
    {128, F::channelParameter, "QVChanHistogramController_UIComponent", "QVChanHistogramController", ownID(128),
     O::type, "QVChannelHistogram", nullptr, false, QVOSCValidation::acceptsAll, false},
    {129, F::channelParameter, "QVChanImageWithOptionsCtlr_UIComponent", "QVChanImageWithOptionsCtlr", ownID(129),
     O::type, "QVChannelImageWithOptions", nullptr, false, QVOSCValidation::acceptsAll, false},
    {130, F::channelParameter, "QVChanFrameController_UIComponent", "QVChanFrameController", ownID(130),
     O::type, "QVChannelFrame", nullptr, false, QVOSCValidation::acceptsAll, false},
    {131, F::channelParameter, "QVChanProgressController_UIComponent", "QVChanProgressController", ownID(131),
     O::type, "QVChannelProgress", nullptr, false, QVOSCValidation::acceptsAll, false},
    {132, F::channelInspector, "QVChannelScaleOverRangeController_UIComponent", "QVChannelScaleOverRangeController", ownID(132),
     O::type, "QVChannelScaleOverRange", nullptr, false, QVOSCValidation::acceptsAll, false},
    {133, F::channelInspector, "QVChannel2DOverRangeController_UIComponent", "QVChannel2DOverRangeController", ownID(133),
     O::type, "QVChannel2DOverRange", nullptr, false, QVOSCValidation::acceptsAll, false},
    {134, F::channelInspector, "QVChannelDoubleOverRangeController_UIComponent", "QVChannelDoubleOverRangeController", ownID(134),
     O::type, "QVChannelDoubleOverRange", nullptr, false, QVOSCValidation::acceptsAll, false},
    {135, F::channelInspector, "QVChannelAngleOverRangeController_UIComponent", "QVChannelAngleOverRangeController", ownID(135),
     O::type, "QVChannelAngleOverRange", nullptr, false, QVOSCValidation::acceptsAll, false},
    {136, F::channelInspector, "QVChannelPercentOverRangeController_UIComponent", "QVChannelPercentOverRangeController", ownID(136),
     O::type, "QVChannelPercentOverRange", nullptr, false, QVOSCValidation::acceptsAll, false},
    {137, F::channelParameter, "QVChanEnumLayerController_UIComponent", "QVChanEnumLayerController", ownID(137),
     O::type, "QVChannelEnumLayer", nullptr, false, QVOSCValidation::acceptsAll, false},
    {138, F::channelParameter, "QVChanEnumRetimeController_UIComponent", "QVChanEnumRetimeController", ownID(138),
     O::type, "QVChannelEnumRetime", nullptr, false, QVOSCValidation::acceptsAll, false},
    {139, F::channelParameter, "QVChanEnumDimensionController_UIComponent", "QVChanEnumDimensionController", ownID(139),
     O::type, "QVChannelEnumDimension", nullptr, false, QVOSCValidation::acceptsAll, false},
    {140, F::channelParameter, "QVChanTransformSwitchController_UIComponent", "QVChanTransformSwitchController", ownID(140),
     O::type, "QVChannelTransformSwitch", nullptr, false, QVOSCValidation::acceptsAll, false},
    {141, F::channelParameter, "QVAffectedNodesController_UIComponent", "QVAffectedNodesController", ownID(141),
     O::type, "QVChannelAffectedNodes", nullptr, false, QVOSCValidation::acceptsAll, false},
    {142, F::channelParameter, "QVChanObjectRootController_UIComponent", "QVChanObjectRootController", ownID(142),
     O::type, "QVChannelObjectRoot", nullptr, false, QVOSCValidation::acceptsAll, false},
    {143, F::channelParameter, "QVYtChanPositionPercentCtlr_UIComponent", "QVYtChanPositionPercentCtlr", ownID(143),
     O::type, "QVChannelPositionPercent", nullptr, false, QVOSCValidation::acceptsAll, false},
    {144, F::channelLabel, "QVYtChanBool3DLabelCtlr_UIComponent", "QVYtChanBool3DLabelCtlr", ownID(144),
     O::type, "QVChannelBool3D", nullptr, false, QVOSCValidation::acceptsAll, false},
    {145, F::channelLabel, "QVYtChanLabelCltr_UIComponent", "QVYtChanLabelCltr", ownID(145),
     O::type, "QVChannelBase", nullptr, false, QVOSCValidation::acceptsAll, false},
    {146, F::channelLabel, "QVYtFolderLabelCtlr_UIComponent", "QVYtFolderLabelCtlr", ownID(146),
     O::type, "QVChannelFolder", nullptr, false, QVOSCValidation::acceptsAll, false},
    {147, F::channelLabel, "QVLightingFolderLabelController_UIComponent", "QVLightingFolderLabelController", ownID(147),
     O::type, "QVLightingFolder", nullptr, false, QVOSCValidation::acceptsAll, false},
    {148, F::channelLabel, "QVShadowFolderLabelController_UIComponent", "QVShadowFolderLabelController", ownID(148),
     O::type, "QVFolderElementShadows", nullptr, false, QVOSCValidation::acceptsAll, false},
    {149, F::channelParameter, "QVPixelAspectController_UIComponent", "QVPixelAspectController", ownID(149),
     O::type, "QVChannelAspectRatio", nullptr, false, QVOSCValidation::acceptsAll, false},
    {150, F::channelParameter, "QVPixelAspectFootageController_UIComponent", "QVPixelAspectFootageController", ownID(150),
     O::type, "QVChannelAspectRatioFootage", nullptr, false, QVOSCValidation::acceptsAll, false},
    {151, F::channelParameter, "QVGammaFootageController_UIComponent", "QVGammaFootageController", ownID(151),
     O::type, "QVChannelGammaFootage", nullptr, false, QVOSCValidation::acceptsAll, false},
    {152, F::hud, "QVTransform3DHUDController_UIComponent", "QVTransform3DHUDController", ownID(152),
     O::type, "QVTransformNode", nullptr, false, QVOSCValidation::acceptsAll, false},
    {153, F::animStatusCell, "QVYtAnimStatusCell_UIComponent", "QVYtAnimStatusCell", ownID(153),
     O::type, "QVChannelBase", nullptr, false, QVOSCValidation::acceptsAll, false},
    {154, F::objectTab, "QVRigInspectorController_UIComponent", "QVRigInspectorController", ownID(154),
     O::type, "QVRig", nullptr, false, QVOSCValidation::acceptsAll, false},
    {155, F::objectTab, "QVRigWidgetInspectorTabCtlr_UIComponent", "QVRigWidgetInspectorTabCtlr", ownID(155),
     O::type, "QVRigWidget", nullptr, false, QVOSCValidation::acceptsAll, false},
    {156, F::hud, "QVRigHUDCtlr_UIComponent", "QVRigHUDCtlr", ownID(156),
     O::type, "QVRig", nullptr, false, QVOSCValidation::acceptsAll, false},
    {157, F::hud, "QVRigWidgetHUDCtlr_UIComponent", "QVRigWidgetHUDCtlr", ownID(157),
     O::type, "QVRigWidget", nullptr, false, QVOSCValidation::acceptsAll, false},
    {158, F::channelParameter, "QVFontController_UIComponent", "QVFontController", ownID(158),
     O::type, "QVChannelFont", nullptr, false, QVOSCValidation::acceptsAll, false},
    {159, F::channelInspector, "QVChannelMaterialMapTransformController_UIComponent", "QVChannelMaterialMapTransformController", ownID(159),
     O::type, "QVChannelMaterialMapTransform", nullptr, false, QVOSCValidation::acceptsAll, false},
    {160, F::channelInspector, "QVChannelImageWithOptionsBaseController_UIComponent", "QVChannelImageWithOptionsBaseController", ownID(160),
     O::type, "QVChannelImageWithOptions", nullptr, false, QVOSCValidation::acceptsAll, false},
    {161, F::channelInspector, "QVFullWidthSceneNodeRefParamController_UIComponent", "QVFullWidthSceneNodeRefParamController", ownID(161),
     O::type, "QVChanSceneNodeRef", nullptr, false, QVOSCValidation::acceptsAll, false},
    {162, F::channelInspector, "QVFullWidthElementRefParamController_UIComponent", "QVFullWidthElementRefParamController", ownID(162),
     O::type, "QVChanElementRef", nullptr, false, QVOSCValidation::acceptsAll, false},
    {163, F::channelInspector, "QVFullWidthTransformNodeRefParamController_UIComponent", "QVFullWidthTransformNodeRefParamController", ownID(163),
     O::type, "QVChanTransformNodeRef", nullptr, false, QVOSCValidation::acceptsAll, false},
    {164, F::channelInspector, "QVFullWidthImageNodeRefParamController_UIComponent", "QVFullWidthImageNodeRefParamController", ownID(164),
     O::type, "QVChanImageNodeRef", nullptr, false, QVOSCValidation::acceptsAll, false},
    {165, F::channelInspector, "QVFullWidthElementOrFootageRefParamController_UIComponent", "QVFullWidthElementOrFootageRefParamController", ownID(165),
     O::type, "QVChanElementOrFootageRef", nullptr, false, QVOSCValidation::acceptsAll, false},
    {166, F::channelInspector, "QVFullWidthFootageRefParamController_UIComponent", "QVFullWidthFootageRefParamController", ownID(166),
     O::type, "QVChanFootageRef", nullptr, false, QVOSCValidation::acceptsAll, false},
    {167, F::channelInspector, "QVFullWidthRotoshapeRefParamController_UIComponent", "QVFullWidthRotoshapeRefParamController", ownID(167),
     O::type, "QVChanRotoshapeRef", nullptr, false, QVOSCValidation::acceptsAll, false},
    {168, F::channelInspector, "QVFullWidthChanObjectRefWithPickerParamController_UIComponent", "QVFullWidthChanObjectRefWithPickerParamController", ownID(168),
     O::type, "QVChanObjectRefWithPicker", nullptr, false, QVOSCValidation::acceptsAll, false},
    {169, F::channelInspector, "QVFullWidthChanTrackerRefWithPickerParamController_UIComponent", "QVFullWidthChanTrackerRefWithPickerParamController", ownID(169),
     O::type, "QVChanTrackerMixedRefWithPicker", nullptr, false, QVOSCValidation::acceptsAll, false},
    {170, F::channelInspector, "QVFullWidthAudioTrackRefWithPickerParamController_UIComponent", "QVFullWidthAudioTrackRefWithPickerParamController", ownID(170),
     O::type, "QVChanAudioTrackRefWithPicker", nullptr, false, QVOSCValidation::acceptsAll, false},
    {171, F::channelInspector, "QVFullWidthRotoshapeRefWithPickerParamController_UIComponent", "QVFullWidthRotoshapeRefWithPickerParamController", ownID(171),
     O::type, "QVChanRotoshapeRefWithPicker", nullptr, false, QVOSCValidation::acceptsAll, false},
    {172, F::channelInspector, "QVFullWidthSceneNodeRefWithPickerParamController_UIComponent", "QVFullWidthSceneNodeRefWithPickerParamController", ownID(172),
     O::type, "QVChanSceneNodeRefWithPicker", nullptr, false, QVOSCValidation::acceptsAll, false},
    {173, F::channelInspector, "QVFullWidthCameraRefWithPickerParamController_UIComponent", "QVFullWidthCameraRefWithPickerParamController", ownID(173),
     O::type, "QVChanCameraRefWithPicker", nullptr, false, QVOSCValidation::acceptsAll, false},
    {174, F::channelInspector, "QVFullWidthFootageRefWithPickerParamController_UIComponent", "QVFullWidthFootageRefWithPickerParamController", ownID(174),
     O::type, "QVChanFootageRefWithPicker", nullptr, false, QVOSCValidation::acceptsAll, false},
    {175, F::onScreenControl, "QVScale3DOSC_UIComponent", "HKScale3DOSC", ownID(175),
     O::type, "QVTransformNode", "On Screen Control Scale 3D", true, QVOSCValidation::classRuleWithObjectDelegate, false},
};

// Ties the length of the table to the constant that other code can use without seeing the rows.
// Adding or removing a row without changing kQVCoreUIComponentCount stops the build here. The last
// row is numbered 175 and the numbering has no gaps, so the constant has to be 175 for this to
// hold. The length alone says nothing about the numbering, which rowsInOrder checks.
static_assert(std::size(kRows) == kQVCoreUIComponentCount);

// Checks that the number written in a row is its position counted from one, so that row n sits at
// index n - 1: kRows[19] has to be row 20. Leaving out row 20 would put row 21 at index 19, where
// 21 differs from 19 + 1, and the answer would be false. A number used twice fails in the same way
// at its second place. It is constexpr so that the assertion below can run it during compilation.
constexpr bool rowsInOrder()
{
    // The index counts from zero and the rows from one, hence the + 1. The index is cast to int
    // before the addition, so the expected number is a signed value and not a std::size_t. Taking
    // the bound from std::size(kRows) makes the check follow the table as it grows, with no second
    // count to maintain. The first mismatch ends the loop.
    for (std::size_t i = 0; i < std::size(kRows); ++i)
        if (kRows[i].row != static_cast<int>(i) + 1)
            return false;
    // Reached when no row was out of place. This does not prove the table complete: with row 175
    // cut from the end, rows 1 to 174 would still be in order and the answer would still be true.
    // The length assertion above covers that case, so the two checks are needed together.
    return true;
}
// With the length check, this guarantees that the rows carry exactly the numbers 1 to
// kQVCoreUIComponentCount, once each and ascending. Code may therefore reach a row by its number
// minus one, and registration in table order is registration in row order. A misplaced row fails
// the build with this message, so nothing has to test for it at run time. What is compared is the
// row field alone; the argument given to ownID in the same row takes no part.
static_assert(rowsInOrder(), "component rows out of order");

// Pairs a class name with its identifier for the three short lists below, which the lookups search
// from the front. The name is a view and owns no text; the entries point at string literals, which
// last as long as the program, so an entry built from a temporary string would be left dangling.
// Being a plain aggregate, it is filled in the order name, identifier, and can be a compile-time
// constant. Names are compared whole and with regard to case.
struct NamedID {
    std::string_view name;
    KWUUID id;
};

// Types whose factories the core's table does not register. The text layer's
// is the text framework's (TXTextLayout::kFactoryID); the channel kinds
// without a class of their own yet carry 504C5549-0003-0000-0000-<n>, which
// their factories take when they are built.
constexpr NamedID kOtherTypes[] = {
    {"TXTextLayout", KWUUID{0x3E59CF3Au, 0x534547BCu, 0xA4EB6C6Fu, 0x794D294Eu}},
    {"QVLightingFolder", QVLightingFolder_Factory::kClassID},
    {"QVFolderElementShadows", QVFolderElementShadows_Factory::kClassID},
    {"QVChannelScaleOverRange", KWUUID{0x504C5549u, 0x00030000u, 0u, 1u}},
    {"QVChannelDoubleOverRange", KWUUID{0x504C5549u, 0x00030000u, 0u, 2u}},
    {"QVChannelAngleOverRange", KWUUID{0x504C5549u, 0x00030000u, 0u, 3u}},
    {"QVChannelFrame", KWUUID{0x504C5549u, 0x00030000u, 0u, 4u}},
    {"QVChannelProgress", KWUUID{0x504C5549u, 0x00030000u, 0u, 5u}},
    {"QVChannelHistogram", KWUUID{0x504C5549u, 0x00030000u, 0u, 6u}},
    {"QVChannelTransformSwitch", KWUUID{0x504C5549u, 0x00030000u, 0u, 7u}},
};

// Joins the names that tool rows use for their base classes to the constants above. QVSplineTool
// serves rows 4, 5, 6 and 9, QVMaskTool rows 7 and 8, QVShapeTool row 10 and QVSuperEllipseTool
// row 11. The spelling must equal the owner text in those rows exactly, because the match is made
// at run time and the compiler does not compare the two. A tool row with a new base class that no
// row creates needs an entry here, or its owner resolves to a default-constructed identifier.
constexpr NamedID kToolBases[] = {
    {"QVSplineTool", kSplineToolID},
    {"QVMaskTool", kMaskToolID},
    {"QVShapeTool", kShapeToolStandInID},
    {"QVSuperEllipseTool", kSuperEllipseToolStandInID},
};

// The text framework's tools, registered by its interface library.
constexpr NamedID kTextTools[] = {
    {"TXTextTool", KWUUID{0x5991092Cu, 0x932311D7u, 0x80D30003u, 0x938BC594u}},
    {"TX3DTextTool", KWUUID{0x784812EFu, 0xAA3147DCu, 0x9676C285u, 0x08C6314Bu}},
};

} // namespace

// Gives read access to the whole table without copying it. The span owns nothing, but the array
// behind it is a constant with static storage, so the span and references to its rows stay valid
// for the whole run and a caller may keep them. The elements are const, so a caller that needs a
// row with other values has to copy it first. The order is the one checked above, with row n at
// index n - 1.
std::span<const QVUIComponentRow> QVCoreUIComponentRows()
{
    // The array turns into a span that carries its own length, so callers need not pass the count
    // along. In the rows handed out, owner is null where the owner kind is none, and the
    // display-name key is null outside the onscreen controls. A reader has to test these pointers
    // before treating them as text, as QVUIComponentOwnerID does for owner.
    return kRows;
}

// Finds the identifier of a tool by the name of the class it makes, looking in the component rows,
// then the base classes, then the text tools, and returning at the first match. QVMaskRectTool is
// found as row 17, QVSplineTool among the bases and TXTextTool among the text tools. The name
// wanted is the one in a row's creates field: the component name QVRectTool_UIComponent matches
// nothing. The result is a copy, and nothing is stored between calls.
KWUUID QVToolClassID(std::string_view toolClass)
{
    // The family test limits the search to tools, since the creates field is not unique over the
    // whole table: rows 43 and 44 both create HKChannelPositionOSC. Among the tool rows each name
    // occurs once, so the first match is the only one. The comparison is on the text, not on
    // pointers, because toolClass is a view. For the name QVRectTool the loop passes rows 1 to 9
    // and returns the class identifier of row 10, which is also what rows 17 and 20 get as their
    // owner.
    for (const QVUIComponentRow& row : kRows)
        if (row.family == F::tool && toolClass == row.creates)
            return row.classID;
    // Serves the names that rows use as owners though no tool row creates them. For row 4 the
    // owner QVSplineTool is not found in the loop above and is matched here, giving the words
    // 504C5549, 00020000, 0, 1. Because the rows are searched first, a tool row added later that
    // creates one of these classes would take precedence, and the tools below it would then have
    // that row's identifier as their owner in place of the constant.
    for (const NamedID& base : kToolBases)
        if (base.name == toolClass)
            return base.id;
    // No row in this table creates the text tools or names them as an owner, so this step is for
    // callers that ask with a name of their own. That includes QVUIComponentOwnerID when it is
    // given a row from outside kRows whose owner kind is tool and whose owner is, say, TXTextTool.
    // The identifiers here have to agree with those the text tools are registered under, or such a
    // row would point at an owner nobody has.
    for (const NamedID& text : kTextTools)
        if (text.name == toolClass)
            return text.id;
    // An unknown name ends here, and so does an empty one, since no entry in the three lists has
    // an empty name. The default-constructed value is also what a row with no owner gets, so a
    // caller cannot tell from the result whether the name was absent or misspelt. Nothing is
    // logged, and a caller for whom the difference matters must look at the name it passed.
    return KWUUID();
}

// Turns the bare name of an object type, such as QVElement, into the class identifier its factory
// goes by. Three sources are tried in a fixed order: the built-in factory rows, the QVFactoryIDs
// entries, and kOtherTypes. The first that knows the name decides, so the order matters wherever
// two of them hold the same type. Tool classes are not looked up in kRows here; their names belong
// in QVToolClassID, and the owner kind in a row says which of the two applies.
KWUUID QVUIOwnerTypeID(std::string_view typeName)
{
    // Catches the empty name before the suffix is added; without this the search would go on for a
    // factory called just _Factory and then pass an empty name to findEntry. QVUIComponentOwnerID
    // sends an empty name when a row of kind type has a null owner, so that case ends here with a
    // default-constructed identifier.
    if (typeName.empty())
        return KWUUID();
    // The factory rows hold the name of the factory, not of the type, so QVElement has to be
    // looked up as QVElement_Factory. Callers must pass the name without the suffix:
    // QVElement_Factory would become QVElement_Factory_Factory and miss. The view is copied into a
    // std::string because the suffix is appended to it, and this is done once, ahead of the loop.
    // The whole text has to be equal, so QVChannel cannot match QVChannelFolder_Factory by its
    // beginning.
    const std::string factoryName = std::string(typeName) + "_Factory";
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (factoryName == row.factoryName)
            return row.classID;
    // This source is searched by the bare type name, without the suffix used above. The returned
    // pointer is tested before use, and a null one lets the search go on to kOtherTypes. Only
    // types that the built-in rows did not know get this far, so where both sources have a type
    // the built-in row's identifier is the one returned. The identifier is returned by value, so
    // the caller holds no pointer into the entries.
    if (const QVFactoryIDs::Entry* entry = QVFactoryIDs::findEntry(typeName))
        return entry->classID;
    // Comes last so that a registered factory takes precedence over the identifiers written here.
    // For row 132, whose owner is QVChannelScaleOverRange, the answer is 504C5549, 00030000, 0, 1
    // if neither source above knows the type; once one of them does, its identifier is returned
    // and the entry here is no longer consulted. The factory should therefore carry the same
    // identifier as the entry, or the owner of that row changes with the registration.
    for (const NamedID& other : kOtherTypes)
        if (other.name == typeName)
            return other.id;
    // A type name that none of the three sources knows gives the same result as an empty one, with
    // no message. The owner names in the rows are plain text that the compiler does not check, so
    // a misspelling such as QVElment would build and then come out here. After adding a row with a
    // new owner type, confirm that its name resolves to something other than this default.
    return KWUUID();
}

// Resolves a row's owner text to the identifier of what the component belongs to. The owner kind
// selects the lookup: row 1 has none, row 17 names the tool QVRectTool and gets row 10's class
// identifier, and row 30 names the type QVElement and gets that of its factory. Only the direct
// owner is found; the owner's own owner is not followed. The row is merely read and need not come
// from kRows. The search is repeated at each call, so a caller that needs the result often should
// keep it.
KWUUID QVUIComponentOwnerID(const QVUIComponentRow& row)
{
    // The kind has to be consulted because the name alone does not say where to look: QVRectTool
    // asked for as a type would be sought as QVRectTool_Factory, not among the tool rows. There is
    // no default label, which lets compilers that check switches over enumerations warn when
    // QVUIOwnerKind gains a value that is not handled here.
    switch (row.ownerKind) {
    // The owner text is not read for this kind, so a name left in such a row would have no effect.
    // In kRows the rows of this kind have a null owner, among them the overlays in rows 57 to 71
    // and general tools such as QVPanTool in row 2.
    case O::none:
        return KWUUID();
    // The owner is a character pointer and the lookup takes a string view, and making a view from
    // a null pointer is undefined behaviour. A null owner is therefore replaced by an empty text,
    // which QVUIOwnerTypeID answers at once with a default-constructed identifier. Onscreen
    // controls, inspectors and channel controllers are resolved by this branch, for instance row
    // 84 through QVCamera.
    case O::type:
        return QVUIOwnerTypeID(row.owner ? row.owner : "");
    // The same guard against null; the empty text then matches no row, base class or text tool, so
    // the result is again a default-constructed identifier. Tool options come this way as well as
    // tools: row 20 names QVRectTool and gets the class identifier of row 10. An options row is
    // thus tied to its tool by that identifier, and changing the tool's identifier in the table
    // moves the options along with it.
    case O::tool:
        return QVToolClassID(row.owner ? row.owner : "");
    }
    // Every case above returns, so this is reached only if ownerKind holds a value outside the
    // three named ones, as an enumeration can after a cast or in a row that was not properly
    // filled. Without it such a value would run off the end of a function that must return
    // something, which is undefined behaviour. The row is treated as having no owner.
    return KWUUID();
}
