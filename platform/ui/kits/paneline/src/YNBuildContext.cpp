#include <paneline/YNBuildContext.h>

#include <paneline/QVLabeledParamController.h>

YNBuildContext::YNBuildContext(bool isHUD, const KWString& bundleIdentifier)
    : _isHUD(isHUD), _bundleIdentifier(bundleIdentifier)
{
}

std::optional<bool> YNBuildContext::boolValue(const std::string& key) const
{
    auto found = _keys.find(key);
    if (found == _keys.end())
        return std::nullopt;
    return found->second;
}

std::unique_ptr<QVViewController> YNBuildContext::parameterControllerForChan(QVChannelBase* channel)
{
    if (_rowMaker)
        if (std::unique_ptr<QVViewController> row = _rowMaker(channel, this))
            return row;
    return std::make_unique<QVLabeledParamController>(channel, this);
}
