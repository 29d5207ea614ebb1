#pragma once

// What the Link behaviour's inspector page and HUD build alike: the Source
// Object, Source Parameter and "Object Applied To" rows, the rows of the link
// expressions' parameters, the label-and-control rows, and the canvas's
// object highlighting while the Source Object menu is up. Private to
// Behaviors/UI.

#include <cstdint>
#include <memory>
#include <vector>

class QVChannelBase;
class QVDocument;
class QVLinkBehavior;
class QVLinkChanController;
class QVLinkSourceObjectController;
class QVViewController;
class QVViewControllerGroup;
class YNBuildContext;

namespace qvlinkpage {

/// The flags that hide a row (hidden, hidden by another setting).
constexpr std::uint64_t kHiddenFlags = 0x2 | 0x400000;

struct ChooserRows {
    QVLinkSourceObjectController* picker = nullptr;
    QVLinkChanController* source = nullptr;
    QVLinkChanController* target = nullptr;
};

/// Adds the Source Object row (the picker may pick the link's own object),
/// the "Link Behavior Source Parameter" row and the "Object Applied To" row
/// to `group`.
ChooserRows addChooserRows(QVViewControllerGroup& group, QVLinkBehavior* b, YNBuildContext* context);

/// A row with the localised label of `key` and `control`: a chooser beside
/// its label (the label column and the value column), any other control
/// below it.
std::unique_ptr<QVViewController> labelledRow(const char* key, std::unique_ptr<QVViewController> control,
                                              YNBuildContext* context);

/// Adds the standard row of `channel` unless it is hidden; the row made, or
/// null.
QVViewController* addRow(QVViewControllerGroup& group, QVChannelBase* channel, bool unlessHidden,
                         YNBuildContext* context);

/// Adds the rows of every expression's parameter channels that are not
/// hidden, in the order of the expression map; appends each row made.
void addExpressionRows(QVViewControllerGroup& group, QVLinkBehavior* b, YNBuildContext* context,
                       std::vector<QVViewController*>& rows);

/// The canvas of the document's first project window: object highlighting
/// switched on or off, or one object highlighted alone (nothing without a
/// canvas, a highlight overlay or for ID 0).
void setCanvasHighlighting(QVDocument* document, bool on);
void highlightObject(QVDocument* document, std::uint32_t objectID);

} // namespace qvlinkpage
