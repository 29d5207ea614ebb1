/*
 * Builds the tables of tool choices for the two canvas tool bar controls. The helpers edit and
 * tool fill a choice through SegmentObjectWithToolID, which leaves oscComponent empty; only edit
 * sets it afterwards. Both tables are function statics, so the first call builds a table and later
 * calls return the same one. A choice's toolPickerGlyph indexes the image names in
 * createToolGlyph, and its oscComponent is a name that QVOSCComponentClassID can look up.
 */
#include <Talvex/UI/QVToolbarSegmentObject.h>

#include <Talvex/UI/QVUIComponentTable.h>

#include <string_view>
#include <utility>

namespace {

using A = QVToolbarSegmentObject::Action;

// Makes a choice for QVEditTool, where the mode tells the choices apart because the tool class is
// the same. The label, tip and logged name must not be null, since each becomes a std::string
// directly; only the component may be null.
QVToolbarSegmentObject edit(std::int64_t mode, std::int64_t type, std::uint64_t glyph, const char* label,
                            const char* tip, const char* logged, const char* component)
{
    QVToolbarSegmentObject o = QVToolbarSegmentObject::SegmentObjectWithToolID(
        QVToolClassID("QVEditTool"), A::setEditTool, mode, type, glyph, label, tip, logged);
    o.oscComponent = component ? component : "";
    return o;
}

// Makes a choice for a tool with a class of its own, so the mode is fixed at 0. Label and tip may
// be null and are then stored empty; the logged name is passed on unchecked and must not be null.
QVToolbarSegmentObject tool(const char* toolClass, A action, std::int64_t type, std::uint64_t glyph,
                            const char* label, const char* tip, const char* logged)
{
    return QVToolbarSegmentObject::SegmentObjectWithToolID(QVToolClassID(toolClass), action, 0, type, glyph,
                                                           label ? label : "", tip ? tip : "", logged);
}

} // namespace

QVToolbarSegmentObject QVToolbarSegmentObject::SegmentObjectWithToolID(const KWUUID& toolID, Action action,
                                                                       std::int64_t mode, std::int64_t type,
                                                                       std::uint64_t toolPickerGlyph, std::string label,
                                                                       std::string toolTip,
                                                                       std::string messageTracerLabel)
{
    QVToolbarSegmentObject o;
    o.toolID = toolID;
    o.action = action;
    o.mode = mode;
    o.type = type;
    o.toolPickerGlyph = toolPickerGlyph;
    o.label = std::move(label);
    o.toolTip = std::move(toolTip);
    o.messageTracerLabel = std::move(messageTracerLabel);
    return o;
}

const std::vector<QVToolbarSegmentItem>& qv_viewSegmentObjects()
{
    // The glyph numbers run from 0 here to 25 in the shape list and must follow the order of the
    // image names in createToolGlyph. Modes are not positions: mode 10 sits seventh, between 6 and
    // 7, and its glyph is 6.
    static const std::vector<QVToolbarSegmentItem> items = {
        {true,
         {
             edit(1, 0, 0, "On Screen Control Transform", "Toolbar Edit Transform Tooltip", "Transform Tool",
                  "QVTransformOSC_UIComponent"),
             edit(2, 0, 1, "On Screen Control Pivot", "Toolbar Edit Pivot Tooltip", "Anchor Point Tool",
                  "QVPivotOSC_UIComponent"),
             edit(3, 0, 2, "On Screen Control Drop Shadow", "Toolbar Edit Drop Shadow Tooltip", "Drop Shadow Tool",
                  "QVDropShadowOSC_UIComponent"),
             edit(4, 0, 3, "On Screen Control Distort", "Toolbar Edit Distort Tooltip", "Distort Tool",
                  "QVDistortOSC_UIComponent"),
             edit(5, 0, 4, "On Screen Control Crop", "Toolbar Edit Crop Tooltip", "Crop Tool", "QVCropOSC_UIComponent"),
             edit(6, 0, 5, "On Screen Control Rotoshape", "Toolbar Edit Rotoshape Tooltip", "Edit Points Tool",
                  "QVRotoshapeOnscreenControl_UIComponent"),
             edit(10, 2, 6, "On Screen Control Shape", "Toolbar Edit Shape Tooltip", "Edit Shape Tool", nullptr),
             edit(7, 0, 7, "On Screen Control Glyph", "Toolbar Edit Glyph Tooltip", "Transform Glyph Tool",
                  "TXGlyphOSC_UIComponent"),
             edit(8, 0, 8, "On Screen Control Others", "Toolbar Edit Others Tooltip", "Adjust Item Tool", nullptr),
         }},
        {false,
         {edit(9, 0, 9, "On Screen Control Transform 3D", "Toolbar Edit Transform 3D Tooltip", "3D Transform Tool",
               "QVTransform3DOSC_UIComponent")}},
        {true,
         {
             tool("QVPanTool", A::setTool, 1, 10, nullptr, nullptr, "Pan Tool"),
             tool("QVMagnifyTool", A::setTool, 1, 11, nullptr, nullptr, "Zoom Tool"),
             tool("QVWalkCameraTool", A::setTool, 1, 12, nullptr, nullptr, "Walk 3D View Tool"),
         }},
    };
    return items;
}

const std::vector<QVToolbarSegmentItem>& qv_shapeSegmentObjects()
{
    // Glyph numbers go on from the view list, 13 for the rectangle to 25 for the B-spline mask.
    // The paint stroke uses setTool although its type is 2, so the action cannot be worked out
    // from the type.
    static const std::vector<QVToolbarSegmentItem> items = {
        {true,
         {
             tool("QVRectTool", A::setShapeOrMaskTool, 2, 13, nullptr, nullptr, "Rectangle Tool"),
             tool("QVCircleTool", A::setShapeOrMaskTool, 2, 14, nullptr, nullptr, "Circle Tool"),
             tool("QVLineTool", A::setShapeOrMaskTool, 2, 15, nullptr, nullptr, "Line Tool"),
         }},
        {true,
         {
             tool("QVBezierTool", A::setShapeOrMaskTool, 2, 16, "Bezier Tool Name", "Bezier Tool Tooltip", "Bezier Tool"),
             tool("QVBSplineTool", A::setShapeOrMaskTool, 2, 17, "BSpline Tool Name", "BSpline Tool Tooltip",
                  "B-Spline Tool"),
         }},
        {false, {tool("QVFreeHandSplineTool", A::setTool, 2, 18, nullptr, nullptr, "Paint Stroke Tool")}},
        {true,
         {
             tool("TXTextTool", A::setShapeOrMaskTool, 2, 19, "Text Tool Title", nullptr, "Text Tool"),
             tool("TX3DTextTool", A::setShapeOrMaskTool, 2, 20, "3D Text Tool Title", nullptr, "3D Text Tool"),
         }},
        {true,
         {
             tool("QVMaskRectTool", A::setShapeOrMaskTool, 3, 21, nullptr, nullptr, "Rectangle Mask Tool"),
             tool("QVMaskCircleTool", A::setShapeOrMaskTool, 3, 22, nullptr, nullptr, "Circle Mask Tool"),
             tool("QVFreeHandMaskTool", A::setShapeOrMaskTool, 3, 23, nullptr, nullptr, "Freehand Mask Tool"),
             tool("QVBezierMaskTool", A::setShapeOrMaskTool, 3, 24, "Bezier Mask Tool Name", "Bezier Mask Tool Tooltip",
                  "Bezier Mask Tool"),
             tool("QVBSplineMaskTool", A::setShapeOrMaskTool, 3, 25, "BSpline Mask Tool Name",
                  "BSpline Mask Tool Tooltip", "BSpline Mask Tool"),
         }},
    };
    return items;
}

const char* createToolGlyph(std::uint64_t glyph)
{
    static constexpr const char* _glyphImageLookup[] = {
        "M_Toolbar_Select",         "M_Toolbar_AnchorPoint",       "M_Toolbar_DropShadow",
        "M_Toolbar_Distort",        "M_Toolbar_Crop",              "M_Toolbar_EditControlPoints",
        "M_Toolbar_EditRectangleShape", "M_Toolbar_TransformTextGlyph", "M_Toolbar_AdjustObject",
        "M_Toolbar_3DTransform",    "M_Toolbar_Hand",              "M_Toolbar_Zoom",
        "M_Toolbar_Walk3D",         "M_Toolbar_RectangleShape",    "M_Toolbar_CircleShape",
        "M_Toolbar_Line",           "M_Toolbar_BezierShape",       "M_Toolbar_BsplineShape",
        "M_Toolbar_Paintbrush",     "M_Toolbar_Text",              "M_Toolbar_3DText",
        "M_Toolbar_RectangleMask",  "M_Toolbar_CircleMask",        "M_Toolbar_FreehandMask",
        "M_Toolbar_BezierMask",     "M_Toolbar_BsplineMask",
    };
    // The index is unsigned, so one test covers both ends: 25 gives the last name, while 26, or a
    // negative number converted to unsigned, gives an empty string rather than a read past the
    // table.
    return glyph < std::size(_glyphImageLookup) ? _glyphImageLookup[glyph] : "";
}

KWUUID QVOSCComponentClassID(const std::string& componentName)
{
    // The first row that matches both family and name wins; a row of another family with the same
    // name is passed over. With no match the result is a default KWUUID, which callers must be
    // ready for.
    for (const QVUIComponentRow& row : QVCoreUIComponentRows())
        if (row.family == QVUIComponentFamily::onScreenControl && componentName == row.component)
            return row.classID;
    return KWUUID();
}
