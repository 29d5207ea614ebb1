/*
 * Gathers the channels with curves below a channel or folder, depth first and in the order of the
 * children. The delegate's curveChannelsBelow and the folder item share one recursive walk, and
 * the item keeps the resulting pointers until refresh collects them anew.
 */
#include <splinery/QVCurveEditorFolderItem.h>

#include <splinery/QVCurveEditorAppDelegate.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFolder.h>

#include <algorithm>

namespace {

void collectFolderCurves(QVChannelBase* channel, bool ignoreHidden, std::vector<QVChannel*>& out)
{
    // A hidden folder ends the walk here, so its children are left out even if they are not hidden
    // themselves.
    if (!channel || (ignoreHidden && (channel->getFlags() & 0x2u)))
        return;
    if (auto* folder = dynamic_cast<QVChannelFolder*>(channel)) {
        for (QVChannelBase* child : folder->getChildren())
            collectFolderCurves(child, ignoreHidden, out);
        return;
    }
    // A keyframable channel that has no curve yet is skipped, so callers can count on a curve at
    // the time of collecting.
    if (auto* leaf = dynamic_cast<QVChannel*>(channel); leaf && leaf->isKeyframable() && leaf->getCurve())
        out.push_back(leaf);
}

} // namespace

std::vector<QVChannel*> QVCurveEditorAppDelegate::curveChannelsBelow(QVChannelBase* channel, bool ignoreHidden) const
{
    std::vector<QVChannel*> out;
    collectFolderCurves(channel, ignoreHidden, out);
    return out;
}

QVCurveEditorFolderItem::QVCurveEditorFolderItem(QVChannelBase* channel, double numberOfSamples,
                                                 QVCurveEditorAppDelegate* delegate, bool ignoreHiddenChannels)
    : _channel(channel), _numberOfSamples(numberOfSamples), _delegate(delegate),
      _ignoreHiddenChannels(ignoreHiddenChannels)
{
    refresh();
}

QVCurveEditorFolderItem::~QVCurveEditorFolderItem() = default;

void QVCurveEditorFolderItem::refresh()
{
    _channels.clear();
    if (_delegate)
        _channels = _delegate->curveChannelsBelow(_channel, _ignoreHiddenChannels);
    else
        collectFolderCurves(_channel, _ignoreHiddenChannels, _channels);
}

void QVCurveEditorFolderItem::removeChannels(const std::vector<QVChannel*>& held)
{
    // The removal lasts until the next refresh, which builds the list from the folder again.
    std::erase_if(_channels, [&](QVChannel* c) { return std::find(held.begin(), held.end(), c) != held.end(); });
}
