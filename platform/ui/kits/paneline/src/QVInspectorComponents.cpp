/*
 * Registers the kit's basic controllers with QVControllerClasses under their class names, so that
 * a channel or the namer can ask for one by name. Names and factories are two parallel lists
 * joined by index. A name that already has a factory is left alone, so the outcome depends on what
 * was registered before the call.
 */
#include <paneline/QVInspectorComponents.h>

#include <paneline/QVBlankController.h>
#include <paneline/QVChanFolderController.h>
#include <paneline/QVChanLabelController.h>
#include <paneline/QVControllerClasses.h>
#include <paneline/QVLabeledParamController.h>

#include <paramlink/QVChannelFolder.h>

#include <memory>

const std::vector<std::string>& QVInspectorComponents::classNames()
{
    static const std::vector<std::string> names = {"QVChanLabelController", "QVFolderLabelController",
                                                   "QVBlankController", "QVLabeledParamController",
                                                   "QVChanFolderController"};
    return names;
}

bool QVInspectorComponents::addComponents()
{
    using Factory = QVControllerClasses::Factory;
    // Entry i must build the class that classNames() lists at position i. Both lists have to
    // change together: an extra name would index past the end of this array.
    const Factory factories[] = {
        [](QVChannelBase* channel, YNBuildContext* context) -> std::unique_ptr<QVViewController> {
            return std::make_unique<QVChanLabelController>(channel, context);
        },
        [](QVChannelBase* channel, YNBuildContext* context) -> std::unique_ptr<QVViewController> {
            return std::make_unique<QVFolderLabelController>(channel, context);
        },
        [](QVChannelBase* channel, YNBuildContext* context) -> std::unique_ptr<QVViewController> {
            return std::make_unique<QVBlankController>(channel, context);
        },
        [](QVChannelBase* channel, YNBuildContext* context) -> std::unique_ptr<QVViewController> {
            return std::make_unique<QVLabeledParamController>(channel, context);
        },
        [](QVChannelBase* channel, YNBuildContext* context) -> std::unique_ptr<QVViewController> {
            // Null for a channel that is no folder lets controllerForChan try its next choice.
            if (!dynamic_cast<QVChannelFolder*>(channel))
                return nullptr;
            return std::make_unique<QVChanFolderController>(channel, context);
        },
    };
    bool added = false;
    const std::vector<std::string>& names = classNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (QVControllerClasses::hasClass(names[i]))
            continue;
        QVControllerClasses::registerClass(names[i], factories[i]);
        added = true;
    }
    // True if at least one name was new; an immediate second call gives false.
    return added;
}
