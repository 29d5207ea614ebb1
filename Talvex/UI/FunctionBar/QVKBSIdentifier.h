#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QVDocument;

/// The function strip's vocabulary: short identifiers ("tool.Select",
/// "timing.MarkIn"), their full form (the application's identifier +
/// ".kbs." + short), the image name of an item, and the fixed table of item
/// models tying a short identifier to the command it sends through the
/// responder chain, the canvas tool class it stands for and its accessible
/// title. Also answers which tool is current and which tools are usable now,
/// and lists the text items. Main thread only.
class QV_EXPORT QVKBSIdentifier {
public:
    QVKBSIdentifier(std::string shortIdentifier, std::string actionName, std::string toolClassName,
                    std::string accessibilityTitle);

    const std::string shortIdentifier;
    const std::string actionName;
    /// Empty for items that are not a tool class of their own.
    const std::string toolClassName;
    /// Localised once when the table is built; may be empty.
    const std::string accessibilityTitle;

    /// The model of a short identifier, or null.
    static const QVKBSIdentifier* modelForShortIdentifier(const std::string& shortIdentifier);
    /// The model whose tool class is `className`, or null.
    static const QVKBSIdentifier* modelForToolClassName(const std::string& className);
    /// The 40 models in table order.
    static const std::vector<const QVKBSIdentifier*>& models();

    /// "NS…" stays as it is; any other becomes prefix + "." + short.
    static std::string identifierForShortIdentifier(const std::string& shortIdentifier);
    /// The part after the prefix and its point, or the string unchanged.
    static std::string shortIdentifierForIdentifier(const std::string& identifier);
    /// "M_KBS_" + short with every "." made "_".
    static std::string imageNameForShortIdentifier(const std::string& shortIdentifier);
    static std::vector<std::string> identifiersForShortIdentifiers(const std::vector<std::string>& shortIdentifiers);
    static std::vector<std::string> shortIdentifiersForIdentifiers(const std::vector<std::string>& identifiers);

    /// The short identifier of the canvas's current tool (the edit tool by
    /// its onscreen-control mode), or empty.
    static std::string currentToolShortIdentifierWithDocument(QVDocument* document);
    /// The 27 tool short identifiers in table order.
    static const std::vector<std::string>& toolShortIdentifiers();
    /// The tools usable now, in table order (empty without a document).
    static std::vector<std::string> validToolShortIdentifiersWithDocument(QVDocument* document);
    static std::vector<const QVKBSIdentifier*> validToolIdentifierModelsWithDocument(QVDocument* document);
    /// Appends the text items; answers whether the Done item replaces
    /// Escape (when editing).
    static bool addTextToolIdentifiers(std::vector<std::string>& shortIdentifiers, bool canApplyKerning,
                                       bool canApplyColor, bool isEditing);
    /// The Done item's action: the Escape command ("cancelOperation:") sent
    /// through the key window's responder chain. Posting key events as if
    /// typed is not something the application does.
    static void sendEscapeKey();
};

// Constants of the vocabulary.
QV_EXPORT extern const char* const QVKBS_Identifier_Prefix;
inline constexpr const char* QVKBS_ImageName_Prefix = "M_KBS";
inline constexpr const char* QVKBS_Tool_Prefix = "tool.";
inline constexpr const char* QVKBS_Text_Suffix = "Text";
inline constexpr const char* QVKBS_Mask_Suffix = "Mask";
inline constexpr const char* QVKBS_FixedSpace_Prefix = "FixedSpace.";
/// Widths are unsigned point values: all bits set puts no width constraint
/// on a view, 0 is the default (for a button its minimum width).
inline constexpr std::uint64_t QVKBS_MinButtonWidth = 72;
inline constexpr std::uint64_t QVKBS_MinButtonWidthConstraintDefault = 0;
inline constexpr std::uint64_t QVKBS_MinButtonWidthConstraintDisabled = std::uint64_t(-1);
inline constexpr double QVKBS_SliderWidth = 174;
inline constexpr double QVKBS_SliderWidthConstraintDisabled = -1;
inline constexpr double QVKBS_MinTimeBetweenUpdates = 1.0 / 60.0;
inline constexpr int QVKBS_NumberFormat_minimumIntegerDigits = 1;
inline constexpr int QVKBS_NumberFormat_minimumFractionDigits = 0;
inline constexpr int QVKBS_NumberFormat_maximumFractionDigits = 0;
inline constexpr const char* QVKBS_RLT_CurrentDocumentOwnerChangedNotificationName =
    "QVKBS_RLT_CurrentDocumentOwnerChangedNotificationName";
/// The flexible space between the strip's groups.
inline constexpr const char* QVKBS_FlexibleSpace = "NSTouchBarItemIdentifierFlexibleSpace";
/// The string table of the strip's texts.
inline constexpr const char* QVKBS_StringTable = "QVKBSLocalizable";

// Short identifiers the strip's code names.
inline constexpr const char* QVKBS_SID_CurrentTool = "CurrentTool";
inline constexpr const char* QVKBS_SID_Popover_Tools = "popover.Tools";
inline constexpr const char* QVKBS_SID_Tool_Select = "tool.Select";
inline constexpr const char* QVKBS_SID_Timing = "Timing";
inline constexpr const char* QVKBS_SID_Popover_Timing = "popover.Timing";
inline constexpr const char* QVKBS_SID_Timing_GoToIn = "timing.GoToIn";
inline constexpr const char* QVKBS_SID_Timing_GoToOut = "timing.GoToOut";
inline constexpr const char* QVKBS_SID_Timing_MarkIn = "timing.MarkIn";
inline constexpr const char* QVKBS_SID_Timing_MarkOut = "timing.MarkOut";
inline constexpr const char* QVKBS_SID_Timing_PlaySelection = "timing.PlaySelection";
inline constexpr const char* QVKBS_SID_Text_Color = "text.Color";
inline constexpr const char* QVKBS_SID_Text_3D = "text.3D";
inline constexpr const char* QVKBS_SID_Text_Appearance = "text.Appearance";
inline constexpr const char* QVKBS_SID_Text_Kerning = "text.Kerning";
inline constexpr const char* QVKBS_SID_Text_FontSize = "text.FontSize";
inline constexpr const char* QVKBS_SID_Popover_Text_KerningSlider = "popover.text.KerningSlider";
inline constexpr const char* QVKBS_SID_Popover_Text_FontSizeSlider = "popover.text.FontSizeSlider";
inline constexpr const char* QVKBS_SID_FixedSpace_MinButtonSized = "FixedSpace.MinButtonSized";
inline constexpr const char* QVKBS_SID_Done = "Done";
inline constexpr const char* QVKBS_SID_Group_ImportNewProject = "group.ImportNewProject";
inline constexpr const char* QVKBS_SID_Import = "Import";
inline constexpr const char* QVKBS_SID_NewProject = "NewProject";
inline constexpr const char* QVKBS_SID_Label_Add = "label.Add";
inline constexpr const char* QVKBS_SID_Group_AddCameraAddLight = "group.AddCameraAddLight";
inline constexpr const char* QVKBS_SID_AddCamera = "AddCamera";
inline constexpr const char* QVKBS_SID_AddLight = "AddLight";
inline constexpr const char* QVKBS_SID_Group = "Group";
inline constexpr const char* QVKBS_SID_Navigator = "Navigator";
inline constexpr const char* QVKBS_SID_Popover_Navigator = "popover.Navigator";

/// The absolute clock (seconds) the strip's throttles read: the steady
/// clock, or the one a test sets (empty restores the steady clock).
QV_EXPORT double QVKBSAbsoluteTime();
QV_EXPORT void QVKBSSetAbsoluteClock(std::function<double()> clock);
/// The localised "Undo Description Text" with one localised subject.
QV_EXPORT KWString QVKBSUndoTitle(const char* subjectKey);
