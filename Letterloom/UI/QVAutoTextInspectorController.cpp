/*
 * Builds headed groups of rows for a text inspector pane and keeps a list of the rows that follow
 * the edited text style. A pane calls buildUIBrick, whose fill callback adds rows through
 * appendRow, and hands style rows to bindStyleRow with a function that finds the matching channel
 * in a given style. When other styles are associated, resetOrAddAssociatedStyle walks that list
 * and re-points or extends each row. The two free functions search the channel tree, one upward
 * for a style and one downward for an identifier.
 */
#include <Letterloom/UI/QVAutoTextInspectorController.h>

#include <Letterloom/UI/QVTextInspectorController.h>

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/Viewer/Tools/QVTool.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVFolderGroupController.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/YNBuildContext.h>
#include <paneline/YNParamPulldownCtlr.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFlags.h>

#include <ui/View.h>

namespace {

/// A brick's heading: the folder's label under the pane's own text.
class TXBrickLabel final : public QVFolderLabelController {
public:
    TXBrickLabel(QVChannelBase* folder, YNBuildContext* context, KWString name)
        : QVFolderLabelController(folder, context), _name(std::move(name))
    {
        // Uses the member because the parameter was already moved from in the initializer list and
        // may be empty here.
        setName(_name, false, context);
    }
    // The channel is ignored, so bricks that share one folder, such as several on the layer's
    // root, each keep their own heading.
    KWString labelTextForChannel(QVChannelBase*) override { return _name; }
    void setReset(std::function<void()> reset) { _reset = std::move(reset); }
    /// The heading's Reset: the brick's own reset when it has one.
    void resetChannel(QVChannelBase* channel) override
    {
        // An empty std::function tests false, so a brick that was given no reset, or a null one,
        // resets its folder through the base class.
        if (_reset)
            _reset();
        else
            QVFolderLabelController::resetChannel(channel);
    }

private:
    KWString _name;
    std::function<void()> _reset;
};

} // namespace

// Starts at the channel itself and climbs through its parents, so the nearest style wins. A null
// manipulator or one of another class fails the cast and the climb goes on.
TXTextStyle* TXStyleOfChannel(QVChannelBase* channel)
{
    for (QVChannelBase* at = channel; at; at = at->getParent())
        if (auto* style = dynamic_cast<TXTextStyle*>(at->getObjectManipulator()))
            return style;
    return nullptr;
}

// The folder itself is not compared, only what lies below it. A child's subtree is searched before
// its next sibling: with children A (id 5, holding an id 9) and B (id 9), a search for 9 answers
// the one inside A.
QVChannelBase* TXChannelWithID(QVChannelBase* folder, std::uint32_t id)
{
    auto* f = dynamic_cast<QVChannelFolder*>(folder);
    // A channel that is no folder ends the recursion here, as does a null folder.
    if (!f)
        return nullptr;
    for (std::size_t i = 0; i < f->getNumberOfChildren(); ++i) {
        QVChannelBase* child = f->getChild(i);
        if (!child)
            continue;
        if (child->getID() == id)
            return child;
        if (QVChannelBase* deeper = TXChannelWithID(child, id))
            return deeper;
    }
    return nullptr;
}

QVAutoTextInspectorController::~QVAutoTextInspectorController() { _text = nullptr; }

QVViewController* QVAutoTextInspectorController::appendRow(QVViewControllerGroup& group, QVChannelBase* channel,
                                                           YNBuildContext* context)
{
    if (!channel)
        return nullptr;
    // The row count is the test for whether the channel got a row. Without it, back() could answer
    // the row of an earlier channel.
    const std::size_t before = group.controllers().size();
    group.augmentUIWithChan(channel, context);
    if (group.controllers().size() == before)
        return nullptr;
    // The group keeps ownership; callers store this pointer only to reach the row later. If
    // several controllers were added, the last one is answered.
    return group.controllers().back().get();
}

// fill runs at once, before the brick exists or belongs to the pane, so it may capture the
// caller's locals by reference but can't find its rows through the pane yet.
QVFolderGroupController* QVAutoTextInspectorController::buildUIBrick(
    const KWString& heading, QVChannelBase* folder, YNBuildContext* context,
    const std::function<void(QVViewControllerGroup& inner)>& fill, const BrickMaker& make)
{
    auto inner = std::make_unique<QVViewControllerGroup>(folder, context);
    // The width covers the label and parameter columns, and the heading below gets the same width
    // so that the two line up. The height starts at 0.
    inner->view()->setFrame(ui::Rect(0, 0, YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth, 0));
    inner->indent();
    if (fill)
        fill(*inner);
    auto label = std::make_unique<TXBrickLabel>(folder, context, heading);
    const ui::Rect f = label->view()->frame();
    label->view()->setFrame(
        ui::Rect(f.minX(), f.minY(), YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth, f.height()));
    // make takes ownership of both the heading and the group.
    std::unique_ptr<QVFolderGroupController> brick =
        make ? make(std::move(label), std::move(inner))
             : std::make_unique<QVFolderGroupController>(std::move(label), std::move(inner), context);
    // A make that answers null leaves the pane without a new brick, so callers must test the
    // result.
    if (!brick)
        return nullptr;
    // Taken before the move, which leaves brick null; the pane owns the brick from then on.
    QVFolderGroupController* raw = brick.get();
    addController(std::move(brick), true);
    return raw;
}

QVViewController* QVAutoTextInspectorController::installBrickReset(QVFolderGroupController* brick,
                                                                   std::function<void()> reset,
                                                                   YNBuildContext* context)
{
    // A null brick and a heading that is no folder label both end up as a null label and a null
    // result.
    auto* label = brick ? dynamic_cast<QVFolderLabelController*>(brick->heading()) : nullptr;
    if (!label || !label->view())
        return nullptr;
    // Only a TXBrickLabel can store the closure. For any other folder label it is dropped, and
    // that label's own resetChannel does the work.
    if (auto* own = dynamic_cast<TXBrickLabel*>(label))
        own->setReset(std::move(reset));
    // As in appendRow, a count that doesn't grow means that no pull-down was added.
    const std::size_t before = label->controllers().size();
    addPulldownControllerToController(label, brick->channel(), context);
    if (label->controllers().size() == before)
        return nullptr;
    auto* pullDown = dynamic_cast<YNParamPulldownCtlr*>(label->controllers().back().get());
    // Making the heading the delegate is what leads the pull-down's Reset to resetChannel, and so
    // to the stored closure.
    if (pullDown)
        pullDown->setResetDelegate(label);
    return pullDown;
}

void QVAutoTextInspectorController::bindStyleRow(QVViewController* row,
                                                 std::function<QVChannelBase*(TXTextStyle&)> channel)
{
    // A null row is skipped, so the result of appendRow can be passed on untested. The pointer is
    // borrowed and must stay valid while the list is in use.
    if (row)
        _styleRows.push_back(StyleRow{row, std::move(channel)});
}

void QVAutoTextInspectorController::setChannelRowHidden(QVChannelBase* channel, bool hidden)
{
    // Returns before any restacking when the flag already has the wanted value, so repeated calls
    // cost little.
    if (!channel || channel->testFlag(kQVChannelFlagHiddenForNow) == hidden)
        return;
    channel->setFlag(kQVChannelFlagHiddenForNow, hidden);
    // The group that holds the row (inside a folder row too) stacks again.
    QVViewController* row = getControllerForChan(channel);
    if (auto* group = row ? dynamic_cast<QVViewControllerGroup*>(row->parentController()) : nullptr)
        group->updateHideShowState();
    // Runs even when no row or group was found, since the flag has changed in any case.
    updateHideShowState();
}

bool QVAutoTextInspectorController::isGlyphOSCCurrent()
{
    auto* yt = dynamic_cast<QVYtViewCtlrDelegate*>(delegate());
    QVScene* scene = _text ? _text->getScene() : nullptr;
    // The layer's own document comes first and the delegate's is the fallback. The delegate is
    // still required by the next test, even when the scene supplied the document.
    QVDocument* document = scene && scene->getDocument() ? scene->getDocument() : (yt ? yt->document() : nullptr);
    if (!yt || !document || !document->getObjCDocument())
        return false;
    const auto windows = QVProjectWindowController::controllersOfDocument(document->getObjCDocument());
    // Only the first window of the document is asked; a glyph mode in another window doesn't
    // count.
    QVCanvasModule* canvas = windows.empty() ? nullptr : windows.front()->mainCanvasModule();
    return canvas && canvas->getCurrentOSCClass() == QVTextInspectorController::kGlyphOSCClassID;
}

// Glyph mode with a tool other than the text tool and a non-empty glyph selection gives the style
// of the first selected glyph. Every other case with a layer gives the insertion style.
std::shared_ptr<TXTextStyle> QVAutoTextInspectorController::getCurrentStyle()
{
    if (!_text)
        return nullptr;
    if (isGlyphOSCCurrent()) {
        QVScene* scene = _text->getScene();
        QVDocument* document = scene ? scene->getDocument() : nullptr;
        const auto windows = QVProjectWindowController::controllersOfDocument(document->getObjCDocument());
        QVCanvasModule* canvas = windows.front()->mainCanvasModule();
        const QVTool* tool = canvas->getCurrentTool();
        if (!tool || tool->getClassID() != QVTextInspectorController::kTextToolClassID) {
            const std::vector<std::uint32_t>& glyphs = _text->getGlyphSelection();
            if (!glyphs.empty()) {
                std::vector<std::shared_ptr<TXTextStyle>> styles;
                // A range of length 1 at the first entry: a selection of 4, 7, 9 asks only for
                // glyph 4, so one glyph decides for a mixed selection.
                _text->getStylesInRange(styles, KWRange{glyphs.front(), 1});
                return styles.empty() ? nullptr : styles.front();
            }
        }
    }
    return _text->getCurrentStyleForInsertion();
}

void QVAutoTextInspectorController::resetOrAddAssociatedStyle(const std::shared_ptr<TXTextStyle>& style, bool reset)
{
    if (!style)
        return;
    for (const StyleRow& row : _styleRows) {
        // Each row finds its own channel in the given style. A row whose finder is empty or
        // answers null is skipped and keeps the channels it had.
        QVChannelBase* channel = row.channel ? row.channel(*style) : nullptr;
        if (!channel || !row.controller)
            continue;
        // With reset the row drops to this style's channel; without it the channel joins those the
        // row already edits, so one row can serve several styles.
        if (reset)
            row.controller->repointChannel(channel, true);
        else
            row.controller->addOrResetAssociatedChannel(channel, true, true, true);
    }
    // The pane itself keeps the layer's root channel (that of the
    // inspector): the panes are not rows the inspector hides or shows.
}
