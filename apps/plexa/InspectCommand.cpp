// plexa inspect FILE --object ID|NAME [--tab T] [--set ROW=VALUE]... [-o OUT
// [--overwrite]] [--json]: the rows the inspector shows for an object, as
// its controllers build them, and edits made through those controllers.

#include "CommandOptions.h"
#include "Commands.h"
#include "ErrorText.h"
#include "HeadlessSession.h"
#include "OutputFolder.h"

#include <Letterloom/UI/QVAutoTextInspectorController.h>
#include <Letterloom/UI/QVTextInspectorController.h>
#include <Letterloom/UI/QVAutoTextFormatController.h>
#include <Letterloom/UI/QVAutoTextStyleController.h>
#include <Letterloom/UI/TXTextGeneratorInspectorController.h>
#include <Letterloom/TXTextGenerator.h>
#include <Letterloom/UI/TXMaterialAssignmentController.h>
#include <Letterloom/UI/TXMaterialAssignmentFolderController.h>
#include <Letterloom/UI/TXMaterialAssignmentLabelController.h>
#include <Letterloom/UI/TXMaterialController.h>
#include <Letterloom/UI/TXMaterialFunctions.h>
#include <Letterloom/UI/TXMaterialRenderNode.h>
#include <Letterloom/UI/TXUIComponentRegistration.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/UI/QVAutoInspectorController.h>
#include <Talvex/UI/QVChanObjectRefWithPickerController.h>
#include <Talvex/UI/QVChooseChanController.h>
#include <Talvex/UI/QVChanSceneNodeRefController.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/UI/QVHUDController.h>
#include <Talvex/UI/QVHUDManager.h>
#include <Talvex/UI/QVObjectHUDControllers.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/UI/QVProjectPropertiesCtlr.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/UI/QVFileSummaryController.h>
#include <Talvex/UI/QVFootageInspectorController.h>
#include <Talvex/UI/QVFrameRateController.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/QVSmallParamControllers.h>
#include <paneline/QVFolderGroupController.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGTextField.h>

#include <paneline/QVChanFolderController.h>
#include <paneline/QVChanLabelController.h>
#include <paneline/QVKitViews.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/QVUIComponents.h>
#include <paneline/QVViewCtlrRoot.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/YNAnimController.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelUint16.h>
#include <paramlink/QVChannelObjectRootBase.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>
#include <imageio/KWImageIO.h>

#include <ui/Menu.h>
#include <ui/View.h>

#include <cxxabi.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace plexa {

namespace {

// The argument is taken by reference, so typeid gives the dynamic type of a polymorphic object: a
// QVViewController& that refers to a derived controller yields the derived class's name, which is
// what the listings show.
template <class T>
std::string className(const T& controller)
{
    int status = 0;
    // With a null output buffer __cxa_demangle allocates the name with malloc, so it is copied
    // into text and then released with free, not delete. If demangling fails, the raw typeid name
    // is used and free receives a null pointer, which it accepts.
    char* name = abi::__cxa_demangle(typeid(controller).name(), nullptr, nullptr, &status);
    std::string text = status == 0 && name ? name : typeid(controller).name();
    std::free(name);
    return text;
}

/// The path of channel below the object's root, by names.
std::string pathOf(const QVChannelBase* channel, const QVChannelBase* root)
{
    std::vector<std::string> names;
    // The walk goes from the channel up to the root and leaves the root's own name out, so the
    // names come leaf first: Rotation, Transform, Properties becomes
    // "Properties/Transform/Rotation" once reversed below. The root itself gives an empty path.
    // With a null root, or one that is not an ancestor, the walk runs to the topmost channel and
    // its name is included.
    for (const QVChannelBase* at = channel; at && at != root; at = at->getParent())
        names.push_back(at->getName().toUTF8());
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        path += (path.empty() ? "" : "/") + *it;
    return path;
}

// A plain copy of what one controller shows, holding strings and no pointers into the controller
// tree, so a list of rows stays valid when the tree is rebuilt or the project is saved. Nested
// rows come from folders and lists.
struct Row {
    std::string controller;
    std::string label;
    std::string path;
    std::string value;
    bool enabled = true;
    bool hidden = false;
    std::vector<Row> rows;
    /// A chooser's menu: its items by path.
    std::vector<std::string> items;
};

/// A reference row (a picker or a scene-node well), or null.
bool isReferenceRow(const QVViewController& c)
{
    return dynamic_cast<const QVChanObjectRefWithPickerController*>(&c) ||
           dynamic_cast<const QVChanSceneNodeRefController*>(&c);
}

// An empty string means either that c is not one of the two reference classes or that its
// displayed value is empty; callers test isReferenceRow first to tell these apart.
std::string referenceValue(QVViewController& c)
{
    if (auto* picker = dynamic_cast<QVChanObjectRefWithPickerController*>(&c))
        return picker->displayedValue();
    if (auto* well = dynamic_cast<QVChanSceneNodeRefController*>(&c))
        return well->displayedValue();
    return std::string();
}

// A null c is accepted: dynamic_cast of a null pointer gives null, so both tests fail and the
// result is false, the same answer as for a value the controller refuses.
bool setReferenceValue(QVViewController* c, const std::string& text)
{
    if (auto* picker = dynamic_cast<QVChanObjectRefWithPickerController*>(c))
        return picker->setValueFromString(text);
    if (auto* well = dynamic_cast<QVChanSceneNodeRefController*>(c))
        return well->setValueFromString(text);
    return false;
}

// Labels and animation controllers can carry the row's channel too, so they are ruled out before
// the accepted classes are tried; otherwise one parameter could be listed several times. A true
// result also guarantees a channel, which rowOf dereferences without a test.
bool isRow(const QVViewController& c)
{
    return c.channel() && !dynamic_cast<const QVChanLabelController*>(&c) &&
           !dynamic_cast<const YNAnimController*>(&c) &&
           (dynamic_cast<const QVLabeledParamController*>(&c) || dynamic_cast<const QVChanFolderController*>(&c) ||
            isReferenceRow(c));
}

// Declared ahead because the functions below and collect call each other: a folder row collects
// its group's children, and those may be folders again.
void collect(QVViewController& controller, const QVChannelBase* root, std::vector<Row>& out);

// Needs a controller that isRow accepted, since the channel is used without a null test. A folder
// that is neither a labelled parameter nor a reference keeps an empty value.
Row rowOf(QVViewController& c, const QVChannelBase* root)
{
    Row row;
    row.controller = className(c);
    row.label = c.channel()->getName().toUTF8();
    row.path = pathOf(c.channel(), root);
    if (auto* value = dynamic_cast<QVLabeledParamController*>(&c))
        row.value = value->displayedValue();
    else if (isReferenceRow(c))
        row.value = referenceValue(c);
    row.enabled = c.isEnabled();
    row.hidden = c.view() && c.view()->isHidden();
    // The folder's rows go into this row's own list instead of the caller's. The same root is
    // handed down, so a nested row's path still starts at the object's root and can be given to
    // --set as printed.
    if (auto* folder = dynamic_cast<QVChanFolderController*>(&c))
        if (folder->group())
            collect(*folder->group(), root, row.rows);
    return row;
}

/// A row without a channel (a read-out): its two texts, label then value.
bool readOutRow(QVViewController& c, Row& row)
{
    // A read-out is recognised by its shape: no channel and exactly two children, both non-channel
    // labels. The row is untouched until all of this holds, so a false result leaves the caller's
    // row empty. Its path stays empty because there is no channel to name it by.
    if (c.channel() || c.controllers().size() != 2)
        return false;
    auto* label = dynamic_cast<QVNonChanLabelController*>(c.controllers()[0].get());
    auto* value = dynamic_cast<QVNonChanLabelController*>(c.controllers()[1].get());
    if (!label || !value)
        return false;
    row.controller = className(c);
    row.label = label->stringValue();
    row.value = value->stringValue();
    row.enabled = c.isEnabled();
    row.hidden = c.view() && c.view()->isHidden();
    return true;
}

/// The media tab's rows of its own: a brick of a folder (its rows below
/// it), a labelled value row, the file summary's fields.
bool mediaTabRow(QVViewController& c, const QVChannelBase* root, std::vector<Row>& out)
{
    // The summary is tested first because it needs no channel, while the cases below do. One
    // controller yields one row per field here, and the result is true even when there are no
    // fields, so collect does not look at it again.
    if (auto* summary = dynamic_cast<QVFileSummaryController*>(&c)) {
        for (const auto& [key, text] : summary->fields()) {
            Row field;
            field.controller = className(c);
            field.label = QVLocalizedString(KWString(key.c_str())).toUTF8();
            // No channel of its own: the field goes by its label.
            field.path = field.label;
            field.value = text;
            field.enabled = c.isEnabled();
            out.push_back(field);
        }
        return true;
    }
    // A preset row (frame rate, pixel aspect, gamma): its field's value.
    if (auto* preset = dynamic_cast<QVPresetValueController*>(&c); preset && c.channel()) {
        Row row;
        row.controller = className(c);
        row.label = c.channel()->getName().toUTF8();
        row.path = pathOf(c.channel(), root);
        // The value is read from the text field, so the listing shows the formatted text and not
        // the channel's number. A preset without a field is still listed, with an empty value.
        row.value = preset->_pTF ? preset->_pTF->stringValue() : std::string();
        row.enabled = c.isEnabled();
        row.hidden = c.view() && c.view()->isHidden();
        out.push_back(row);
        return true;
    }
    auto* pair = dynamic_cast<QVLabeledPairController*>(&c);
    auto* brick = dynamic_cast<QVFolderGroupController*>(&c);
    // Folder controllers derived from QVChanFolderController are left to rowOf, and what is
    // neither a pair nor a brick is refused with nothing added, so collect can go on to its next
    // test.
    if ((!pair && !brick) || !c.channel() || dynamic_cast<QVChanFolderController*>(&c))
        return false;
    Row row;
    row.label = c.channel()->getName().toUTF8();
    row.path = pathOf(c.channel(), root);
    row.enabled = c.isEnabled();
    row.hidden = c.view() && c.view()->isHidden();
    if (pair) {
        QVViewController* value = pair->valueController();
        // The row is named after the controller that holds the value, since the pair is just the
        // frame around label and value. The pair's own class is used when it has no value half.
        row.controller = value ? className(*value) : className(c);
        // The alpha type shows its choice in a pop-up and the other presets in a text field, so
        // each is read from its own widget. A value controller of another class, or a missing
        // widget, leaves the value empty.
        if (auto* alpha = dynamic_cast<QVAlphaTypeController*>(value); alpha && alpha->popUp())
            row.value = alpha->popUp()->titleOfSelectedItem();
        else if (auto* preset = dynamic_cast<QVPresetValueController*>(value); preset && preset->_pTF)
            row.value = preset->_pTF->stringValue();
    } else {
        row.controller = className(c);
        // The brick's children are collected against the same root, which keeps their paths
        // complete, and they are nested below the brick's row.
        if (brick->group())
            collect(*brick->group(), root, row.rows);
    }
    out.push_back(row);
    return true;
}

/// The row path of the assignment mode, as --set takes it.
constexpr const char* kInspectAssignmentModeRow = "Material Assignment Mode";

/// The material assignment folder of a 3D text style: the mode, the facet
/// summary (the selection, then each shown facet's material) and below them
/// the material editor's rows.
bool materialAssignmentRow(QVViewController& c, const QVChannelBase* root, std::vector<Row>& out)
{
    // One controller is turned into a small tree: a row for the mode, one for the facet selection,
    // one per shown facet, then the material editor's rows. The first two kinds have made-up
    // paths, since they do not stand for a channel of their own path.
    auto* folder = dynamic_cast<TXMaterialAssignmentFolderController*>(&c);
    if (!folder || !c.channel())
        return false;
    Row row;
    row.controller = className(c);
    row.label = c.channel()->getName().toUTF8();
    row.path = pathOf(c.channel(), root);
    row.enabled = c.isEnabled();
    row.hidden = c.view() && c.view()->isHidden();
    if (TXMaterialAssignmentLabelController* label = folder->materialAssignmentLabelCtrl()) {
        Row mode;
        mode.controller = className(*label);
        // The label follows the channel's name and may be empty, but the path is the fixed
        // constant that applySet compares with, so the mode can be set under the same text
        // whatever the label says.
        mode.label = label->channel() ? label->channel()->getName().toUTF8() : std::string();
        mode.path = kInspectAssignmentModeRow;
        if (WGPopUpButton* popUp = label->materialModePopUp())
            mode.value = popUp->titleOfSelectedItem();
        row.rows.push_back(mode);
    }
    if (TXMaterialAssignmentController* summary = folder->materialAssignmentCtrl()) {
        // The summary is marked as out of date and updated before its selection, shown facets and
        // preview labels are read. Keep this order, or the rows below could describe the materials
        // as they were before a --set.
        summary->setNeedsMaterialUpdate(true);
        summary->update();
        Row selection;
        selection.controller = className(*summary);
        selection.label = "Facet Selection";
        selection.path = "Material Facet Selection";
        selection.value = StringForFacetAssignment(summary->facetSelection()).toUTF8();
        row.rows.push_back(selection);
        for (std::uint32_t facet : TXMaterialAssignmentController::kFacets) {
            if (!(summary->facetsToDisplayInUI() & facet))
                continue;
            Row material;
            material.controller = className(*summary);
            // When the front is the one facet shown, its material stands for the whole text, so
            // the row is labelled with the text for all facets. With front and side both shown,
            // each row gets its own facet's text. The path is built from this label, so it changes
            // along with it.
            material.label = summary->facetsToDisplayInUI() == kTXFacetFront
                                 ? StringForFacetAssignment(kTXAllFacets).toUTF8()
                                 : StringForFacetAssignment(facet).toUTF8();
            material.path = "Material Facet/" + material.label;
            if (TXMaterialAssignmentLabelText* name = summary->previewLabelForFacet(facet))
                material.value = name->stringValue();
            row.rows.push_back(material);
        }
    }
    // Material controllers whose view is missing or hidden are passed over, so just the editor on
    // show is listed. collect is called on the material controller itself, which means its
    // children become rows and it gets none of its own.
    if (folder->group())
        for (const auto& child : folder->group()->controllers())
            if (dynamic_cast<TXMaterialController*>(child.get()) && child->view() && !child->view()->isHidden())
                collect(*child, root, row.rows);
    out.push_back(row);
    return true;
}

/// --set "Material Assignment Mode=N": the mode pop-up's choice (0 one
/// material, 1 one per facet, k ≥ 2 existing material k − 2 for all).
bool setMaterialAssignmentMode(QVViewController& tree, const std::string& text, bool& taken)
{
    // The two results differ: the return value tells whether an assignment folder was found, and
    // taken whether that folder accepted the text. The search is depth first and ends at the first
    // folder, even when the value is refused there, so the caller can report a refused value
    // instead of a missing row.
    for (const auto& child : tree.controllers()) {
        if (auto* folder = dynamic_cast<TXMaterialAssignmentFolderController*>(child.get())) {
            TXMaterialAssignmentLabelController* label = folder->materialAssignmentLabelCtrl();
            char* end = nullptr;
            // The whole text must be a number. "2x" stops before the end and is refused, and an
            // empty text is refused because end has not moved from the start; negative numbers are
            // refused too.
            const long value = std::strtol(text.c_str(), &end, 10);
            taken = label && end && *end == '\0' && end != text.c_str() && value >= 0;
            TXTextStyle* style = folder->style();
            if (taken && value >= 2)
                taken = style && static_cast<std::size_t>(value - 2) < style->getNumberOfMaterials();
            // The range test above makes the index valid and the style non-null here. With three
            // materials, 4 gives index 2 and picks the last one, while 5 gives index 3 and has
            // already cleared taken. The values 0 and 1 go to the label as the mode itself.
            if (taken && value >= 2)
                label->setExistingMaterial(style->getMaterials()[static_cast<std::size_t>(value - 2)]);
            else if (taken)
                label->setChannelValue(static_cast<std::uint32_t>(value));
            return true;
        }
        // taken keeps the caller's initial value until a folder is reached, so a tree without one
        // returns false with taken unchanged.
        if (setMaterialAssignmentMode(*child, text, taken))
            return true;
    }
    return false;
}

/// A vertex list as a row "Vertices" with one row "Vertex N" per point, by
/// the paths `--set` takes ("Vertices/Vertex 2").
bool vertexListRow(QVViewController& c, std::vector<Row>& out)
{
    // A list gives one heading row even when it has no points, so a reader can tell an empty list
    // from a missing one. The rows are taken from vertexControllers(), not from the general child
    // list.
    auto* list = dynamic_cast<QVVerticesController*>(&c);
    if (!list)
        return false;
    Row heading;
    heading.controller = className(c);
    // The title is the localized text, and vertexRowByPath compares against the same key. The two
    // must stay in step, or the paths printed here would no longer be found by --set.
    heading.label = QVLocalizedUTF8("Vertices Controller Vertices");
    heading.path = heading.label;
    heading.enabled = c.isEnabled();
    heading.hidden = c.view() && c.view()->isHidden();
    for (QVViewController* vertex : list->vertexControllers()) {
        auto* labelled = dynamic_cast<QVLabeledParamController*>(vertex);
        QVChanLabelController* name = labelled ? labelled->labelController() : nullptr;
        // A vertex is addressed by its label text, so one without a labelled controller, a label
        // or a label text has nothing to form its path from and is left out.
        if (!labelled || !name || !name->labelText())
            continue;
        Row row;
        row.controller = className(*vertex);
        row.label = name->labelText()->stringValue();
        row.path = heading.path + "/" + row.label;
        row.value = labelled->displayedValue();
        row.enabled = vertex->isEnabled();
        // A vertex counts as hidden when the list is hidden, even if its own view is not marked
        // so, because the view's flag tells just about that view.
        row.hidden = heading.hidden || (vertex->view() && vertex->view()->isHidden());
        heading.rows.push_back(row);
    }
    out.push_back(heading);
    return true;
}

// Appends the rows of the controller's children, not of the controller itself. Each child goes to
// the first test that accepts it, so the order matters: the vertex list and the material folder
// have layouts of their own and must be tried before the general isRow, which could otherwise
// claim them as plain rows.
void collect(QVViewController& controller, const QVChannelBase* root, std::vector<Row>& out)
{
    for (const auto& child : controller.controllers()) {
        Row readOut;
        if (vertexListRow(*child, out))
            continue;
        if (materialAssignmentRow(*child, root, out))
            continue;
        // Plain groups come last and add no row; their children land in the same list, so grouping
        // for layout does not show as nesting. A child that no test accepts is dropped together
        // with whatever is below it.
        if (isRow(*child))
            out.push_back(rowOf(*child, root));
        else if (readOutRow(*child, readOut))
            out.push_back(readOut);
        else if (mediaTabRow(*child, root, out))
            continue;
        else if (dynamic_cast<QVViewControllerGroup*>(child.get()))
            collect(*child, root, out);
    }
}

// Writes the array without a newline after the closing bracket, so the caller can go on with the
// same object. An empty list prints as "[]" on one line. The first line is not indented, because
// it follows a key the caller has printed.
void printJSON(const std::vector<Row>& rows, int depth)
{
    const std::string pad(static_cast<std::size_t>(depth) * 2, ' ');
    std::printf("[");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        std::printf("%s\n%s  {\"controller\": %s, \"label\": %s, \"path\": %s, \"value\": %s, \"enabled\": %s, "
                    "\"hidden\": %s, \"rows\": ",
                    i ? "," : "", pad.c_str(), jsonText(r.controller).c_str(), jsonText(r.label).c_str(),
                    jsonText(r.path).c_str(), jsonText(r.value).c_str(), r.enabled ? "true" : "false",
                    r.hidden ? "true" : "false");
        // Two levels are added because the nested array sits inside an object that is itself
        // inside this array: at depth 1 the bracket closes at 2 spaces and the objects start at 4,
        // at depth 3 these become 6 and 8.
        printJSON(r.rows, depth + 2);
        // The key is left out when there are no items, so a reader of the JSON must treat it as
        // optional. The channel choosers' rows are the ones that fill it.
        if (!r.items.empty()) {
            std::printf(", \"items\": [");
            for (std::size_t k = 0; k < r.items.size(); ++k)
                std::printf("%s%s", k ? ", " : "", jsonText(r.items[k]).c_str());
            std::printf("]");
        }
        std::printf("}");
    }
    std::printf("%s]", rows.empty() ? "" : ("\n" + pad).c_str());
}

// The indent is made by printing an empty string in a field of depth * 2 characters. The column
// widths are minimums: longer paths push the rest of the line to the right and are not cut. A
// chooser's menu items appear in the JSON form alone.
void printText(const std::vector<Row>& rows, int depth)
{
    for (const Row& r : rows) {
        std::printf("%*s%-28s %-36s %s%s%s\n", depth * 2, "", r.path.c_str(), r.controller.c_str(), r.value.c_str(),
                    r.enabled ? "" : " (disabled)", r.hidden ? " (hidden)" : "");
        printText(r.rows, depth + 1);
    }
}

/// A row of a behaviour's own page that chooses a channel (the Custom
/// behaviour's add and remove rows, the Link behaviour's source and target):
/// its label, its chooser and its path below the node's root.
struct InspectChooserRow {
    std::string label;
    std::string path;
    // Not owned: it points into a behaviour's page, which InspectedRows keeps in behaviorPages_.
    // It becomes invalid once that page is destroyed, so the chooser rows and the pages must be
    // cleared and filled together.
    QVChooseChanController* chooser = nullptr;
};

// Looks for a controller with exactly two children, a channel label and then a chooser. The prefix
// is passed on unchanged, so a row's path is the prefix and its label however deep it lies: a
// chooser labelled "Source" below "Behaviors/Link" is "Behaviors/Link/Source".
void inspectFindChoosers(QVViewController& tree, const std::string& prefix, std::vector<InspectChooserRow>& out)
{
    for (const auto& child : tree.controllers()) {
        const auto& parts = child->controllers();
        auto* label = parts.size() == 2 ? dynamic_cast<QVChanLabelController*>(parts[0].get()) : nullptr;
        auto* chooser = parts.size() == 2 ? dynamic_cast<QVChooseChanController*>(parts[1].get()) : nullptr;
        // The custom label is the row's name in the path, so a pair without one is not taken as a
        // row. A match is not searched further; in the other cases the search goes on into the
        // children.
        if (label && chooser && !label->customLabelString().empty()) {
            const std::string text = label->customLabelString().toUTF8();
            out.push_back({text, prefix + "/" + text, chooser});
            continue;
        }
        inspectFindChoosers(*child, prefix, out);
    }
}

/// The items of a chooser's menu that do something, by their titles' path
/// ("Properties/Transform/Rotation"), the title item left out.
void inspectMenuItems(const ui::Menu& menu, const std::string& prefix, bool top,
                      std::vector<std::pair<std::string, ui::MenuItem*>>& out)
{
    // A pop-up's top menu holds its title as item 0, hence the start at 1. Submenus have no such
    // item and start at 0, which is why the recursive call passes false.
    for (std::size_t i = top ? 1 : 0; i < menu.items().size(); ++i) {
        ui::MenuItem* item = menu.items()[i].get();
        if (item->isSeparator())
            continue;
        const std::string path = prefix.empty() ? item->title() : prefix + "/" + item->title();
        // An item that has both a command and a submenu is listed itself and also serves as the
        // prefix of its submenu's items. The collected pointers belong to the menu and last as
        // long as it does.
        if (!item->command().empty())
            out.emplace_back(path, item);
        if (item->submenu())
            inspectMenuItems(*item->submenu(), path, false, out);
    }
}

// Returns the menu as it stands after an update, or an empty list when the chooser has no menu.
// The pointers refer to that menu, so use them before anything rebuilds it.
std::vector<std::pair<std::string, ui::MenuItem*>> inspectChooserItems(QVChooseChanController& chooser)
{
    std::vector<std::pair<std::string, ui::MenuItem*>> items;
    if (ui::Menu* menu = chooser.menu()) {
        // The menu is filled by the update, so reading it earlier could miss items. It is then
        // fetched from the chooser again, which covers the case where the update puts a new menu
        // in place of the old one.
        chooser.menuNeedsUpdate(*menu);
        if (ui::Menu* built = chooser.menu())
            inspectMenuItems(*built, std::string(), true, items);
    }
    return items;
}

/// The text a chooser shows beside its pop-up (its text field), else the
/// pop-up's title.
const WGTextField* inspectFieldIn(const ui::View& view)
{
    // Searches depth first and returns the first text field met; a subview is tested before its
    // own children. The view passed in is not tested itself.
    for (const auto& sub : view.subviews()) {
        if (auto* field = dynamic_cast<const WGTextField*>(sub.get()))
            return field;
        if (const WGTextField* inner = inspectFieldIn(*sub))
            return inner;
    }
    return nullptr;
}

// The text field has precedence because it carries the chosen channel's text, while the pop-up's
// title is the fallback. Without either, the result is empty.
std::string inspectChooserText(QVChooseChanController& chooser)
{
    if (const WGTextField* field = chooser.view() ? inspectFieldIn(*chooser.view()) : nullptr)
        return field->stringValue();
    return chooser.popUp() ? chooser.popUp()->titleOfSelectedItem() : std::string();
}

/// Chooses the item of `chooser` at the menu path `value`, or the attribute
/// item titled `value`; false when there is none.
bool inspectChoose(QVChooseChanController& chooser, const std::string& value)
{
    // Building the list also refreshes the menu, so the choice is made among current items. When
    // several items share a path, the first one wins because found is no longer null.
    const auto items = inspectChooserItems(chooser);
    ui::MenuItem* found = nullptr;
    for (const auto& [path, item] : items)
        if (!found && path == value)
            found = item;
    // The short form is tried after the full path has found nothing, so a path match has
    // precedence over a title. It is limited to items with the attribute command, so a bare title
    // cannot set off some other command of the menu.
    for (const auto& [path, item] : items)
        if (!found && item->command() == "setAttribute:" && item->title() == value)
            found = item;
    if (!found)
        return false;
    chooser.chooseItem(*found);
    return true;
}

/// Writes the edited project to OUT; 0, or 4 when it cannot be written.
/// The row of the tree whose channel has path below root, or the name
/// path (the text inspector's rows are found by either).
QVViewController* rowByPath(QVViewController& tree, const QVChannelBase* root, const std::string& path)
{
    // Walks the tree depth first, a controller before its children, and returns the first match. A
    // bare name shared by several rows therefore picks the earliest; giving the path tells them
    // apart when no earlier row bears that text as its name.
    for (const auto& child : tree.controllers()) {
        QVViewController& c = *child;
        if (c.channel() && dynamic_cast<QVLabeledParamController*>(&c) && !dynamic_cast<QVChanLabelController*>(&c) &&
            (pathOf(c.channel(), root) == path || c.channel()->getName().toUTF8() == path))
            return &c;
        if (QVViewController* found = rowByPath(c, root, path))
            return found;
    }
    return nullptr;
}

/// A row of a vertex list by the list's title and the row's label
/// ("Vertices/Vertex 2"), or null.
QVLabeledParamController* vertexRowByPath(QVViewController& tree, const std::string& path)
{
    // The split is at the last slash: "Vertices/Vertex 2" gives the title "Vertices" and the label
    // "Vertex 2". Paths with another title end here, before the tree is searched.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || path.substr(0, slash) != QVLocalizedUTF8("Vertices Controller Vertices"))
        return nullptr;
    const std::string label = path.substr(slash + 1);
    if (auto* list = dynamic_cast<QVVerticesController*>(&tree)) {
        for (QVViewController* row : list->vertexControllers()) {
            auto* labelled = dynamic_cast<QVLabeledParamController*>(row);
            QVChanLabelController* name = labelled ? labelled->labelController() : nullptr;
            if (name && name->labelText() && name->labelText()->stringValue() == label)
                return labelled;
        }
        // A list without the label ends the search in this branch, but the caller's loop goes on
        // with the siblings, so a second list further on can still supply the row.
        return nullptr;
    }
    for (const auto& child : tree.controllers())
        if (QVLabeledParamController* found = vertexRowByPath(*child, path))
            return found;
    return nullptr;
}

/// The project pane: its rows by label (size, duration, rates, blur,
/// reflections, gamut, background), each --set typed into the row.
int inspectProject(QVDocument& document, QVSceneNode& node, YNBuildContext& context, QVYtViewCtlrDelegate& delegate,
                   const char* file, const char* out, const std::vector<std::pair<std::string, std::string>>& sets,
                   bool json)
{
    // The project pane has its own row interface of labels and values, so it does not go through
    // collect. Edits are made first, then the rows are read, the project is saved and the listing
    // printed.
    auto pane = QVAutoInspectorController::makeWithSceneNodes<QVProjectPropertiesCtlr>({&node}, &delegate, &context);
    if (!pane || !pane->scene()) {
        std::fprintf(stderr, "plexa: %s: the project pane could not be built\n", file);
        return 3;
    }
    for (const auto& [label, value] : sets) {
        bool known = false;
        // The label is checked before the value is set, so that an unknown row and a refused value
        // give different messages. Both return before the save below, which means one bad --set
        // leaves OUT unwritten, even if earlier ones were applied in memory.
        for (const auto& row : pane->rows())
            known = known || row.label == label;
        if (!known) {
            std::fprintf(stderr, "plexa: %s: the project pane has no row \"%s\"\n", file, label.c_str());
            return 2;
        }
        if (!pane->setRowValue(label, value)) {
            std::fprintf(stderr, "plexa: %s: the row \"%s\" does not take \"%s\"\n", file, label.c_str(), value.c_str());
            return 2;
        }
    }
    // Brings the pane up to date after the last edit and before its rows are read, since one edit
    // may affect what other rows show.
    pane->update();
    std::vector<Row> rows;
    for (const auto& r : pane->rows()) {
        Row row;
        // The pane's rows supply a label and a value but no controller, so the pane's class is
        // named for them all. The enabled and hidden flags keep their defaults of true and false,
        // and the label doubles as the path.
        row.controller = "QVProjectPropertiesCtlr";
        row.label = r.label;
        row.path = r.label;
        row.value = r.value;
        rows.push_back(std::move(row));
    }
    // Saving comes before printing, so a failed save returns its exit code without a listing on
    // standard output that claims a file was written.
    if (out)
        if (const int failed = saveProjectTo(document, out))
            return failed;
    if (json) {
        std::printf("{\n  \"file\": %s,\n  \"object\": %u,\n  \"objectName\": %s,\n  \"tab\": \"properties\",\n",
                    jsonText(file).c_str(), node.getInstanceID(), jsonText(node.getName().toUTF8()).c_str());
        if (out)
            std::printf("  \"output\": %s,\n", jsonText(out).c_str());
        std::printf("  \"rows\": ");
        printJSON(rows, 1);
        std::printf("\n}\n");
    } else {
        std::printf("Object: %u \"%s\", properties tab (the project pane)\n", node.getInstanceID(),
                    node.getName().toUTF8().c_str());
        for (const Row& r : rows)
            std::printf("%-28s %s\n", r.label.c_str(), r.value.c_str());
        if (out)
            std::printf("Wrote %s\n", out);
    }
    return 0;
}

/// The facet set a --swatch names: front, front-edge, side, back-edge, back,
/// or a number 1 to 31; 0 for anything else.
std::uint32_t inspectSwatchFacets(const std::string& name)
{
    // The names are tried first, and a text that is none of them is read as a number.
    static const std::pair<const char*, std::uint32_t> kNames[] = {
        {"front", kTXFacetFront}, {"front-edge", kTXFacetFrontEdge}, {"side", kTXFacetSide},
        {"back-edge", kTXFacetBackEdge}, {"back", kTXFacetBack}};
    for (const auto& [n, f] : kNames)
        if (name == n)
            return f;
    char* end = nullptr;
    // The five facets are bits, so 1 to 31 covers the non-empty combinations; 3, for example, is
    // the set made of the values 1 and 2. Since 0 reports failure, it cannot be asked for. An
    // empty text parses as 0 and is refused by the lower bound.
    const long v = std::strtol(name.c_str(), &end, 10);
    return end && *end == '\0' && v >= 1 && v <= 31 ? static_cast<std::uint32_t>(v) : 0u;
}

/// The swatch of the layer's material of the facets, as the inspector's
/// swatch renders it (80 pixels: 56 points less the inset, at scale 2).
int inspectWriteSwatch(TXTextLayout& layer, std::uint32_t facets, const char* file, const char* objectKey,
                       const char* out, bool json)
{
    // The style of the first character stands for the layer, so styles further along the text are
    // not looked at. Holding the shared pointer to the end of the function keeps the style alive
    // while the raw material pointer taken from it is in use.
    const std::shared_ptr<TXTextStyle> style = layer.getStyleAtCharOffset(0);
    // The first material that shares at least one facet with the request is taken; it need not
    // cover all of them. A material assigned to 6 matches a request for 2, since 6 & 2 is 2, and
    // matches a request for 3 for the same reason.
    QVMaterialBase* material = nullptr;
    if (style)
        for (QVMaterialBase* m : style->getMaterials())
            if (static_cast<std::uint32_t>(m->facetAssignmentChannel().getValueAsInt(kCMTimeZero)) & facets) {
                material = m;
                break;
            }
    if (!material) {
        std::fprintf(stderr, "plexa: %s: \"%s\" has no material for the facets %u\n", file, objectKey, facets);
        return 2;
    }
    constexpr int kSwatchPixels = 80;
    // The material is rendered at the scene's current time, and at time zero when the layer has no
    // scene of this type.
    auto* scene = dynamic_cast<QVScene*>(layer.getScene());
    const CMTime t = scene ? scene->getCurrentTime() : kCMTimeZero;
    TXMaterialRenderNode node(material);
    std::shared_ptr<KWBitmap> bitmap = MakeMaterialPreviewImage(&node, kSwatchPixels, t);
    if (!bitmap) {
        std::fprintf(stderr, "plexa: %s: the swatch of \"%s\" could not be rendered (no GL context?)\n", file,
                     material->getName().toUTF8().c_str());
        return 1;
    }
    // The output folder is prepared once the swatch exists, so a missing material or a failed
    // render leaves the disk as it was.
    if (!plexa::OutputFolder::prepareFor(out))
        return 4;
    // A failed write arrives as an exception and is turned into a message and exit code 1 here, so
    // that it does not leave the command.
    try {
        KWImageIO::writePNG(*bitmap, KWURL(KWString(out)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plexa: %s: %s\n", out, errorText(e, out).c_str());
        return 1;
    }
    // The two facet entries can differ: "facets" repeats the set that was asked for, while
    // "summary" describes the whole assignment of the material found.
    if (json)
        std::printf("{\"material\": %s, \"facets\": %u, \"summary\": %s, \"width\": %d, \"height\": %d, \"output\": %s}\n",
                    jsonText(material->getName().toUTF8()).c_str(), facets,
                    jsonText(StringForFacetAssignment(static_cast<std::uint32_t>(
                                 material->facetAssignmentChannel().getValueAsInt(kCMTimeZero))).toUTF8())
                        .c_str(),
                    bitmap->getWidth(), bitmap->getHeight(), jsonText(out).c_str());
    else
        std::printf("Wrote %s (%d x %d, the swatch of \"%s\")\n", out, bitmap->getWidth(), bitmap->getHeight(),
                    material->getName().toUTF8().c_str());
    return 0;
}

} // namespace

namespace {

// The pointers stay null until their option is given, and later code uses that to tell an absent
// option from an empty one. The option table writes into this object while parsing.
struct InspectArguments {
    bool json = false, overwrite = false, hud = false;
    const char* file = nullptr;
    const char* objectKey = nullptr;
    const char* out = nullptr;
    std::string tab = "properties";
    std::string paneName;
    const char* selectText = nullptr;
    const char* swatch = nullptr;
    // Kept in the order of the command line, because the edits are applied one after another and a
    // later one may depend on an earlier one.
    std::vector<std::pair<std::string, std::string>> sets;
};

// The table refers to a, and the --set handler captures it by reference, so a must outlive the
// returned options and must not be moved between this call and the parse.
CommandOptions inspectOptions(InspectArguments& a)
{
    return CommandOptions("inspect",
                          {"FILE --object ID|NAME [--tab properties|object|behaviors|filters | --hud]\n"
                           "                     [--set ROW=VALUE]... [-o OUT [--overwrite]] [--json]"},
                          "Lists the rows the inspector shows for the object in the tab (default: properties): the\n"
                          "controller, the label, the channel's path as `plexa values` takes it, the value shown,\n"
                          "whether the row is enabled and hidden, and the rows nested in folders.\n"
                          "The project node's properties tab is the project pane: its rows go by label\n"
                          "(--object Project --set Duration=500000).",
                          "")
        .text("--object", "ID|NAME", "the object inspected", a.objectKey)
        .text("--tab", "properties|object|behaviors|filters", "the inspector's tab (default: properties)", a.tab)
        .flag("--hud", "lists (and edits) the rows of the HUD the object shows instead of a tab.", a.hud)
        .text("--pane", "P", "a text layer's object tab: its format, style, layout or (generated text) generator pane", a.paneName)
        .text("--select-text", "A-B",
              "a text layer's characters A to B are selected first: the format and\n"
              "style panes show and edit their styles (a --set gives them styles of their own)",
              a.selectText)
        .custom("--set", "ROW=VALUE",
                "types VALUE into the row of the channel path ROW (a number, a choice's\n"
                "name or index, on/off, \"r, g, b[, a]\"), one undo step each; needs -o.",
                [&a](const char* v) {
                    const std::string pair = v;
                    // The split is at the first equals sign, so the value may contain more of
                    // them: "Text=a=b" gives the row "Text" and the value "a=b". "Text=" is taken
                    // with an empty value, while "=5" and a text without the sign are refused by
                    // returning the expected form.
                    const std::size_t eq = pair.find('=');
                    if (eq == std::string::npos || eq == 0)
                        return std::string("ROW=VALUE");
                    a.sets.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
                    return std::string();
                })
        .text("-o", "OUT", "writes the edited project to OUT (an existing OUT needs --overwrite).", a.out)
        .flag("--overwrite", "replace an existing OUT", a.overwrite)
        .text("--swatch", "FACET",
              "with -o PNG: writes the swatch of the 3D text layer's material of FACET\n"
              "(front, front-edge, side, back-edge, back or a facet set 1-31)",
              a.swatch)
        .flag("--json", "one JSON object on standard output", a.json)
        .operand("FILE", a.file);
}

/// What the arguments ask for beyond their texts: the text pane, the
/// characters to select and the swatch's facets.
struct InspectChecks {
    // An index from 0 to 3 into format, style, layout and generator, or -1 when no pane is asked
    // for. It is passed to the text inspectors as their pane number, so the order of the names has
    // to match their constants.
    int textPane = -1;
    // The -1 marks an end that has not been read, so "5" without a second number is caught by the
    // same test that refuses negative offsets.
    long selectFrom = -1, selectTo = -1;
    std::uint32_t swatchFacets = 0;
};

/// The arguments' rules the table cannot state, and a refused output. 0 to
/// go on, else the exit code (reported).
int checkInspectArguments(const CommandOptions& options, const InspectArguments& a, InspectChecks& checks)
{
    // Runs before the session and the document exist, so a mistake in the arguments is reported
    // without opening the project. It also fills checks, whose values the later steps use without
    // testing their form again.
    if (!a.objectKey)
        return options.usageError("--object ID|NAME is missing");
    const std::string& tab = a.tab;
    if (tab != "properties" && tab != "object" && tab != "behaviors" && tab != "filters")
        return options.usageError(std::string("no tab \"") + tab + "\" (properties, object, behaviors or filters)");
    if (!a.paneName.empty()) {
        const char* const panes[] = {"format", "style", "layout", "generator"};
        for (int p = 0; p < 4; ++p)
            if (a.paneName == panes[p])
                checks.textPane = p;
        if (checks.textPane < 0)
            return options.usageError(std::string("no text pane \"") + a.paneName +
                                      "\" (format, style, layout or generator)");
    }
    if ((checks.textPane >= 0 || a.selectText) && tab != "object")
        return options.usageError("--pane and --select-text go with --tab object");
    if (a.selectText) {
        char* end = nullptr;
        // For "3-8" the first call stops at the dash with 3, the second starts behind it and reads
        // 8, leaving end at the closing zero. Text after the numbers leaves end on another
        // character and is refused. Whether the offsets lie within the text is tested later, when
        // the layer is known.
        checks.selectFrom = std::strtol(a.selectText, &end, 10);
        if (end && *end == '-')
            checks.selectTo = std::strtol(end + 1, &end, 10);
        if (!end || *end || checks.selectFrom < 0 || checks.selectTo < 0)
            return options.usageError(std::string("--select-text takes A-B (character offsets), not '") +
                                      a.selectText + "'");
    }
    if (a.swatch) {
        checks.swatchFacets = inspectSwatchFacets(a.swatch);
        if (!checks.swatchFacets)
            return options.usageError(std::string("no facet \"") + a.swatch +
                                      "\" (front, front-edge, side, back-edge, back or 1-31)");
        if (!a.out || !a.sets.empty())
            return options.usageError("--swatch needs -o PNG and no --set");
    }
    // Together with the next test this ties the output to an edit: an edit without an output would
    // be lost, and an output without an edit or a swatch is not accepted.
    if (!a.sets.empty() && !a.out)
        return options.usageError("--set needs -o OUT");
    if (a.out && a.sets.empty() && !a.swatch)
        return options.usageError("-o goes with --set");
    // The output is checked before the work starts, so an OUT that is refused stops the command
    // before the project is loaded.
    if (a.out) {
        if (const int refused = refuseOutput(a.file, a.out, a.overwrite))
            return refused;
    }
    return 0;
}

/// The rows of one tab (or of the HUD) of an object other than the project
/// node: built as the window builds them, edited by the --set values and
/// listed.
class InspectedRows {
public:
    // The arguments are kept as references and must outlive this object; the tab is copied because
    // building renames it. The methods are meant to run in the order build, applySets, rows,
    // print, since each relies on members set by the ones before.
    InspectedRows(QVDocument& document, QVSceneNode& node, YNBuildContext& context, QVYtViewCtlrDelegate& delegate,
                  const InspectArguments& a, const InspectChecks& checks)
        : document_(document), node_(node), context_(context), delegate_(delegate), a_(a), checks_(checks),
          tab_(a.tab)
    {
    }

    /// Builds the rows the tab shows. 0 to go on, else the exit code
    /// (reported).
    int build()
    {
        // The cases go from special to general: the HUD comes before the tabs, and text layers and
        // footage come before the object tab that serves the other nodes. Swapping them would give
        // a text layer the general tab.
        if (a_.hud) {
            buildHUD();
        } else if (tab_ == "properties") {
            pane_ = QVAutoInspectorController::makeWithNode<QVAutoPropertiesTabController>(&node_, &delegate_,
                                                                                            &context_);
        } else if (tab_ == "object" && dynamic_cast<TXTextLayout*>(&node_)) {
            if (const int failed = buildTextInspector())
                return failed;
        } else if (tab_ == "object" && dynamic_cast<QVFootage*>(&node_)) {
            // A footage item's media tab.
            pane_ = QVAutoInspectorController::makeWithNode<QVFootageInspectorController>(&node_, &delegate_,
                                                                                           &context_);
        } else if (tab_ == "object") {
            pane_ = QVAutoInspectorController::makeWithNode<QVAutoObjectTabController>(&node_, &delegate_, &context_);
        } else {
            // Each behaviour (or filter) of the node as its folder of rows.
            context_.setDelegate(&delegate_);
            buildBehaviorsOrFilters();
        }
        // The HUD and the text inspector leave pane_ null and set shown_ themselves, so this must
        // not overwrite their choice. If nothing was built, shown_ stays null and the listing is
        // empty.
        if (pane_)
            shown_ = pane_.get();
        // Set for all cases, because applySet looks channels up below it and rows() falls back on
        // it when rowRoot_ is null.
        root_ = node_.getRootChannel();
        return 0;
    }

    /// Types each --set value into its row, in order. 0 when all took, else
    /// the exit code (reported).
    int applySets()
    {
        // Stops at the first value that is refused. Earlier ones remain applied in memory, but the
        // command then returns before saving, so they do not reach the output.
        for (const auto& [path, value] : a_.sets)
            if (const int failed = applySet(path, value))
                return failed;
        return 0;
    }

    /// The rows shown now, the channel choosers' rows after them.
    std::vector<Row> rows()
    {
        // The text panes' rows now edit the styles the edits gave them.
        if (textInspector_ && !textInspector_->associatedStyles().empty() &&
            (shown_ == textInspector_->formatController() || shown_ == textInspector_->styleController()))
            rowRoot_ = textInspector_->associatedStyles().front()->getRootChannel();
        std::vector<Row> rows;
        // The text panes name their rows below a style, the rest below the object, hence the
        // choice of root. The rows are read from the controllers at this point, so they show the
        // state after the edits.
        if (shown_)
            collect(*shown_, rowRoot_ ? rowRoot_ : root_, rows);
        for (const InspectChooserRow& c : choosers_) {
            // Choosers are not reached by collect, because they live on the behaviours' own pages
            // and not in the tree shown. Their rows are added here from the list made when the tab
            // was built.
            Row row;
            row.controller = className(*c.chooser);
            row.label = c.label;
            row.path = c.path;
            row.value = inspectChooserText(*c.chooser);
            row.enabled = c.chooser->isEnabled();
            for (const auto& [itemPath, item] : inspectChooserItems(*c.chooser))
                row.items.push_back(itemPath);
            rows.push_back(std::move(row));
        }
        return rows;
    }

    /// The rows on standard output, as text or one JSON object.
    void print(const std::vector<Row>& rows) const
    {
        // Works from rows collected earlier and does not touch the controllers' rows again. The
        // output line appears when -o was given, so call this after the save has succeeded.
        const char* file = a_.file;
        const char* out = a_.out;
        if (a_.json) {
            std::printf("{\n  \"file\": %s,\n  \"object\": %u,\n  \"objectName\": %s,\n  \"tab\": %s,\n",
                        jsonText(file).c_str(), node_.getInstanceID(), jsonText(node_.getName().toUTF8()).c_str(),
                        jsonText(tab_).c_str());
            if (out)
                std::printf("  \"output\": %s,\n", jsonText(out).c_str());
            if (a_.hud)
                std::printf("  \"hud\": {\"controller\": %s, \"title\": %s},\n", jsonText(hudClass_).c_str(),
                            jsonText(hudTitle_).c_str());
            std::printf("  \"rows\": ");
            printJSON(rows, 1);
            std::printf("\n}\n");
        } else {
            if (a_.hud)
                std::printf("Object: %u \"%s\", HUD %s \"%s\"\n", node_.getInstanceID(),
                            node_.getName().toUTF8().c_str(), hudClass_.c_str(), hudTitle_.c_str());
            else
                std::printf("Object: %u \"%s\", %s tab\n", node_.getInstanceID(), node_.getName().toUTF8().c_str(),
                            tab_.c_str());
            printText(rows, 0);
            if (out)
                std::printf("Wrote %s\n", out);
        }
    }

private:
    /// The behaviours tab (or the filters tab): each as its folder of rows,
    /// and of each behaviour its own page for the rows that choose channels.
    /// Made again after such a choice, which may delete channels the rows
    /// show (a link's expression parameters).
    void buildBehaviorsOrFilters()
    {
        // The chooser rows point into the pages, so both are emptied together; dropping the pages
        // alone would leave dangling pointers.
        choosers_.clear();
        behaviorPages_.clear();
        // Replacing the pane destroys the old tree, so controllers found in it, and shown_ if it
        // pointed there, are invalid from here on. The caller has to set shown_ to the new pane,
        // as build and applySet do.
        pane_ = std::make_unique<QVViewCtlrRoot>(nullptr, &context_);
        pane_->setDelegate(&delegate_);
        if (tab_ == "behaviors") {
            // Behaviours without a root channel, or whose root has flag 0x2 set, get neither a
            // folder nor a page. The filters below are passed over by the same test.
            for (QVBehavior* b : node_.getBehaviors())
                if (b && b->getRootChannel() && !b->getRootChannel()->testFlag(0x2)) {
                    pane_->augmentUIWithChan(b->getRootChannel(), &context_);
                    // The component that makes the behaviour's page is looked up along its factory
                    // chain. If there is none, the page is null, the cast below fails, and the
                    // behaviour is left with just its folder of rows.
                    auto* component = QVUIComponents::getInstance().findAlongFactoryChain<QVBehaviorInspectorComponent>(b);
                    std::unique_ptr<QVUIObject> page = component ? component->create({b}) : nullptr;
                    if (auto* tree = dynamic_cast<QVViewController*>(page.get())) {
                        // The prefix is the behaviour's path below the node, so choosers of two
                        // behaviours with the same label stay apart when the behaviours' names
                        // differ. Moving the page into the list transfers ownership without moving
                        // the object, so the chooser pointers just collected remain valid.
                        inspectFindChoosers(*tree, pathOf(b->getRootChannel(), node_.getRootChannel()), choosers_);
                        behaviorPages_.push_back(std::move(page));
                    }
                }
        } else {
            for (QVEffect* e : node_.getEffects())
                if (e && e->getRootChannel() && !e->getRootChannel()->testFlag(0x2))
                    pane_->augmentUIWithChan(e->getRootChannel(), &context_);
        }
        // Called once, after the last channel has been added, so that the pane finishes its layout
        // with all its folders in place.
        pane_->didBuildUI();
    }

    /// The HUD of the object alone selected, as the window's HUD chooses it.
    void buildHUD()
    {
        // Without a window the core components may be missing from the
        // process's registry (the plug-ins' alone are there): a registry of
        // their own then.
        QVUIComponents ownRegistry;
        const QVUIComponents* registry = &QVUIComponents::getInstance();
        // One known row of the core table serves as the probe: if its class is not found, the core
        // set is registered in the local registry. The index depends on the order of that table,
        // and the entry there must be a HUD component for the lookup to make sense.
        if (!registry->findByClassID<QVHUDComponent>(QVCoreUIComponentRows()[76].classID)) {
            QVRegisterCoreUIComponents(ownRegistry);
            registry = &ownRegistry;
        }
        // A text layer's HUD is the text framework's.
        if (dynamic_cast<TXTextLayout*>(&node_))
            TXRegisterTextInspectorComponents(registry == &ownRegistry ? ownRegistry : QVUIComponents::getInstance());
        // The node is selected before the HUD is asked for, so that a controller which consults
        // the scene's selection while it is chosen or built finds this object.
        document_.getScene()->selectObject(&node_, false, false);
        hudController_ = QVHUDManager::controllerForObjects({&node_}, *registry);
        if (hudController_) {
            hudController_->view(); // builds the rows
            hudClass_ = className(*hudController_);
            hudTitle_ = hudController_->title();
            // Just an automatic HUD exposes a tree of controllers. For another kind, the class and
            // title are still reported while shown_ stays null, so no rows are listed and a --set
            // finds none.
            if (auto* autoHUD = dynamic_cast<QVAutoHUDController*>(hudController_.get()))
                shown_ = autoHUD->viewController();
        }
        // Replaces the tab's name in the output and in the messages, also when no HUD was found;
        // the class and title are then empty.
        tab_ = "hud";
    }

    /// A text layer's text inspector, on the characters asked for. 0 to go
    /// on, else the exit code (reported).
    int buildTextInspector()
    {
        // build calls this after the same cast has succeeded, so layer is not null here.
        auto* layer = dynamic_cast<TXTextLayout*>(&node_);
        if (a_.selectText) {
            const long length = static_cast<long>(layer->getLength());
            // An offset equal to the length is allowed, as it marks the end of the text: with 5
            // characters, 0-5 is accepted and 0-6 is refused.
            if (checks_.selectFrom > length || checks_.selectTo > length) {
                std::fprintf(stderr, "plexa: %s: \"%s\" has %ld characters; --select-text %s lies outside\n", a_.file,
                             a_.objectKey, length, a_.selectText);
                return 2;
            }
            // The selection is made before the inspector is created, so the inspector starts on
            // these characters and its styles are theirs.
            layer->setSelection(static_cast<std::uint32_t>(checks_.selectFrom),
                                static_cast<std::uint32_t>(checks_.selectTo));
        }
        TXRegisterTextInspectorComponents();
        // Generated text opens on the generator's pane unless asked otherwise.
        const bool generated = dynamic_cast<TXTextGenerator*>(&node_) != nullptr;
        if (generated) {
            // The pane is chosen through static state of the class, which the inspector reads when
            // it is made, so this has to come before initWithSceneNodes.
            TXTextGeneratorInspectorController::setLastGeneratorPane(
                checks_.textPane >= 0 ? checks_.textPane : QVTextInspectorController::kGeneratorPane);
            textInspector_ = TXTextGeneratorInspectorController::initWithSceneNodes({&node_}, &delegate_);
        } else if (checks_.textPane == QVTextInspectorController::kGeneratorPane) {
            std::fprintf(stderr, "plexa: %s: \"%s\" is no text generator: it has no generator pane\n", a_.file,
                         a_.objectKey);
            return 2;
        } else {
            // Without --pane the class's last pane is left as it is, and the name of the one
            // opened is read back below.
            if (checks_.textPane >= 0)
                QVTextInspectorController::setLastPane(checks_.textPane);
            textInspector_ = QVTextInspectorController::initWithSceneNodes({&node_}, &delegate_);
        }
        if (!textInspector_) {
            std::fprintf(stderr, "plexa: %s: no text inspector for \"%s\"\n", a_.file, a_.objectKey);
            return 2;
        }
        shown_ = textInspector_->currentController();
        // The pane is asked of the class and not taken from the arguments, because it may have
        // been chosen by default. It decides both the root of the row paths and the name of the
        // tab.
        const int pane = generated ? TXTextGeneratorInspectorController::lastGeneratorPane()
                                   : QVTextInspectorController::lastPane();
        // The format and style panes' rows are named below the style, the
        // generator's below the layer.
        if (pane == QVTextInspectorController::kGeneratorPane)
            rowRoot_ = node_.getRootChannel();
        else if (pane != QVTextInspectorController::kLayoutPane && !textInspector_->associatedStyles().empty())
            rowRoot_ = textInspector_->associatedStyles().front()->getRootChannel();
        static const char* const kPanes[] = {"format", "style", "layout", "generator"};
        // The clamp keeps the index within the four names should the class report a number outside
        // them.
        tab_ = std::string("object/") + kPanes[std::clamp(pane, 0, 3)];
        return 0;
    }

    /// "the row "PATH" does not take "VALUE"" on standard error; the exit code.
    int refusedValue(const std::string& path, const std::string& value) const
    {
        std::fprintf(stderr, "plexa: %s: the row \"%s\" does not take \"%s\"\n", a_.file, path.c_str(), value.c_str());
        return 2;
    }

    /// One --set: the text layer's assignment mode, a channel's row, a
    /// vertex row, a behaviour's channel chooser, a reference or a labelled
    /// row. 0 when it took, else the exit code (reported).
    int applySet(const std::string& path, const std::string& value)
    {
        // taken lives just for this test. If there is no assignment folder, the condition is false
        // and the path goes on to the general lookup, which ends in the message about a missing
        // row.
        if (bool taken = false; textInspector_ && shown_ && path == kInspectAssignmentModeRow &&
                                setMaterialAssignmentMode(*shown_, value, taken))
            return taken ? 0 : refusedValue(path, value);
        // Outside the text inspector a path names a channel below the object's root, and the
        // controller is found from that channel. In the text inspector the rows may belong to a
        // style, so the lookup there goes through the controllers' own names instead.
        QVChannelBase* channel = textInspector_ ? nullptr : findChannel(root_, path);
        QVViewController* found = channel && shown_ ? shown_->getControllerForChan(channel) : nullptr;
        if (textInspector_ && shown_)
            found = rowByPath(*shown_, rowRoot_, path);
        // Vertex rows are found by their label, so they are tried when the channel lookups have
        // given nothing.
        if (!found && shown_)
            found = vertexRowByPath(*shown_, path);
        if (!found) {
            const InspectChooserRow* row = nullptr;
            // The condition keeps the first chooser with this path: once row is set, the
            // expression returns it unchanged for the rest of the list.
            for (const InspectChooserRow& c : choosers_)
                row = !row && c.path == path ? &c : row;
            if (row) {
                if (!inspectChoose(*row->chooser, value)) {
                    std::fprintf(stderr, "plexa: %s: the menu of \"%s\" has no item \"%s\"\n", a_.file, path.c_str(),
                                 value.c_str());
                    return 2;
                }
                // The choice may have deleted channels the tree shows, so pane, pages and choosers
                // are all made again. That invalidates row and found, hence the return directly
                // after shown_ is set; the next --set searches the new tree.
                buildBehaviorsOrFilters();
                shown_ = pane_.get();
                return 0;
            }
        }
        if (found && isReferenceRow(*found)) {
            // A reference takes an object's identifier or name, which its
            // link test must accept.
            return setReferenceValue(found, value) ? 0 : refusedValue(path, value);
        }
        // A null found ends here as well, since the cast gives null for it. So does a row that is
        // listed but takes no value, such as a plain folder, and both get the message that there
        // is no such row.
        auto* row = dynamic_cast<QVLabeledParamController*>(found);
        if (!row) {
            std::fprintf(stderr, "plexa: %s: the %s tab of \"%s\" has no row \"%s\"\n", a_.file, tab_.c_str(),
                         a_.objectKey, path.c_str());
            return 2;
        }
        return row->setValueFromString(value) ? 0 : refusedValue(path, value);
    }

    QVDocument& document_;
    QVSceneNode& node_;
    YNBuildContext& context_;
    QVYtViewCtlrDelegate& delegate_;
    const InspectArguments& a_;
    const InspectChecks& checks_;
    std::string tab_; // "hud" or "object/PANE" once built so
    std::unique_ptr<QVViewCtlrRoot> pane_;
    // Keeps the pages alive for the raw chooser pointers in choosers_; they are not part of the
    // tree in pane_.
    std::vector<std::unique_ptr<QVUIObject>> behaviorPages_;
    std::vector<InspectChooserRow> choosers_;
    std::unique_ptr<QVTextInspectorController> textInspector_;
    // The channel that row paths are named below, when it differs from or is set apart from root_.
    // Null means that rows() uses root_.
    QVChannelBase* rowRoot_ = nullptr;
    std::unique_ptr<QVHUDController> hudController_;
    // Not owned: it points at pane_, at the text inspector's current controller or at the HUD's
    // controller, and has to be set again when its owner is replaced. Null means that there is
    // nothing to list.
    QVViewCtlrRoot* shown_ = nullptr;
    std::string hudClass_, hudTitle_;
    QVChannelBase* root_ = nullptr;
};

} // namespace

// The arguments are there just so the table has something to bind to; nothing is parsed into them.
void inspectUsage()
{
    InspectArguments a;
    inspectOptions(a).printUsage();
}

// The exit code is 0 on success and 2 for a wrong object, row or value; other failures pass on the
// code of the step that reported them. Each step returns at its first failure, so later ones can
// rely on what earlier ones set up.
int inspectCommand(int argc, char** argv)
{
    InspectArguments a;
    const CommandOptions options = inspectOptions(a);
    // A negative status means go on; zero or more is the exit code of a command that ends here,
    // which includes success.
    if (const int status = options.parse(argc, argv); status >= 0)
        return status;
    InspectChecks checks;
    if (const int refused = checkInspectArguments(options, a, checks))
        return refused;

    // The declaration order matters: locals are destroyed in reverse, so the controllers built
    // further down go first, then the document, and the session last.
    HeadlessSession session(HeadlessSession::Application::headless);
    QVDocument document(false);
    QVObjectManipulator* object = nullptr;
    if (const int failed = openSceneObject(document, session, a.file, a.objectKey, &object))
        return failed;
    auto* node = dynamic_cast<QVSceneNode*>(object);
    if (!node) {
        std::fprintf(stderr, "plexa: %s: \"%s\" is no scene object with an inspector\n", a.file, a.objectKey);
        return 2;
    }

    // The swatch needs the layer and its material but no inspector, so it is handled before the
    // interface components are added and returns without building any pane.
    if (a.swatch) {
        auto* layer = dynamic_cast<TXTextLayout*>(node);
        if (!layer) {
            std::fprintf(stderr, "plexa: %s: \"%s\" is no text layer (--swatch shows a 3D text's material)\n", a.file,
                         a.objectKey);
            return 2;
        }
        return inspectWriteSwatch(*layer, checks.swatchFacets, a.file, a.objectKey, a.out, a.json);
    }

    // The interface components give the rows of their channel kinds (the
    // references' rows among them), as in the window.
    if (session.application())
        session.application()->addUIComponents();
    YNBuildContext context(false, KWString("org.plexa.Talvex"));
    QVYtViewCtlrDelegate delegate(document.getScene());
    // The project node's properties have a pane of their own with rows by label, so this case is
    // taken out before InspectedRows, which works on channels and controllers.
    if (a.tab == "properties" && dynamic_cast<QVProjectNode*>(node))
        return inspectProject(document, *node, context, delegate, a.file, a.out, a.sets, a.json);
    InspectedRows inspected(document, *node, context, delegate, a, checks);
    if (const int failed = inspected.build())
        return failed;
    if (const int failed = inspected.applySets())
        return failed;
    // The rows are read after the edits but before the save, and printed after it. A failed save
    // thus gives its error and no listing, while a successful one is reported together with the
    // values that were edited.
    const std::vector<Row> rows = inspected.rows();
    if (a.out)
        if (const int failed = saveProjectTo(document, a.out))
            return failed;
    inspected.print(rows);
    return 0;
}

} // namespace plexa
