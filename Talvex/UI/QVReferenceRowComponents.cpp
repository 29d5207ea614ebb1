/*
 * Makes the panel rows of channels that refer to scene objects, images and applied-to lists. One
 * half turns a table row into a component that holds the maker for the controller class named
 * there. The other half hooks into QVControllerClasses, so that a channel's row is built by
 * finding such a component along the channel's factory chain and asking it to create the
 * controller. The two halves meet only through the component registry, and the makers live in one
 * static table that the components refer to.
 */
#include <Talvex/UI/QVReferenceRowComponents.h>

#include <Talvex/UI/QVChanObjectRefWithPickerController.h>
#include <Talvex/UI/QVChanSceneNodeRefController.h>
#include <Talvex/UI/QVAffectedNodesController.h>
#include <Talvex/UI/QVChannelImageWithOptionsBaseController.h>
#include <Talvex/UI/QVChannelEnumWithListController.h>
#include <Talvex/Channels/QVChannelEnumWithList.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>

#include <paneline/QVControllerClasses.h>
#include <paneline/QVUIComponents.h>
#include <paneline/QVViewController.h>

#include <paramlink/QVChannelBase.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace {

using RefRowMaker = std::function<std::unique_ptr<QVViewController>(QVChannelBase*, YNBuildContext*)>;

// Gives the constructors of different controller classes one common signature. T needs a
// constructor taking the channel and the context, and must derive from QVViewController for the
// returned pointer to convert.
template <class T>
RefRowMaker refRowsMaker()
{
    return [](QVChannelBase* channel, YNBuildContext* context) { return std::make_unique<T>(channel, context); };
}

/// The classes the reference rows make, by the name the table gives; the
/// full-width rows make the row of their channel's kind (the rows span the
/// whole width already).
const std::map<std::string_view, RefRowMaker>& refRowsMakers()
{
    // Built on the first call and kept for the rest of the process, which the components rely on
    // because they store references to its values. Several names may share a class:
    // "QVFullWidthFootageRefParamController" makes the same QVChanSceneNodeRefController as the
    // plain scene node row. A class that is not built by its constructor can supply a lambda
    // instead, as QVChanImageWithOptionsCtlr does with its own make.
    static const std::map<std::string_view, RefRowMaker> table{
        {"QVChanObjectRefWithPickerController", refRowsMaker<QVChanObjectRefWithPickerController>()},
        {"QVChanSceneNodeRefWithPickerController", refRowsMaker<QVChanSceneNodeRefWithPickerController>()},
        {"QVChanCameraRefWithPickerController", refRowsMaker<QVChanCameraRefWithPickerController>()},
        {"QVChanFootageRefWithPickerController", refRowsMaker<QVChanFootageRefWithPickerController>()},
        {"QVChanAudioTrackRefWithPickerController", refRowsMaker<QVChanAudioTrackRefWithPickerController>()},
        {"QVChanRotoshapeRefWithPickerController", refRowsMaker<QVChanRotoshapeRefWithPickerController>()},
        {"QVChanTrackerMixedRefWithPickerController", refRowsMaker<QVChanTrackerMixedRefWithPickerController>()},
        {"QVChanSceneNodeRefController", refRowsMaker<QVChanSceneNodeRefController>()},
        {"QVChanElementRefController", refRowsMaker<QVChanElementRefController>()},
        {"QVChanTransformNodeRefController", refRowsMaker<QVChanTransformNodeRefController>()},
        {"QVChanImageNodeRefController", refRowsMaker<QVChanImageNodeRefController>()},
        {"QVChannelMoveableImageController", refRowsMaker<QVChannelMoveableImageController>()},
        {"QVFullWidthSceneNodeRefParamController", refRowsMaker<QVChanSceneNodeRefController>()},
        {"QVFullWidthElementRefParamController", refRowsMaker<QVChanElementRefController>()},
        {"QVFullWidthTransformNodeRefParamController", refRowsMaker<QVChanTransformNodeRefController>()},
        {"QVFullWidthImageNodeRefParamController", refRowsMaker<QVChanImageNodeRefController>()},
        {"QVFullWidthElementOrFootageRefParamController", refRowsMaker<QVChanSceneNodeRefController>()},
        {"QVFullWidthFootageRefParamController", refRowsMaker<QVChanSceneNodeRefController>()},
        {"QVFullWidthRotoshapeRefParamController", refRowsMaker<QVChanSceneNodeRefController>()},
        {"QVFullWidthChanObjectRefWithPickerParamController", refRowsMaker<QVChanObjectRefWithPickerController>()},
        {"QVFullWidthChanTrackerRefWithPickerParamController", refRowsMaker<QVChanTrackerMixedRefWithPickerController>()},
        {"QVFullWidthAudioTrackRefWithPickerParamController", refRowsMaker<QVChanAudioTrackRefWithPickerController>()},
        {"QVFullWidthRotoshapeRefWithPickerParamController", refRowsMaker<QVChanRotoshapeRefWithPickerController>()},
        {"QVFullWidthSceneNodeRefWithPickerParamController", refRowsMaker<QVChanSceneNodeRefWithPickerController>()},
        {"QVFullWidthCameraRefWithPickerParamController", refRowsMaker<QVChanCameraRefWithPickerController>()},
        {"QVFullWidthFootageRefWithPickerParamController", refRowsMaker<QVChanFootageRefWithPickerController>()},
        // The image wells' rows and the rows of object roots and applied-to lists.
        {"QVChannelImageForImageWithOptionsController", refRowsMaker<QVChannelMoveableImageController>()},
        {"QVChannelImageWithOptionsBaseController", refRowsMaker<QVChannelImageWithOptionsBaseController>()},
        {"QVChanImageWithOptionsCtlr", [](QVChannelBase* channel, YNBuildContext* context) {
             return QVChanImageWithOptionsCtlr::make(channel, context);
         }},
        {"QVChanObjectRootController", refRowsMaker<QVChanObjectRootController>()},
        {"QVAffectedNodesController", refRowsMaker<QVAffectedNodesController>()},
    };
    return table;
}

// The family is the base class, so one create serves both parameter and inspector components, and
// a lookup by family type still tells them apart.
template <class Family>
class refRowsReferenceRow final : public Family {
public:
    refRowsReferenceRow(const KWUUID& classID, const KWUUID& owner, const RefRowMaker& make)
        : Family(classID, owner), _make(make)
    {
    }
    std::unique_ptr<QVUIObject> create(QVChannelBase* channel, YNBuildContext* context) override
    {
        // The makers are never called without a channel; a null one yields no row.
        return channel ? _make(channel, context) : nullptr;
    }

private:
    // Refers to a value inside the static table and is not a copy. A maker passed from a temporary
    // would dangle after construction.
    const RefRowMaker& _make;
};

// Finds the channel's component of the given family and has it create the row. The answer is null
// when there is no such component, its class is not built, create gives nothing, or the object
// made is not a view controller.
template <class Family>
std::unique_ptr<QVViewController> refRowsRowOf(QVChannelBase* channel, YNBuildContext* context)
{
    Family* component = QVUIComponents::getInstance().findAlongFactoryChain<Family>(channel);
    if (!component || !QVUIComponentIsBuilt(*component))
        return nullptr;
    std::unique_ptr<QVUIObject> made = component->create(channel, context);
    if (auto* controller = dynamic_cast<QVViewController*>(made.get())) {
        // Ownership moves only after the cast has succeeded. On a failed cast the object stays
        // with `made` and is deleted on return.
        made.release();
        return std::unique_ptr<QVViewController>(controller);
    }
    return nullptr;
}

} // namespace

// The maker is looked up by the class name in row.creates, while row.classID only identifies the
// component. A name outside the table, or a family other than the two below, gives null so that
// the caller can try something else.
std::unique_ptr<QVUIComponent> QVMakeReferenceRowComponent(const QVUIComponentRow& row, const KWUUID& owner)
{
    auto found = refRowsMakers().find(row.creates);
    if (found == refRowsMakers().end())
        return nullptr;
    if (row.family == QVUIComponentFamily::channelParameter)
        return std::make_unique<refRowsReferenceRow<QVChannelParameterComponent>>(row.classID, owner, found->second);
    if (row.family == QVUIComponentFamily::channelInspector)
        return std::make_unique<refRowsReferenceRow<QVChannelInspectorComponent>>(row.classID, owner, found->second);
    return nullptr;
}

void QVInstallChannelComponentRows()
{
    static bool installed = false;
    // A second pass would wrap the namer around itself once more, so the flag lets the hooks be
    // installed a single time.
    if (installed)
        return;
    installed = true;
    // Editable lists get their own row by class name.
    QVControllerClasses::registerClass("QVChannelEnumWithListController", &QVChannelEnumWithListController::make);
    // The previous namer is captured before the new one is set. Asking for it inside the call
    // would return this same lambda and recurse without end. Channels that are not editable lists
    // go on to the earlier namer, or get an empty name if there was none.
    QVControllerClasses::setNamer([before = QVControllerClasses::namer()](const QVChannelBase* channel) -> std::string {
        if (dynamic_cast<const QVChannelEnumWithList*>(channel))
            return "QVChannelEnumWithListController";
        return before ? before(channel) : std::string();
    });
    // The parameter family takes precedence: an inspector component is looked for only when no
    // parameter component produced a row.
    QVControllerClasses::setComponentMaker([](QVChannelBase* channel, YNBuildContext* context) {
        if (std::unique_ptr<QVViewController> row = refRowsRowOf<QVChannelParameterComponent>(channel, context))
            return row;
        return refRowsRowOf<QVChannelInspectorComponent>(channel, context);
    });
}
