#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWUUID.h>

#include <cstdint>
#include <string>
#include <vector>

/// One choice of the canvas tool bar: the tool it makes current, what a
/// click does, the edit-tool mode (1 to 10, 0 for the other tools), its
/// category (0 edit modes, 1 navigation, 2 shape, paint and text and the
/// edit-shape mode, 3 masks), its glyph, its label and tool tip (string
/// keys; empty: the tool's own) and the name a click is logged under.
struct QV_EXPORT QVToolbarSegmentObject {
    enum class Action { setEditTool, setTool, setShapeOrMaskTool };

    /// A choice with every field given (the identifier copied by value).
    static QVToolbarSegmentObject SegmentObjectWithToolID(const KWUUID& toolID, Action action, std::int64_t mode,
                                                          std::int64_t type, std::uint64_t toolPickerGlyph,
                                                          std::string label, std::string toolTip,
                                                          std::string messageTracerLabel);

    KWUUID toolID;
    Action action = Action::setTool;
    std::int64_t mode = 0;
    std::int64_t type = 0;
    std::uint64_t toolPickerGlyph = 0;
    std::string label;
    std::string toolTip;
    std::string messageTracerLabel;
    /// The onscreen-control component an edit mode chooses (by component
    /// class name; empty for the others).
    std::string oscComponent;
};

/// One segment: a single choice, or a menu of choices showing the chosen one.
struct QV_EXPORT QVToolbarSegmentItem {
    bool isMenu = false;
    std::vector<QVToolbarSegmentObject> objects;
};

/// The left control's list (edit modes, 3-D transform, navigation) and the
/// right control's (shapes, paint stroke, text, masks); built once.
QV_EXPORT const std::vector<QVToolbarSegmentItem>& qv_viewSegmentObjects();
QV_EXPORT const std::vector<QVToolbarSegmentItem>& qv_shapeSegmentObjects();
/// The image name of a glyph number ("M_Toolbar_Select" …), empty past 25.
QV_EXPORT const char* createToolGlyph(std::uint64_t glyph);
/// The class identifier of an onscreen-control component by its class name.
QV_EXPORT KWUUID QVOSCComponentClassID(const std::string& componentName);
