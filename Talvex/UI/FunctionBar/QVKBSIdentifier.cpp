// The function strip's identifiers, item models and tool questions.

#include <Talvex/UI/FunctionBar/QVKBSIdentifier.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/FunctionBar/QVKBSDocumentFunctionBarManager.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVToolbarSegmentObject.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/Viewer/Tools/QVTool.h>

#include <kernwell/KWUUID.h>
#include <ui/Application.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>

// Forty fixed rows become identifier models, built once behind a mutex and then looked up by short
// identifier or tool class. Converters move between short and full identifiers and image names.
// The tool questions start from a document, fetch its canvas module and match the current tool or
// onscreen control against those same tables, so a row's place and its class name decide the
// answers. The replaceable clock at the end is separate state with no tie to the tables, and the
// undo title helper keeps none.
const char* const QVKBS_Identifier_Prefix = "org.plexa.Plexa.kbs";

namespace {

// One constant row per item. The first three fields become std::string members of the model, so a
// row with nothing to give must use "" and not a null pointer.
struct KBSRow {
    const char* sid;
    const char* action;
    // Empty when the item has no tool class of its own. The first eleven rows are like this: they
    // are told apart by the onscreen control in use while QVEditTool is current.
    const char* toolClass;
    const char* titleKey;
};

// Rows 1 to 27 take their titles from the default table, 28 to 40 from the
// strip's own.
constexpr KBSRow kKBSRows[] = {
    {"tool.Select", "activateAndResetEditTool:", "", "Edit Tool Name"},
    {"tool.3DTransform", "activateTransform3DTool:", "", "Transform 3D Tool Name"},
    {"tool.AnchorPoint", "activateAnchorTool:", "", "Anchor Tool Name"},
    {"tool.DropShadow", "activateDropshadowTool:", "", "Dropshadow Tool Name"},
    {"tool.Distort", "activateDistortTool:", "", "Distort Tool Name"},
    {"tool.Crop", "activateCropTool:", "", "Crop Tool Name"},
    {"tool.EditControlPoints", "activateEditControlPointsTool:", "", "Edit Control Points Tool Name"},
    {"tool.EditRectangleShape", "activateEditRectangleTool:", "", "Edit Rectangle Tool Name"},
    {"tool.EditCircleShape", "activateEditCircleTool:", "", "Circle Tool Name"},
    {"tool.TransformTextGlyph", "activateEditTransformTextGlyphTool:", "", "Edit Text Glyph Tool Name"},
    {"tool.AdjustObject", "activateAdjustTool:", "", "Adjust Tool Name"},
    {"tool.RectangleShape", "activateRectTool:", "QVRectTool", "Rectangle Tool Name"},
    {"tool.CircleShape", "activateCircleTool:", "QVCircleTool", "Circle Tool Name"},
    {"tool.Line", "activateLineTool:", "QVLineTool", "Line Tool Name"},
    {"tool.BezierShape", "activateBezierShapeTool:", "QVBezierTool", "Bezier Tool Name"},
    {"tool.BsplineShape", "activateBSplineShapeTool:", "QVBSplineTool", "BSpline Tool Name"},
    {"tool.Paintbrush", "activatePaintStrokeTool:", "QVFreeHandSplineTool", "Free Hand Spline Tool Name"},
    {"tool.Text", "activateTextTool2D:", "TXTextTool", "Text Tool Name"},
    {"tool.3DText", "activateTextTool3D:", "TX3DTextTool", "3D Text Tool Name"},
    {"tool.RectangleMask", "activateMaskRectTool:", "QVMaskRectTool", "Mask Rectangle Tool Name"},
    {"tool.CircleMask", "activateMaskCircleTool:", "QVMaskCircleTool", "Mask Circle Tool Name"},
    {"tool.FreehandMask", "activateMaskFreeHandTool:", "QVFreeHandMaskTool", "Free Hand Mask Tool Name"},
    {"tool.BezierMask", "activateMaskBezierTool:", "QVBezierMaskTool", "Bezier Mask Tool Name"},
    {"tool.BsplineMask", "activateMaskBSplineTool:", "QVBSplineMaskTool", "BSpline Mask Tool Name"},
    {"tool.Hand", "activatePanTool:", "QVPanTool", "Pan Tool Name"},
    {"tool.Zoom", "activateZoomTool:", "QVMagnifyTool", "Magnify Tool Name"},
    {"tool.Walk3D", "activateWalkTool:", "QVWalkCameraTool", "Walk Camera Tool Name"},
    {"timing.GoToIn", "gotoHeadOfSelectedObjects:", "", "KBS - (Timing) In"},
    {"timing.GoToOut", "gotoTailOfSelectedObjects:", "", "KBS - (Timing) Out"},
    {"timing.MarkIn", "setSelectedInPoint:", "", "KBS - (Timing) Mark In"},
    {"timing.MarkOut", "setSelectedOutPoint:", "", "KBS - (Timing) Mark Out"},
    {"timing.PlaySelection", "playAround:", "", "KBS - Play Selection"},
    {"Import", "importFiles:", "", "KBS - Import"},
    {"NewProject", "newDocument:", "", "KBS - New Project"},
    {"AddCamera", "addCamera:", "", "KBS - Add Camera"},
    {"AddLight", "addLight:", "", "KBS - Add Light"},
    {"projectbrowser.Cancel", "close:", "", "KBS - (Project Browser) Cancel"},
    {"projectbrowser.Open", "openTemplate:", "", "KBS - (Project Browser) Open"},
    {"projectbrowser.OpenOther", "chooseOtherTemplate:", "", "KBS - (Project Browser) Open Other..."},
    {"projectbrowser.ImportAsProject", "createFromFile:", "", "KBS - (Project Browser) Import as Project..."},
};
// Splits the rows by position: index 26 (tool.Walk3D) is the last tool and index 27
// (timing.GoToIn) the first other item. A tool row added above the split needs this raised by one,
// or the last tool drops out of the tool list and its title is looked up in the wrong string
// table.
constexpr std::size_t kKBSToolRows = 27;

// The models live on the heap and the other members hold plain pointers to them, so moving the
// whole struct leaves those pointers good. They last only as long as the owned list does.
struct KBSTables {
    std::vector<std::unique_ptr<QVKBSIdentifier>> owned;
    std::vector<const QVKBSIdentifier*> models;
    std::map<std::string, const QVKBSIdentifier*> bySID;
    std::map<std::string, const QVKBSIdentifier*> byClass;
    // Short identifiers of the tool rows alone, in row order, which is also the order in which
    // valid tools are reported.
    std::vector<std::string> tools;
};

// Titles are localized here, once, and stored in the models, so a later change of language does
// not reach them. This runs with the tables' lock held, and that lock is not recursive, so nothing
// called from here may ask for the tables again.
KBSTables buildKBSTables()
{
    KBSTables built;
    for (std::size_t i = 0; i < std::size(kKBSRows); ++i) {
        const KBSRow& r = kKBSRows[i];
        const char* table = i < kKBSToolRows ? nullptr : QVKBS_StringTable;
        built.owned.push_back(std::make_unique<QVKBSIdentifier>(
            r.sid, r.action, r.toolClass, QVLocalizedString(r.titleKey, table).toUTF8()));
        const QVKBSIdentifier* m = built.owned.back().get();
        built.models.push_back(m);
        // A repeated short identifier would leave the later row in the map, while both stayed in
        // the model list.
        built.bySID[m->shortIdentifier] = m;
        // Rows without a class are left out; otherwise they would all share the key "" and a
        // lookup of an empty class name would find the last of them.
        if (!m->toolClassName.empty())
            built.byClass[m->toolClassName] = m;
        if (i < kKBSToolRows)
            built.tools.push_back(m->shortIdentifier);
    }
    return built;
}

// The identifier caches, built on first use and released at process exit
// by the destructor of the static object below (defined after them, so
// destroyed before them).
std::mutex gKBSTablesLock;
std::unique_ptr<KBSTables> gKBSTables;

} // namespace

/// Releases the identifier caches when the process ends.
class QVKBSIdentifierCacheDestructor {
public:
    ~QVKBSIdentifierCacheDestructor()
    {
        // Takes the same lock as the builder, so the release cannot overlap a build. Model
        // pointers handed out earlier end here.
        const std::lock_guard<std::mutex> lock(gKBSTablesLock);
        gKBSTables.reset();
    }
};

namespace {

QVKBSIdentifierCacheDestructor gKBSIdentifierCacheDestructor;

// The lock covers the check and the build, not the caller's use of the returned reference. Reading
// without it works because the tables are not altered between being built and being released at
// exit; code that edits them later would need locking in each reader.
KBSTables& kbsTables()
{
    const std::lock_guard<std::mutex> lock(gKBSTablesLock);
    if (!gKBSTables)
        gKBSTables = std::make_unique<KBSTables>(buildKBSTables());
    return *gKBSTables;
}

// A string shorter than the prefix gives false: compare clamps the length to what is there, and
// the shorter text is unequal.
bool kbsIdentifierStartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }
bool kbsIdentifierEndsWith(const std::string& s, const std::string& suffix)
{
    // The size test must come first. Without it the unsigned subtraction would wrap for a short
    // string, and compare would throw for a start beyond the end.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

/// The glyph control's class (the text framework's).
constexpr KWUUID kKBSGlyphOSCClass{0x8361f597u, 0x8381471du, 0xb5808984u, 0x780c607eu};

/// The onscreen-control class of an edit-tool mode's tool item, or null.
KWUUID kbsControlOfTool(const std::string& sid)
{
    // Values are component names, turned into class identifiers at each call. A tool missing here,
    // such as tool.AdjustObject, yields a null identifier, which callers must test for.
    static const std::map<std::string, std::string> kControls = {
        {"tool.Select", "QVTransformOSC_UIComponent"},
        {"tool.AnchorPoint", "QVPivotOSC_UIComponent"},
        {"tool.DropShadow", "QVDropShadowOSC_UIComponent"},
        {"tool.Distort", "QVDistortOSC_UIComponent"},
        {"tool.Crop", "QVCropOSC_UIComponent"},
        {"tool.EditControlPoints", "QVRotoshapeOnscreenControl_UIComponent"},
        {"tool.EditRectangleShape", "QVRectangleOSC_UIComponent"},
        {"tool.EditCircleShape", "QVSuperEllipseOSC_UIComponent"},
        {"tool.3DTransform", "QVTransform3DOSC_UIComponent"},
    };
    // This control is known by a fixed class identifier instead of a component name, so it is
    // answered before the map is searched.
    if (sid == "tool.TransformTextGlyph")
        return kKBSGlyphOSCClass;
    auto it = kControls.find(sid);
    return it == kControls.end() ? KWUUID() : QVOSCComponentClassID(it->second);
}

} // namespace

QVKBSIdentifier::QVKBSIdentifier(std::string shortIdentifier_, std::string actionName_, std::string toolClassName_,
                                 std::string accessibilityTitle_)
    : shortIdentifier(std::move(shortIdentifier_)), actionName(std::move(actionName_)),
      toolClassName(std::move(toolClassName_)), accessibilityTitle(std::move(accessibilityTitle_))
{
}

// Returns null for an unknown identifier. The model belongs to the cache, so callers must not
// delete it.
const QVKBSIdentifier* QVKBSIdentifier::modelForShortIdentifier(const std::string& shortIdentifier)
{
    const auto& map = kbsTables().bySID;
    auto it = map.find(shortIdentifier);
    return it == map.end() ? nullptr : it->second;
}

// Only rows that name a class can be found, so "" and "QVEditTool" both give null.
const QVKBSIdentifier* QVKBSIdentifier::modelForToolClassName(const std::string& className)
{
    const auto& map = kbsTables().byClass;
    auto it = map.find(className);
    return it == map.end() ? nullptr : it->second;
}

const std::vector<const QVKBSIdentifier*>& QVKBSIdentifier::models() { return kbsTables().models; }

std::string QVKBSIdentifier::identifierForShortIdentifier(const std::string& shortIdentifier)
{
    // Names beginning with NS pass through without the prefix. The test is case sensitive, so
    // "NewProject" is still prefixed. For example, "tool.Crop" becomes
    // "org.plexa.Plexa.kbs.tool.Crop".
    if (kbsIdentifierStartsWith(shortIdentifier, "NS"))
        return shortIdentifier;
    return std::string(QVKBS_Identifier_Prefix) + "." + shortIdentifier;
}

std::string QVKBSIdentifier::shortIdentifierForIdentifier(const std::string& identifier)
{
    const std::string prefix = QVKBS_Identifier_Prefix;
    // The prefix is 19 characters and the dot takes one more, so the short part starts at index
    // 20. An identifier equal to the bare prefix, or one that does not start with it, comes back
    // whole, which lets NS names survive the round trip.
    if (kbsIdentifierStartsWith(identifier, prefix) && identifier.size() > prefix.size())
        return identifier.substr(prefix.size() + 1);
    return identifier;
}

std::string QVKBSIdentifier::imageNameForShortIdentifier(const std::string& shortIdentifier)
{
    // Works on a copy in which each dot becomes an underscore, so "tool.3DText" ends up as the
    // image prefix followed by "_tool_3DText".
    std::string name = shortIdentifier;
    for (char& c : name)
        if (c == '.')
            c = '_';
    return std::string(QVKBS_ImageName_Prefix) + "_" + name;
}

std::vector<std::string> QVKBSIdentifier::identifiersForShortIdentifiers(const std::vector<std::string>& shortIdentifiers)
{
    std::vector<std::string> out;
    out.reserve(shortIdentifiers.size());
    for (const std::string& s : shortIdentifiers)
        out.push_back(identifierForShortIdentifier(s));
    return out;
}

std::vector<std::string> QVKBSIdentifier::shortIdentifiersForIdentifiers(const std::vector<std::string>& identifiers)
{
    std::vector<std::string> out;
    out.reserve(identifiers.size());
    for (const std::string& s : identifiers)
        out.push_back(shortIdentifierForIdentifier(s));
    return out;
}

// Answers in two stages: first by the current tool's class, then, for the edit tool, by the
// onscreen control in use. An empty string means that there is no document, scene, module or tool,
// or that the tool is not one the strip shows.
std::string QVKBSIdentifier::currentToolShortIdentifierWithDocument(QVDocument* document)
{
    if (!document || !document->getScene())
        return {};
    QVCanvasModule* module = QVKBSDocumentFunctionBarManager::canvasModuleForDocument(document);
    QVTool* tool = module ? module->getCurrentTool() : nullptr;
    if (!tool)
        return {};
    const KWUUID toolID = tool->getClassID();
    // The map is keyed by class name, so each name is resolved to its class identifier and
    // compared. Edit modes cannot match here because their rows have no class.
    for (const auto& [className, model] : kbsTables().byClass)
        if (QVToolClassID(className) == toolID)
            return model->shortIdentifier;
    if (toolID != QVToolClassID("QVEditTool"))
        return {};
    // The module is not null at this point, since a tool was obtained from it.
    const KWUUID osc = module->getCurrentOSCClass();
    if (osc.isNull())
        return QVKBS_SID_Tool_Select;
    // Finds the edit mode whose control is the one in use; with the crop control, for instance,
    // the answer is tool.Crop. Tools without a control give null and are passed over.
    for (const std::string& sid : kbsTables().tools) {
        const KWUUID control = kbsControlOfTool(sid);
        if (!control.isNull() && control == osc)
            return sid;
    }
    // The edit tool is showing a control that no listed mode claims, which is taken to be the
    // adjust mode.
    return "tool.AdjustObject";
}

const std::vector<std::string>& QVKBSIdentifier::toolShortIdentifiers() { return kbsTables().tools; }

// Filters the tool list, keeping its order. No document gives an empty list. Tools that meet none
// of the tests below, such as tool.Select, tool.Hand and tool.Zoom, are valid for any document,
// even one without a canvas module.
std::vector<std::string> QVKBSIdentifier::validToolShortIdentifiersWithDocument(QVDocument* document)
{
    std::vector<std::string> valid;
    if (!document)
        return valid;
    QVCanvasModule* module = QVKBSDocumentFunctionBarManager::canvasModuleForDocument(document);
    QVScene* scene = document->getScene();
    static const std::vector<std::string> kByControl = {"tool.DropShadow",        "tool.Distort",
                                                        "tool.Crop",              "tool.EditControlPoints",
                                                        "tool.EditRectangleShape", "tool.EditCircleShape",
                                                        "tool.TransformTextGlyph"};
    static const std::vector<std::string> kShapes = {"tool.RectangleShape", "tool.CircleShape", "tool.Line",
                                                     "tool.BezierShape",    "tool.BsplineShape", "tool.Paintbrush",
                                                     "tool.Text",           "tool.3DText"};
    auto in = [](const std::vector<std::string>& list, const std::string& s) {
        return std::find(list.begin(), list.end(), s) != list.end();
    };
    for (const std::string& sid : kbsTables().tools) {
        // Mask tools depend on the scene's selection and not on the module. One that gets past
        // this line matches no later test and is accepted.
        if (kbsIdentifierEndsWith(sid, QVKBS_Mask_Suffix) && !(scene && scene->canMaskCurrentSelection()))
            continue;
        bool ok = true;
        // Each name in this list must also have a control in kbsControlOfTool, or the module would
        // be asked about a null class.
        if (in(kByControl, sid))
            ok = module && module->canUseToolWithClassID(kbsControlOfTool(sid));
        else if (sid == "tool.AdjustObject")
            ok = module && module->canUseAdjustTool();
        else if (in(kShapes, sid))
            ok = module && module->canUseShapeTool();
        else if (sid == "tool.Walk3D")
            ok = module && module->canWalk3D();
        if (ok)
            valid.push_back(sid);
    }
    return valid;
}

std::vector<const QVKBSIdentifier*> QVKBSIdentifier::validToolIdentifierModelsWithDocument(QVDocument* document)
{
    std::vector<const QVKBSIdentifier*> models;
    for (const std::string& sid : validToolShortIdentifiersWithDocument(document))
        if (const QVKBSIdentifier* m = modelForShortIdentifier(sid))
            models.push_back(m);
    return models;
}

// Appends to the list without clearing it, so items already there stay in front. The return value
// is isEditing unchanged; it has no effect on which items are added.
bool QVKBSIdentifier::addTextToolIdentifiers(std::vector<std::string>& ids, bool canApplyKerning, bool canApplyColor,
                                             bool isEditing)
{
    ids.push_back(QVKBS_SID_Text_Appearance);
    ids.push_back(QVKBS_SID_Text_FontSize);
    // A spacer takes the kerning item's place when kerning cannot be applied, so the 3D item is
    // always the fourth one added. Colour comes last and is simply left out: with both flags false
    // four items are added, with both true five.
    ids.push_back(canApplyKerning ? QVKBS_SID_Text_Kerning : QVKBS_SID_FixedSpace_MinButtonSized);
    ids.push_back(QVKBS_SID_Text_3D);
    if (canApplyColor)
        ids.push_back(QVKBS_SID_Text_Color);
    return isEditing;
}

void QVKBSIdentifier::sendEscapeKey()
{
    // Sends the cancel action through the application instead of making a key event. Without a
    // shared application nothing happens.
    if (ui::Application* app = ui::Application::shared())
        app->sendAction("cancelOperation:", nullptr, nullptr);
}

namespace {
// Held inside a function so that it is constructed on first use, whatever the order of static
// initialization. It has no lock, so replacing the clock must not overlap a read on another
// thread.
std::function<double()>& kbsAbsoluteClock()
{
    static std::function<double()> clock;
    return clock;
}
} // namespace

// Gives seconds as a double. The default is a steady clock with an arbitrary starting point, so
// only differences between two readings mean anything, and readings taken before and after a
// change of clock must not be compared.
double QVKBSAbsoluteTime()
{
    if (kbsAbsoluteClock())
        return kbsAbsoluteClock()();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Passing an empty function brings the steady clock back, because an empty one fails the test in
// QVKBSAbsoluteTime.
void QVKBSSetAbsoluteClock(std::function<double()> clock) { kbsAbsoluteClock() = std::move(clock); }

KWString QVKBSUndoTitle(const char* subjectKey)
{
    std::string out = QVLocalizedString("Undo Description Text").toUTF8();
    const std::string subject = QVLocalizedString(subjectKey).toUTF8();
    // Only the first "%@" is replaced, and the 2 below is its length in bytes. A template "Change
    // %@" with the subject "Font" would give "Change Font"; a translation without the marker is
    // returned as it stands, with the subject left out.
    const auto at = out.find("%@");
    if (at != std::string::npos)
        out.replace(at, 2, subject);
    return KWString(out);
}
