/*
 * Chooses and builds the view controller that shows a channel. Factories, makers and a namer are
 * put into one process-wide table, and controllerForChan then tries, in order, the class named for
 * the channel, the component maker, the kit's own controllers and finally a plain labeled row. A
 * null result from one step means that the next one gets its turn. The table is read at the time
 * of the call, so a registration affects only controllers built after it.
 */
#include <paneline/QVControllerClasses.h>

#include <paneline/QVChanFolderController.h>
#include <paneline/QVChanLabelController.h>
#include <paneline/QVChanParamControllers.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelButton.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPositionPercent.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelText.h>
#include <paramlink/QVChannelTimecode.h>
#include <paramlink/QVCompoundChannel.h>

#include <ui/View.h>

#include <map>

namespace {

// The functions start out empty, so code here that calls one tests it first and treats an empty
// one as "nothing to offer".
struct Tables {
    std::map<std::string, QVControllerClasses::Factory> classes;
    QVControllerClasses::Namer namer;
    QVControllerClasses::Factory componentMaker;
    QVControllerClasses::Factory headingMaker;
    QVControllerClasses::Factory labelMaker;
};

Tables& tables()
{
    // Allocated on first use and never deleted: registrations made during static initialisation
    // find the table built whatever their order, and code that runs at process exit can still read
    // it.
    static Tables* kept = new Tables();
    return *kept;
}

} // namespace

void QVControllerClasses::registerClass(const std::string& name, Factory factory)
{
    // A second registration under the same name replaces the first. Callers that must keep an
    // existing factory ask hasClass beforehand, as QVInspectorComponents::addComponents does.
    tables().classes[name] = std::move(factory);
}

bool QVControllerClasses::hasClass(const std::string& name)
{
    return tables().classes.count(name) != 0;
}

std::unique_ptr<QVViewController> QVControllerClasses::create(const std::string& name, QVChannelBase* channel,
                                                              YNBuildContext* context)
{
    const auto found = tables().classes.find(name);
    // An unknown name and a name registered with an empty factory both give null, although
    // hasClass answers true for the second.
    if (found == tables().classes.end() || !found->second)
        return nullptr;
    return found->second(channel, context);
}

void QVControllerClasses::setNamer(Namer namer)
{
    tables().namer = std::move(namer);
}

QVControllerClasses::Namer QVControllerClasses::namer()
{
    return tables().namer;
}

std::string QVControllerClasses::classNameForChannel(const QVChannelBase* channel)
{
    if (!channel)
        return std::string();
    // A class the channel names itself comes first, once a library has
    // registered it.
    const std::string own(channel->getParameterCtlrClassName());
    // An own name that is not registered is no error: the namer is asked instead. The namer's
    // answer is passed on unchecked, so create may still find nothing under it.
    if (!own.empty() && hasClass(own))
        return own;
    const Namer& namer = tables().namer;
    return namer ? namer(channel) : std::string();
}

void QVControllerClasses::setComponentMaker(Factory maker)
{
    tables().componentMaker = std::move(maker);
}

std::unique_ptr<QVViewController> QVControllerClasses::makeComponentRow(QVChannelBase* channel,
                                                                        YNBuildContext* context)
{
    const Factory& maker = tables().componentMaker;
    return channel && maker ? maker(channel, context) : nullptr;
}

void QVControllerClasses::setLabelMaker(Factory maker)
{
    tables().labelMaker = std::move(maker);
}

std::unique_ptr<QVChanLabelController> QVControllerClasses::makeLabel(QVChannelBase* channel, YNBuildContext* context)
{
    const Factory& maker = tables().labelMaker;
    if (channel && maker) {
        // Owns the maker's result through the tests below. A result that fails them is destroyed
        // at the end of this block, and the default label is built instead.
        std::unique_ptr<QVViewController> made = maker(channel, context);
        // A folder's label (its triangle and box) heads a folder, not a row.
        auto* label = dynamic_cast<QVChanLabelController*>(made.get());
        if (label && label->view() && !dynamic_cast<QVFolderLabelController*>(label)) {
            // Ownership moves from the base pointer to the derived one. The released pointer can
            // be dropped because label already points to the same object.
            made.release();
            return std::unique_ptr<QVChanLabelController>(label);
        }
    }
    return std::make_unique<QVChanLabelController>(channel, context);
}

void QVControllerClasses::setHeadingMaker(Factory maker)
{
    tables().headingMaker = std::move(maker);
}

std::unique_ptr<QVViewController> QVControllerClasses::makeHeading(QVChannelBase* folder, YNBuildContext* context)
{
    const Factory& maker = tables().headingMaker;
    return folder && maker ? maker(folder, context) : nullptr;
}

std::unique_ptr<QVViewController> QVControllerClasses::makeFolderHeading(QVChannelBase* folder,
                                                                         YNBuildContext* context)
{
    std::unique_ptr<QVViewController> label = makeHeading(folder, context);
    // The frame is read from the view right after this, so a heading without a view is replaced
    // just like a missing one.
    if (!label || !label->view())
        label = std::make_unique<QVFolderLabelController>(folder, context);
    const ui::Rect f = label->view()->frame();
    // Position and height stay as the heading's builder left them; only the width is set, so that
    // the heading spans the label and parameter columns.
    label->view()->setFrame(ui::Rect(f.minX(), f.minY(), YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth,
                                     f.height()));
    return label;
}

std::unique_ptr<QVViewController> QVControllerClasses::makeKitRow(QVChannelBase* channel, YNBuildContext* context)
{
    if (!channel)
        return nullptr;
    // The first match decides, and dynamic_cast also accepts derived classes. Where channel types
    // inherit from one another, a base class tested earlier would take the channels of the more
    // specific tests after it.
    if (dynamic_cast<QVChannelColorNoAlpha*>(channel))
        return std::make_unique<QVChanColorController>(channel, context);
    if (dynamic_cast<QVChannelPositionPercent*>(channel))
        return std::make_unique<QVChanPositionPercentController>(channel, context);
    if (dynamic_cast<QVChannelRotation3D*>(channel))
        return std::make_unique<QVChanAngle3DController>(channel, context);
    if (dynamic_cast<QVChannel2D*>(channel) || dynamic_cast<QVChannel3D*>(channel))
        return std::make_unique<QVChanCompoundController>(channel, context);
    if (dynamic_cast<QVChannelFolder*>(channel))
        return std::make_unique<QVChanFolderController>(channel, context);
    if (dynamic_cast<QVChannelBool*>(channel))
        return std::make_unique<QVChanBoolController>(channel, context);
    if (dynamic_cast<QVChannelEnum*>(channel))
        return std::make_unique<QVChanEnumController>(channel, context);
    if (dynamic_cast<QVChannelTimecode*>(channel))
        return std::make_unique<QVChanTimecodeController>(channel, context);
    if (dynamic_cast<QVChannel*>(channel))
        return std::make_unique<QVChanDoubleController>(channel, context);
    if (dynamic_cast<QVChannelText*>(channel))
        return std::make_unique<QVChanTextController>(channel, context);
    if (dynamic_cast<QVChannelButton*>(channel))
        return std::make_unique<QVChanButtonController>(channel, context);
    return nullptr;
}

std::unique_ptr<QVViewController> QVControllerClasses::controllerForChan(QVChannelBase* channel,
                                                                         YNBuildContext* context)
{
    const std::string name = classNameForChannel(channel);
    // A name does not settle the choice. If a channel that is no folder asks for
    // "QVChanFolderController", the factory that QVInspectorComponents registers returns null and
    // the search goes on with the component maker.
    if (!name.empty())
        if (std::unique_ptr<QVViewController> named = create(name, channel, context))
            return named;
    if (std::unique_ptr<QVViewController> row = makeComponentRow(channel, context))
        return row;
    if (std::unique_ptr<QVViewController> row = makeKitRow(channel, context))
        return row;
    // This last step keeps the result from being null. Even a null channel, which the steps above
    // pass over, ends up with a labeled row bound to nothing.
    return std::make_unique<QVLabeledParamController>(channel, context);
}
