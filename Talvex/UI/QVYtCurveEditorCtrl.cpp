#include <Talvex/UI/QVYtCurveEditorCtrl.h>

#include <splinery/QVCurveSet.h>

#include <ui/Event.h>

#include <algorithm>

QVYtCurveEditorCtrl::~QVYtCurveEditorCtrl() = default;

QVYtCurveEditorCtrl::StoredVolume QVYtCurveEditorCtrl::storedFromVolume(const QVCurveViewVolume& v)
{
    return {v.x, v.top - v.height, v.width, v.height};
}

QVCurveViewVolume QVYtCurveEditorCtrl::volumeFromStored(const StoredVolume& s)
{
    return QVCurveViewVolume{s[0], s[1] + s[3], s[2], s[3]};
}

void QVYtCurveEditorCtrl::currentViewVolumeChangedTo(const QVCurveViewVolume& volume)
{
    if (volume.isValid())
        _saved = storedFromVolume(volume);
}

void QVYtCurveEditorCtrl::restoreViewVolume(const StoredVolume& stored)
{
    const QVCurveViewVolume volume = volumeFromStored(stored);
    if (!_view)
        return;
    // A volume without width or height (a damaged project) would make the
    // mapping divide by zero: the view frames its curves instead.
    if (volume.isValid())
        _view->setViewVolume(volume);
    else
        _view->frameAll();
}

bool QVYtCurveEditorCtrl::canClearSelectedSet() const { return _selected && !_selected->isAutomatic(); }

bool QVYtCurveEditorCtrl::handleKey(const std::string& characters, std::uint32_t modifiers)
{
    if (characters.size() != 1 || characters[0] < '0' || characters[0] > '9')
        return false;
    const int digit = characters[0] - '0';
    if (modifiers & ui::kControlKeyMask) {
        // Control-digit: the nth set; with Shift its channels join the shown ones.
        if (digit < 1 || static_cast<std::size_t>(digit) > _sets.size())
            return false;
        const std::shared_ptr<QVCurveSet>& set = _sets[static_cast<std::size_t>(digit - 1)];
        if ((modifiers & ui::kShiftKeyMask) && _view && _delegate) {
            set->update(*_delegate);
            std::vector<QVChannel*> shown = _view->channels();
            for (QVChannel* c : set->channels())
                if (std::find(shown.begin(), shown.end(), c) == shown.end())
                    shown.push_back(c);
            _view->setChannels(shown);
        } else {
            setSelectedCurveSet(set);
        }
        return true;
    }
    if (_view && _view->selection().empty() && _frameField) {
        _frameField(characters);
        return true;
    }
    return false;
}
