/*
 * Works out whether a row's channels are keyframed, shows that as a small diamond, and carries out
 * the keyframe commands of the row's menu. valueChannels flattens the row's channel, its list and
 * their folders into plain value channels, and the state, the menu and the key edits all start
 * from that result. updateState computes the state once per call, so it has to run again after the
 * channels, their keys or the time change. Key edits are bracketed by aboutToChangeController and
 * didChangeChannel on the row's controller, and do nothing without one.
 */
#include <paneline/QVAnimStatusCell.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/QVViewController.h>
#include <paneline/QVViewCtlrDelegate.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVCurve.h>

#include <ui/Painter.h>
#include <ui/Responder.h>
#include <ui/Path.h>

#include <algorithm>

QVAnimStatusCell::QVAnimStatusCell() = default;

QVAnimStatusCell::~QVAnimStatusCell() = default;

// Takes no ownership: the channels and the controller must outlive the cell's use of them, or be
// replaced by another call.
void QVAnimStatusCell::setChannels(QVChannelBase* channel, std::vector<QVChannelBase*> list,
                                   QVViewController* controller)
{
    _pChan = channel;
    _pChanList = std::move(list);
    _pViewCtlr = controller;
}

// A null entry adds nothing, since both casts fail on it. A channel given directly counts whatever
// its flags are; one found inside a folder is left out when its flag 0x2 is set.
std::vector<QVChannel*> QVAnimStatusCell::valueChannels() const
{
    std::vector<QVChannel*> values;
    auto collect = [&values](QVChannelBase* channel) {
        if (auto* value = dynamic_cast<QVChannel*>(channel)) {
            values.push_back(value);
        } else if (auto* folder = dynamic_cast<QVChannelFolder*>(channel)) {
            for (QVChannelBase* below : folder->getAllDescendantsFlattened())
                if (auto* value = dynamic_cast<QVChannel*>(below); value && !value->testFlag(0x2))
                    values.push_back(value);
        }
    };
    collect(_pChan);
    for (QVChannelBase* other : _pChanList)
        collect(other);
    return values;
}

namespace {

// Answers 0 when no channel passes the test, 1 when all do and 2 when they differ; an empty list
// counts as 0. Every value is compared with the first, so true, true, false stops at the third and
// gives 2.
int allOrNone(const std::vector<QVChannel*>& values, bool (*test)(const QVChannel*))
{
    if (values.empty())
        return 0;
    const bool first = test(values.front());
    for (const QVChannel* v : values)
        if (test(v) != first)
            return 2;
    return first ? 1 : 0;
}

bool keyframable(const QVChannel* c) { return c->isKeyframable(); }
bool keyframed(const QVChannel* c) { return c->isAnimated(); }

} // namespace

int QVAnimStatusCell::allChansKeyframable() const
{
    return allOrNone(valueChannels(), keyframable);
}

int QVAnimStatusCell::allChansKeyframed() const
{
    return allOrNone(valueChannels(), keyframed);
}

// A controller other than the present one makes the cell take over that controller's channels
// first. Passing null or the same controller keeps the channels set earlier, so a changed channel
// list needs setChannels.
void QVAnimStatusCell::updateState(QVViewController* controller)
{
    if (controller && controller != _pViewCtlr)
        setChannels(controller->associatedChannel(), controller->associatedChannelList(), controller);
    const std::vector<QVChannel*> values = valueChannels();
    const int keyed = allOrNone(values, keyframed);
    // Mixed rows are settled before the time is looked at: they stay in state 3 even when one of
    // their channels has a key at the current time.
    if (keyed == 2) {
        _state = 3;
        return;
    }
    if (keyed == 0) {
        QVViewCtlrDelegate* d = _pViewCtlr ? _pViewCtlr->delegate() : nullptr;
        // Without keys the row is in state 4 if the delegate says that changing the value would
        // set a keyframe, else in state 0. A null controller leaves d null, which ends the test
        // before _pViewCtlr is used.
        _state = d && _pViewCtlr->associatedChannel() && d->willChangingValueKeyframe(_pViewCtlr) ? 4 : 0;
        return;
    }
    const CMTime t = _pViewCtlr ? _pViewCtlr->currentTime() : kCMTimeZero;
    const bool onKey = std::any_of(values.begin(), values.end(), [&t](const QVChannel* c) { return c->hasKeypointAt(t); });
    _state = onKey ? 2 : 1;
}

std::string QVAnimStatusCell::imageNameForState() const
{
    static const char* const names[] = {"animNone", "animKeyed", "animOnKey", "animMixed", "animRecord"};
    return _state >= 0 && _state < 5 ? names[_state] : "animBehavior";
}

// The items follow the channels at the current time, so the menu is built anew on each call. One
// channel with a key at that time is enough to offer Remove instead of Add: with a key on the
// first of two channels only, the menu says Remove. The other keyframe items are likewise enabled
// by a mixed result (2), not just by "all" (1).
std::shared_ptr<ui::Menu> QVAnimStatusCell::menu()
{
    auto m = std::make_shared<ui::Menu>();
    const std::vector<QVChannel*> values = valueChannels();
    const CMTime t = _pViewCtlr ? _pViewCtlr->currentTime() : kCMTimeZero;
    const bool onKey = std::any_of(values.begin(), values.end(), [&t](const QVChannel* c) { return c->hasKeypointAt(t); });
    const bool canKey = allChansKeyframable() != 0;
    const bool keyed = allChansKeyframed() != 0;
    if (onKey)
        m->addItem("Remove Keyframe", "removeKeyframe:");
    else
        m->addItem("Add Keyframe", "addKeyframe:").setEnabled(canKey);
    m->addItem("Previous Keyframe", "previousKeyframe:").setEnabled(keyed);
    m->addItem("Next Keyframe", "nextKeyframe:").setEnabled(keyed);
    m->addItem(ui::MenuItem::separator());
    m->addItem("Reset Parameter", "resetParameter:");
    if (allowsShowInCurveEditor())
        m->addItem("Show in Curve Editor", "showInCurveEditor:").setEnabled(!values.empty());
    m->addItem(ui::MenuItem::separator());
    if (_pViewCtlr)
        _pViewCtlr->addCustomItemsToParameterPulldown(*m);
    addCustomMenuItems(*m);
    return m;
}

void QVAnimStatusCell::addCustomMenuItems(ui::Menu&) {}

// Answers false for a command it does not know, so that a caller can tell it was not handled. An
// item with a target of its own is tried before the built-in names and may therefore reuse one of
// them.
bool QVAnimStatusCell::performCommand(const std::string& command, const ui::MenuItem* item)
{
    // A row's own item goes to the target it names.
    if (item && item->target() && item->command() == command)
        return item->target()->perform(command, const_cast<ui::MenuItem*>(item));
    if (command == "addKeyframe:")
        addKeyframe();
    else if (command == "removeKeyframe:")
        removeKeyframe();
    else if (command == "previousKeyframe:")
        previousKeyframe();
    else if (command == "nextKeyframe:")
        nextKeyframe();
    else if (command == "resetParameter:")
        resetParameter();
    else if (command == "showInCurveEditor:")
        showInCurveEditor();
    else if (command == "enableAnimationForCell:")
        enableAnimationForCell();
    else if (command == "disableAnimationForCell:")
        disableAnimationForCell();
    else
        return false;
    return true;
}

void QVAnimStatusCell::addKeyframe()
{
    if (!_pViewCtlr)
        return;
    const CMTime t = _pViewCtlr->currentTime();
    const std::vector<QVChannel*> values = valueChannels();
    // The keys go on every value channel of the row in one step.
    _pViewCtlr->aboutToChangeController();
    for (QVChannel* c : values)
        if (c->isKeyframable())
            c->addKeypointAt(t);
    _pViewCtlr->postNotification(0x8);
    _pViewCtlr->channelChanged(_pChan, t, 0);
    _pViewCtlr->didChangeChannel();
}

void QVAnimStatusCell::removeKeyframe()
{
    if (!_pViewCtlr)
        return;
    const CMTime t = _pViewCtlr->currentTime();
    _pViewCtlr->aboutToChangeController();
    // A handle of 0 means that the channel has no key at this time, so it is passed over. The key
    // is taken straight out of the curve, which is why willBeModified is called on the channel
    // first.
    for (QVChannel* c : valueChannels())
        if (const std::uint64_t handle = c->getKeyframe(t)) {
            c->willBeModified(1);
            c->getCurve()->removeKeyframe(handle);
        }
    _pViewCtlr->postNotification(0x8);
    _pViewCtlr->channelChanged(_pChan, t, 0);
    _pViewCtlr->didChangeChannel();
}

// Finds the nearest key strictly before or after the current time over all value channels. With
// keys at 1, 3 and 5 seconds and the time at 3, forward gives 5 and backward gives 1. There is no
// wrapping: past the last key the time stays as it is.
void QVAnimStatusCell::jumpToKeyframe(bool forward)
{
    if (!_pViewCtlr)
        return;
    QVViewCtlrDelegate* d = _pViewCtlr->delegate();
    if (!d)
        return;
    const CMTime now = _pViewCtlr->currentTime();
    bool found = false;
    CMTime best = now;
    for (QVChannel* c : valueChannels())
        for (std::uint64_t handle : c->getKeyframes()) {
            CMTime at;
            double value = 0;
            if (!c->getKeyframe(handle, at, value))
                continue;
            const int order = CMTimeCompare(at, now);
            if ((forward && order <= 0) || (!forward && order >= 0))
                continue;
            // best starts as the current time only to have a value; found keeps it from being
            // compared until a real key has replaced it.
            if (!found || (forward ? CMTimeCompare(at, best) < 0 : CMTimeCompare(at, best) > 0)) {
                best = at;
                found = true;
            }
        }
    if (!found)
        return;
    d->setCurrentTimeForChannel(best, _pChan);
    d->controllerPostNotification(_pViewCtlr, 0x2);
}

void QVAnimStatusCell::previousKeyframe()
{
    jumpToKeyframe(false);
}

void QVAnimStatusCell::nextKeyframe()
{
    jumpToKeyframe(true);
}

void QVAnimStatusCell::resetParameter()
{
    if (!_pViewCtlr)
        return;
    // The row's label is the reset delegate: a row that resets its own way
    // takes it there.
    if (auto* row = dynamic_cast<QVLabeledParamController*>(_pViewCtlr); row && row->labelController()) {
        row->labelController()->resetChannel(_pChan);
        return;
    }
    // A row without a label controller is reset here, through performEdit, which hands each
    // channel it edits to this function.
    _pViewCtlr->performEdit([](QVChannelBase* channel) {
        channel->willBeModified(1);
        channel->reset();
    });
}

void QVAnimStatusCell::showInCurveEditor()
{
    if (!_pViewCtlr)
        return;
    if (QVViewCtlrDelegate* d = _pViewCtlr->delegate())
        d->controllerShowChannelInCurveEditor(_pViewCtlr, _pChan);
}

// Sets a first key at the current time on the channels that have none. Unlike addKeyframe it
// leaves channels that are already animated alone, so a mixed row becomes fully keyed without
// extra keys on the others.
void QVAnimStatusCell::enableAnimationForCell()
{
    if (!_pViewCtlr)
        return;
    const std::vector<QVChannel*> values = valueChannels();
    const CMTime t = _pViewCtlr->currentTime();
    _pViewCtlr->aboutToChangeController();
    for (QVChannel* c : values)
        if (c->isKeyframable() && !c->isAnimated())
            c->addKeypointAt(t);
    _pViewCtlr->postNotification(0x8);
    _pViewCtlr->channelChanged(_pChan, t, 0);
    _pViewCtlr->didChangeChannel();
}

void QVAnimStatusCell::disableAnimationForCell()
{
    if (!_pViewCtlr)
        return;
    const std::vector<QVChannel*> values = valueChannels();
    const CMTime t = _pViewCtlr->currentTime();
    _pViewCtlr->aboutToChangeController();
    for (QVChannel* c : values)
        if (c->isAnimated())
            c->removeAllValues(t, true);
    _pViewCtlr->postNotification(0x8);
    _pViewCtlr->channelChanged(_pChan, t, 0);
    _pViewCtlr->didChangeChannel();
}

QVAnimIndicator::QVAnimIndicator(const ui::Rect& frame) : ui::View(frame) {}

QVAnimIndicator::~QVAnimIndicator() = default;

// Both arguments are unused here: the new cell has no channels until setChannels or updateState
// gives it some. An override can supply another kind of cell.
std::unique_ptr<QVAnimStatusCell> QVAnimIndicator::newCellWithChannel(QVChannelBase*, YNBuildContext*)
{
    return std::make_unique<QVAnimStatusCell>();
}

void QVAnimIndicator::draw(ui::Painter& painter, const ui::Rect&)
{
    if (!_cell)
        return;
    const ui::Rect b = bounds();
    const ui::Point c{b.minX() + b.width() / 2, b.minY() + b.height() / 2};
    // The diamond is 8 points across and centred whatever the view's size: in bounds of 16 by 16
    // it spans 4 to 12 both ways.
    const ui::Rect diamond(c.x - 4, c.y - 4, 8, 8);
    painter.setStrokeColor(ui::Color::white(0.7));
    painter.setLineWidth(1);
    ui::Path shape = ui::Path().moveTo({c.x, diamond.minY()}).lineTo({diamond.maxX(), c.y}).lineTo({c.x, diamond.maxY()}).lineTo({diamond.minX(), c.y}).close();
    switch (_cell->animState()) {
    case 0: painter.stroke(shape); break;
    case 2: painter.setFillColor(ui::Color::rgb(1, 0.8, 0.2)); painter.fill(shape); break;
    case 4: painter.setFillColor(ui::Color::rgb(0.9, 0.2, 0.2)); painter.fill(shape); break;
    // States 1 and 3 share this grey fill; only state 0 is drawn as an outline.
    default: painter.setFillColor(ui::Color::white(0.7)); painter.fill(shape); break;
    }
}
