/*
 * Gives text styles their own font row: the core font row with its family and typeface pop-ups
 * replaced by the text versions, plus a separate labelled row for the collection pop-up.
 * Registration ties these rows to class names and teaches the namer to answer a collection channel
 * with its row's name. The registered makers check the channel's real type first and yield null
 * when it does not fit.
 */
#include <Letterloom/UI/TXFontController.h>

#include <Letterloom/UI/TXCollectionPopUpController.h>
#include <Letterloom/UI/TXFontFamilyPopUpController.h>
#include <Letterloom/UI/TXTypefacePopUpController.h>

#include <Letterloom/TXChannelFont.h>
#include <Letterloom/TXCollectionEnum.h>

#include <paneline/QVControllerClasses.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/YNBuildContext.h>

#include <ui/View.h>

bool TXFontController::isKindOfClass(const std::string& name) const
{
    return name == "TXFontController" || QVFontController::isKindOfClass(name);
}

void TXFontController::createFontFamilyPopUpController(QVChannelBase* channel, YNBuildContext* context)
{
    adoptFamilyController(std::make_unique<TXFontFamilyPopUpController>(channel, context));
}

void TXFontController::createTypefacePopUpController(QVChannelBase* channel, YNBuildContext* context)
{
    adoptTypefaceController(std::make_unique<TXTypefacePopUpController>(channel, context));
}

namespace {

/// The collection pop-up's row: its label and the pop-up.
class TXCollectionRow final : public QVLabeledParamController {
public:
    // The row keeps a plain pointer to the pop-up controller for layout, while addController takes
    // the ownership. The pointer is therefore taken before the move, which leaves the local one
    // empty.
    TXCollectionRow(QVChannelBase* channel, YNBuildContext* context) : QVLabeledParamController(channel, context)
    {
        buildRow(context, true, false);
        auto value = std::make_unique<TXCollectionPopUpController>(channel, context);
        _value = value.get();
        if (value->view())
            pView->addSubview(value->sharedView());
        addController(std::move(value), false);
        layOutValue();
    }

protected:
    // Does nothing while _value is null, that is until the constructor has made the pop-up; the
    // constructor calls it once more at its end to place the new view.
    void layOutValue() override
    {
        if (_value && _value->view())
            _value->view()->setFrame(valueFrame());
    }

private:
    TXCollectionPopUpController* _value = nullptr;
};

} // namespace

void TXFontController::registerControllerClasses()
{
    // The core row and the namer that answers a font channel's own class.
    QVFontController::registerControllerClass();
    QVControllerClasses::registerClass("TXFontController", [](QVChannelBase* channel, YNBuildContext* context) {
        return dynamic_cast<TXChannelFont*>(channel) ? makeRowOf<TXFontController>(channel, context) : nullptr;
    });
    QVControllerClasses::registerClass("TXCollectionPopUpController",
                                       [](QVChannelBase* channel, YNBuildContext* context)
                                           -> std::unique_ptr<QVViewController> {
                                           if (!dynamic_cast<TXCollectionEnum*>(channel))
                                               return nullptr;
                                           return std::make_unique<TXCollectionRow>(channel, context);
                                       });
    static bool named = false;
    // The namer wraps the one before it, so wrapping it again on a second call would only lengthen
    // the chain.
    if (named)
        return;
    named = true;
    // The earlier namer is captured by value and asked for every other channel; with none set, the
    // answer is an empty name.
    QVControllerClasses::setNamer([before = QVControllerClasses::namer()](const QVChannelBase* channel) -> std::string {
        if (dynamic_cast<const TXCollectionEnum*>(channel))
            return "TXCollectionPopUpController";
        return before ? before(channel) : std::string();
    });
}
