/*
 * Keeps the list of curve sets and the chosen one, and hands the chosen set's channels to the
 * attached curve view. setUp fills the list and makes the first choice; later changes mostly end
 * in updateUI, which updates the chosen set through the delegate, passes its channels on and may
 * frame them again. A set therefore has to be changed before updateUI is called, not after. The
 * view and the delegate may both be absent, in which case the steps that need them are skipped.
 * Edits to a channel are reported to the delegate before and after they happen.
 */
#include <splinery/QVCurveEditorCtrlBase.h>

#include <splinery/QVCurveEditorAppDelegate.h>
#include <splinery/QVCurveSet.h>

#include <paramlink/QVChannel.h>

#include <ui/Menu.h>

#include <algorithm>

QVCurveEditorCtrlBase::QVCurveEditorCtrlBase(QVCurveEditorAppDelegate* delegate) : _pAppDelegate(delegate) {}

QVCurveEditorCtrl::QVCurveEditorCtrl(QVCurveEditorAppDelegate* delegate) : QVCurveEditorCtrlBase(delegate) {}

QVCurveEditorCtrl::~QVCurveEditorCtrl() = default;

QVCurveEditorCtrlBase::~QVCurveEditorCtrlBase()
{
    // The view keeps a pointer back to its controller and uses it even in its own destructor, so
    // the pointer must be cleared before this object is gone.
    if (_oglView)
        _oglView->setController(nullptr);
}

void QVCurveEditorCtrlBase::setUp()
{
    // Creating the sets only into an empty list lets setUp run again without doubling them. The
    // first set, All, becomes the choice unless there is one already.
    if (_sets.empty())
        createAutomaticCurveSets();
    if (!_selected && !_sets.empty())
        _selected = _sets.front();
    updateUI();
}

bool QVCurveEditorCtrlBase::canModifySelectedCurveSet() const { return _selected && !_selected->isAutomatic(); }

bool QVCurveEditorCtrlBase::appendChannelsToCurveSet(const std::vector<QVChannel*>& channels, QVCurveSet* set)
{
    // A null set stands for the chosen one. Automatic sets refuse channels, so the call then
    // answers false and records no undo step.
    if (!set)
        set = _selected.get();
    if (!set || set->isAutomatic())
        return false;
    // The undo step has to be recorded while the set still holds its old channels.
    if (_pAppDelegate)
        _pAppDelegate->addCurveSetUndo(*set, 0, "Undo Curve Set");
    bool any = false;
    // addChannel stands on the left of the || so that it runs for each channel; the other way
    // round, the first success would stop the rest from being added.
    for (QVChannel* channel : channels)
        any = set->addChannel(channel) || any;
    updateUI();
    return any;
}

bool QVCurveEditorCtrlBase::appendChannelToCurveSet(QVChannel* channel, QVCurveSet* set)
{
    if (!channel)
        return false;
    return appendChannelsToCurveSet({channel}, set);
}

bool QVCurveEditorCtrlBase::appendFolderToCurveSet(QVChannelBase* folder, QVCurveSet* set)
{
    if (!folder || !_pAppDelegate)
        return false;
    // The true leaves out hidden channels, and whole hidden folders with them.
    return appendChannelsToCurveSet(_pAppDelegate->curveChannelsBelow(folder, true), set);
}

void QVCurveEditorCtrlBase::selectChannel(QVChannel* channel, bool enable)
{
    // The list holds no channel twice and never null: selecting twice, or deselecting what is not
    // selected, changes nothing.
    auto it = std::find(_selectedChannels.begin(), _selectedChannels.end(), channel);
    if (enable && channel && it == _selectedChannels.end())
        _selectedChannels.push_back(channel);
    else if (!enable && it != _selectedChannels.end())
        _selectedChannels.erase(it);
}

void QVCurveEditorCtrlBase::setView(QVCurveEditorViewBase* view)
{
    // The old view is let go only while it still points here; another controller may have taken it
    // over, and that link must stay.
    if (_oglView && _oglView != view && _oglView->controller() == this)
        _oglView->setController(nullptr);
    _oglView = view;
    if (_oglView)
        _oglView->setController(this);
}

void QVCurveEditorCtrlBase::createAutomaticCurveSets()
{
    _sets.push_back(std::make_shared<QVCurveSetAll>(kAllSetId, "All"));
    _sets.push_back(std::make_shared<QVCurveSetAnimated>(kAnimatedSetId, "Animated"));
    _sets.push_back(std::make_shared<QVCurveSetModified>(kModifiedSetId, "Modified"));
    _sets.push_back(std::make_shared<QVCurveSetCurrent>(kCurrentSetId, "Current"));
    // These indexes rely on the list having been empty on entry, which setUp checks: 1 is then
    // Animated and 2 is Modified.
    _sets[1]->setShortcut('a');
    _sets[2]->setShortcut('m');
    // The transform's parts, each with its letter.
    const struct {
        std::uint32_t id;
        const char* name;
        const char* folder;
        char letter;
    } parameters[] = {
        {kPositionSetId, "Position", "Position", 'p'}, {kScaleSetId, "Scale", "Scale", 's'},
        {kRotationSetId, "Rotation", "Rotation", 'r'}, {kOpacitySetId, "Opacity", "Opacity", 'o'},
        {kShearSetId, "Shear", "Shear", 'h'},          {kPivotSetId, "Pivot", "Anchor Point", 'v'},
    };
    // The name and the folder of an entry agree except for Pivot, whose folder is called Anchor
    // Point.
    for (const auto& p : parameters) {
        auto set = std::make_shared<QVCurveSetParameter>(p.id, p.name, p.folder);
        set->setShortcut(p.letter);
        _sets.push_back(set);
    }
}

std::shared_ptr<QVCurveSet> QVCurveEditorCtrlBase::curveSetForShortcut(char letter) const
{
    if (letter == 0)
        return nullptr;
    // Automatic sets are searched first, so a user's set with the letter 'p' is not reached while
    // Position holds that letter. All and Current are not searched.
    const std::uint32_t order[] = {kAnimatedSetId, kModifiedSetId, kPositionSetId, kScaleSetId,
                                   kRotationSetId, kOpacitySetId,  kShearSetId,    kPivotSetId};
    for (std::uint32_t id : order)
        for (const std::shared_ptr<QVCurveSet>& set : _sets)
            if (set->curveSetId() == id && set->shortcut() == letter)
                return set;
    for (const std::shared_ptr<QVCurveSet>& set : _sets)
        if (!set->isAutomatic() && set->shortcut() == letter)
            return set;
    return nullptr;
}

void QVCurveEditorCtrlBase::addCurveSetToCurrent(const std::shared_ptr<QVCurveSet>& set)
{
    if (!set || !_oglView)
        return;
    if (_pAppDelegate)
        set->update(*_pAppDelegate);
    // Adds to what the view shows without changing the chosen set, so the next updateUI replaces
    // the result. A view showing A and B, given a set of B and C, shows A, B, C.
    std::vector<QVChannel*> shown = _oglView->channels();
    for (QVChannel* c : set->channels())
        if (std::find(shown.begin(), shown.end(), c) == shown.end())
            shown.push_back(c);
    _oglView->setChannels(shown);
}

// Does the work of updateUI without framing the curves again, so the visible range stays where the
// user put it.
void QVCurveEditorCtrlBase::refreshSelectedCurveSet()
{
    if (_selected && _pAppDelegate)
        _selected->update(*_pAppDelegate);
    if (_oglView)
        _oglView->setChannels(_selected ? _selected->channels() : std::vector<QVChannel*>());
}

void QVCurveEditorCtrlBase::refreshViewAndBrowserWithoutTitleForItem(QVChannel* item)
{
    if (_oglView && item)
        _oglView->setNeedsDisplay();
}

void QVCurveEditorCtrlBase::clearSelectedCurveSet()
{
    if (_selected && !_selected->isAutomatic())
        _selected->clear();
}

std::size_t QVCurveEditorCtrlBase::numberOfEnabledChannels() const { return _oglView ? _oglView->channels().size() : 0; }

void QVCurveEditorCtrlBase::viewDidResize()
{
    if (_oglView)
        _oglView->renewGState();
}

void QVCurveEditorCtrlBase::frameAll()
{
    if (_oglView)
        _oglView->frameAll();
}

bool QVCurveEditorCtrlBase::validateKeyframeMenuItem(ui::MenuItem* item) { return item != nullptr; }

bool QVCurveEditorCtrlBase::validateDefaultMenuItem(ui::MenuItem* item) { return item != nullptr; }

void QVCurveEditorCtrlBase::performContextMenuCommand(ui::MenuItem& item)
{
    const std::string& command = item.command();
    // The strings must match those the view registers and puts in its menus; an unknown command is
    // ignored.
    if (command == "menuPaste:")
        menuPaste();
    else if (command == "frameAll:")
        frameAll();
    else if (_oglView && command == "selectAll:")
        _oglView->selectAll();
    else if (_oglView && command == "deleteKeypoints:")
        _oglView->deleteSelectedKeypoints();
}

std::shared_ptr<QVCurveSet> QVCurveEditorCtrlBase::getCurveSetById(std::uint32_t id) { return findCurveSet(id); }

void QVCurveEditorCtrlBase::addCurveSet(const std::shared_ptr<QVCurveSet>& set)
{
    // Compared by pointer, not by id: two different sets with the same id would both get in, and
    // findCurveSet would answer the earlier one.
    if (set && std::find(_sets.begin(), _sets.end(), set) == _sets.end())
        _sets.push_back(set);
}

void QVCurveEditorCtrlBase::removeCurveSet(const std::shared_ptr<QVCurveSet>& set)
{
    std::erase(_sets, set);
    if (_selected == set)
        _selected = _sets.empty() ? nullptr : _sets.front();
}

void QVCurveEditorCtrlBase::setSelectedCurveSet(const std::shared_ptr<QVCurveSet>& set)
{
    // A null set, or one not in the list, leaves the choice as it was; the view is refreshed
    // either way.
    if (set && std::find(_sets.begin(), _sets.end(), set) != _sets.end())
        _selected = set;
    updateUI();
}

void QVCurveEditorCtrlBase::updateUI()
{
    if (_selected && _pAppDelegate)
        _selected->update(*_pAppDelegate);
    if (_oglView) {
        _oglView->setChannels(_selected ? _selected->channels() : std::vector<QVChannel*>());
        // The curves are framed again, but not under a drag in progress.
        if (_autoZoom && !_oglView->gestureInProgress())
            _oglView->frameAll();
    }
}

std::shared_ptr<QVCurveSet> QVCurveEditorCtrlBase::findCurveSet(std::uint32_t id) const
{
    for (const std::shared_ptr<QVCurveSet>& set : _sets)
        if (set && set->curveSetId() == id)
            return set;
    return nullptr;
}

std::uint32_t QVCurveEditorCtrlBase::nextCurveSetId() const
{
    // Starting from kPivotSetId keeps new ids above it even with an empty list. If the largest id
    // in use is 23, and kPivotSetId is lower, the answer is 24; removing that set later frees 24
    // for use again.
    std::uint32_t id = kPivotSetId;
    for (const std::shared_ptr<QVCurveSet>& set : _sets)
        id = std::max(id, set->curveSetId());
    return id + 1;
}

std::shared_ptr<QVCurveSet> QVCurveEditorCtrlBase::newCurveSet(const KWString& name)
{
    auto set = std::make_shared<QVCurveSetMutable>(nextCurveSetId(), name);
    addCurveSet(set);
    if (_pAppDelegate)
        _pAppDelegate->addCurveSetUndo(*set, 1, "Undo Curve Set");
    // Must follow addCurveSet, because setSelectedCurveSet ignores a set that is not in the list.
    setSelectedCurveSet(set);
    return set;
}

KWTimeRange QVCurveEditorCtrlBase::getTotalRange() const
{
    return _pAppDelegate ? _pAppDelegate->getSceneRange() : KWTimeRange();
}

void QVCurveEditorCtrlBase::resetSelectedChannels()
{
    if (!_oglView)
        return;
    // A copy, so the loop is not disturbed if the delegate's callbacks change the view's
    // selection. With nothing selected, the reset covers all the channels shown.
    std::vector<QVChannel*> channels = _oglView->selection().channels();
    if (channels.empty())
        channels = _oglView->channels();
    for (QVChannel* channel : channels)
        animMenuResetChannel(channel);
}

void QVCurveEditorCtrlBase::animMenuResetChannel(QVChannel* channel)
{
    if (!channel)
        return;
    if (_pAppDelegate)
        _pAppDelegate->willModifyChannel(*channel);
    channel->reset();
    if (_pAppDelegate)
        _pAppDelegate->didModifyChannel(*channel);
    if (_oglView)
        _oglView->setNeedsDisplay();
}
