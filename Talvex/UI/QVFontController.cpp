/*
 * Assembles a font channel's row from a family pop-up, a typeface pop-up and a pull-down, and
 * keeps them pointed at matching channels. makeRow() accepts only font channels; makeRowOf()
 * constructs the controller, calls initWithChan() and wraps the result in a QVFontRow, which takes
 * ownership. The create hooks park each new pop-up in a pending member, and initWithChan() moves
 * it into the group; the plain pointers kept beside them serve layout, channel changes and
 * notifications afterwards.
 */
#include <Talvex/UI/QVFontController.h>

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Channels/QVChannelFontBase.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVFontFamilyPopUpController.h>
#include <Talvex/UI/QVTypefacePopUpController.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/QVControllerClasses.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/YNBuildContext.h>
#include <paneline/YNParamPulldownCtlr.h>

#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>

#include <ui/View.h>

#include <widgetry/WGPopUpButton.h>

#include <algorithm>

namespace {

/// The kit's row of a font channel: the label column, then the font
/// controller in the value column.
class QVFontRow final : public QVLabeledParamController {
public:
    // The plain pointer is taken in the initializer list, before the unique_ptr is moved away.
    QVFontRow(std::unique_ptr<QVFontController> value, QVChannelBase* channel, YNBuildContext* context)
        : QVLabeledParamController(channel, context), _value(value.get())
    {
        buildRow(context, true, false);
        // The view has to be added before the next statement, which moves the controller out and
        // leaves "value" null.
        pView->addSubview(value->sharedView());
        addController(std::move(value), false);
        layOutValue();
    }

    bool isKindOfClass(const std::string& name) const override
    {
        return name == "QVFontRow" || QVLabeledParamController::isKindOfClass(name);
    }

    QVFontController* fontController() const { return _value; }

    std::string displayedValue() override
    {
        auto* font = dynamic_cast<QVChannelFontBase*>(pChan);
        return font ? font->getFontName().toUTF8() : std::string();
    }

    /// A PostScript name: every selected font channel takes that face.
    bool setValueFromString(const std::string& text) override
    {
        auto* font = dynamic_cast<QVChannelFontBase*>(pChan);
        // The face is looked up before any edit begins, so an unknown name returns false with the
        // channels untouched.
        if (!font || text.empty() || !font->getFontFace(KWString(text)))
            return false;
        performEdit([&](QVChannelBase* channel) {
            // The cast is repeated for each channel, so one that is not a font channel is passed
            // over.
            if (auto* each = dynamic_cast<QVChannelFontBase*>(channel))
                each->setFontChannelWithName(KWString(text));
        });
        update();
        return true;
    }

protected:
    void layOutValue() override
    {
        if (!_value || !_value->view())
            return;
        const ui::Rect v = valueFrame();
        // The frame is set before the resize call, because outside a HUD the value controller
        // takes its width from its frame and not from the arguments. The label width passed is 0,
        // as the label column belongs to this row.
        _value->view()->setFrame(ui::Rect(v.minX(), 0, v.width(), pView->frame().height()));
        _value->resizeColumnsLabelWidth(0, v.width());
    }

private:
    // Not owned through this pointer: ownership went to addController() in the constructor.
    QVFontController* _value;
};

/// Gives the views from a pop-up controller's box down to its button the
/// box's width: the box does not resize what it holds, and a button left
/// at its nib width would reach over its neighbour.
void fitPopUpToBox(ui::View* box, ui::View* button)
{
    if (!box || !button)
        return;
    const double width = box->frame().width();
    // Walks from the button up to the box, which is itself left alone, and stretches each view
    // from its own left edge to the box's width. In a box 119 wide, a view starting at 3 becomes
    // 116 wide. The walk also ends at a view without a parent, should the button not lie inside
    // the box.
    for (ui::View* v = button; v && v != box; v = v->superview()) {
        const ui::Rect f = v->frame();
        v->setFrame(ui::Rect(f.minX(), f.minY(), std::max(0.0, width - f.minX()), f.height()));
    }
}

} // namespace

QVFontController::QVFontController(QVChannelBase* channel, YNBuildContext* context)
    : QVViewControllerGroup(channel, context)
{
}

QVFontController::~QVFontController() = default;

bool QVFontController::isKindOfClass(const std::string& name) const
{
    return name == "QVFontController" || QVViewControllerGroup::isKindOfClass(name);
}

QVChannelEnum* QVFontController::fontFamilyChannelForChannel(QVChannelBase* channel)
{
    auto* folder = dynamic_cast<QVChannelFolder*>(channel);
    // Gives null when the channel is no folder or the descendant is no enum channel.
    // initWithChan() and addOrResetAssociatedChannel() pass that null on to the pop-up.
    return folder ? dynamic_cast<QVChannelEnum*>(folder->getDescendant(QVChannelFontBase::kFamilyChannelID)) : nullptr;
}

QVChannelEnum* QVFontController::fontTypefaceChannelForChannel(QVChannelBase* channel)
{
    auto* folder = dynamic_cast<QVChannelFolder*>(channel);
    return folder ? dynamic_cast<QVChannelEnum*>(folder->getDescendant(QVChannelFontBase::kTypefaceChannelID))
                  : nullptr;
}

void QVFontController::createFontFamilyPopUpController(QVChannelBase* channel, YNBuildContext* context)
{
    auto controller = std::make_unique<QVFontFamilyPopUpController>(channel, context);
    adoptFamilyController(std::move(controller));
}

void QVFontController::createTypefacePopUpController(QVChannelBase* channel, YNBuildContext* context)
{
    adoptTypefaceController(std::make_unique<QVTypefacePopUpController>(channel, context));
}

void QVFontController::adoptFamilyController(std::unique_ptr<QVFontFamilyPopUpController> controller)
{
    // The plain pointer is set before the move and stays in use after initWithChan() has handed
    // ownership to the group. An override of the create hook has to go through here, since
    // initWithChan() installs only what it finds pending.
    _familyCtlr = controller.get();
    _pendingFamily = std::move(controller);
}

void QVFontController::adoptTypefaceController(std::unique_ptr<QVTypefacePopUpController> controller)
{
    _typefaceCtlr = controller.get();
    _pendingTypeface = std::move(controller);
}

void QVFontController::initWithChan(YNBuildContext* context, bool)
{
    // Without a context the row takes the kit's standard height.
    const double h = context ? context->rowHeight() : QVLabeledParamController::kRowHeight;
    pView->setFrame(ui::Rect(0, 0, kRowWidth, h));
    _viewHeight = h;
    createFontFamilyPopUpController(fontFamilyChannelForChannel(pChan), context);
    createTypefacePopUpController(fontTypefaceChannelForChannel(pChan), context);
    // The pop-ups' views are in place once they are held by this group, so
    // that their parent is known while they set themselves up.
    if (_pendingFamily) {
        std::unique_ptr<QVFontFamilyPopUpController> family = std::move(_pendingFamily);
        QVFontFamilyPopUpController* raw = family.get();
        addController(std::move(family), false);
        // The pop-up loads its nib during this call, which is why its view is tested and added
        // only afterwards.
        raw->initWithChan();
        if (raw->view())
            pView->addSubview(raw->sharedView());
    }
    if (_pendingTypeface) {
        std::unique_ptr<QVTypefacePopUpController> typeface = std::move(_pendingTypeface);
        QVTypefacePopUpController* raw = typeface.get();
        addController(std::move(typeface), false);
        raw->initWithChan();
        if (raw->view())
            pView->addSubview(raw->sharedView());
    }
    resizeColumnsLabelWidth(0, kRowWidth);
    // The group stands for one row: it is never shown folded open.
    setIsCollapsed(true);
    if (!isHUD() && context) {
        addPulldownControllerToController(this, pChan, context);
        // The pull-down was just added to the group, so it is found again by its type. The pointer
        // is kept so that channel changes can be passed to it.
        for (const auto& child : controllers())
            if (dynamic_cast<YNParamPulldownCtlr*>(child.get()))
                _paramPulldownCtlr = child.get();
    }
}

void QVFontController::resizeColumnsLabelWidth(double labelWidth, double paramWidth)
{
    // The arguments set the width only in a HUD or without a family pop-up. Otherwise the width
    // already in the frame counts, which initWithChan() and the row's layOutValue() set before
    // calling here.
    if (isHUD() || !_familyCtlr) {
        const ui::Rect f = pView->frame();
        pView->setFrame(ui::Rect(f.minX(), f.minY(), labelWidth + paramWidth, f.height()));
    }
    // The two pop-ups share the width: half = (W − o + a) / 2, the family
    // 15 points more, the typeface 15 points less.
    const double W = pView->frame().width();
    const double h = pView->frame().height();
    const double a = YNBuildContext::popupAlignmentAdjustment();
    const double o = isHUD() ? 8 : 44;
    // With W = 252, o = 44 and a = 0, half is 104: the family pop-up covers 0 to 119 and the
    // typeface pop-up 119 to 208, leaving 44 points on the right.
    const double half = (W - o + a) * 0.5;
    if (_familyCtlr && _familyCtlr->view()) {
        _familyCtlr->view()->setFrame(ui::Rect(0, 0, half + 15, h));
        fitPopUpToBox(_familyCtlr->view(), _familyCtlr->popUpButton());
    }
    if (_typefaceCtlr && _typefaceCtlr->view()) {
        // As a + W - o equals twice half, this x works out to half + 15, the right edge of the
        // family pop-up. The two therefore meet without a gap or an overlap for any adjustment a.
        _typefaceCtlr->view()->setFrame(ui::Rect(a + W - o - (half - 15), 0, half - 15, h));
        fitPopUpToBox(_typefaceCtlr->view(), _typefaceCtlr->popUpButton());
    }
}

bool QVFontController::addOrResetAssociatedChannel(QVChannelBase* channel, bool isAdd, bool force)
{
    // Adding appends the channel; a reset makes it the row's own channel
    // with no others. Then the same for the children's counterparts.
    if (isAdd || !channel)
        QVViewControllerGroup::addOrResetAssociatedChannel(channel, isAdd, force);
    else
        repointChannel(channel, false);
    // The pop-ups edit channels inside the font folder, so each gets its counterpart through the
    // same lookup that initWithChan() used. The pull-down below acts on the font channel itself
    // and gets it directly.
    if (_familyCtlr)
        _familyCtlr->addOrResetAssociatedChannel(fontFamilyChannelForChannel(channel), isAdd, force);
    if (_typefaceCtlr)
        _typefaceCtlr->addOrResetAssociatedChannel(fontTypefaceChannelForChannel(channel), isAdd, force);
    if (_paramPulldownCtlr)
        _paramPulldownCtlr->addOrResetAssociatedChannel(channel, isAdd, force);
    return true;
}

void QVFontController::notify(std::uint32_t flags)
{
    if (flags & 0x800000) {
        QVDocument* document = QVYtViewCtlrDelegate::documentFromCtlr(this);
        QVNotificationManager* manager = document ? document->getNotificationManager() : nullptr;
        // The typeface menu is rebuilt only if the manager reports this row's channel as modified.
        // The base class is notified afterwards whatever the flags are.
        if (manager && manager->wasChannelModified(pChan) && _typefaceCtlr)
            _typefaceCtlr->updatePopUpMenu(true);
    }
    QVViewControllerGroup::notify(flags);
}

void QVFontController::fontFamilyControllerDidChange()
{
    // The family pop-up calls this through its parent when its displayed family changes, so that
    // the typeface menu follows it.
    if (_typefaceCtlr)
        _typefaceCtlr->familyChanged();
}

void QVFontController::inspectorWillDealloc()
{
    if (_familyCtlr)
        _familyCtlr->inspectorWillDealloc();
    if (_typefaceCtlr)
        _typefaceCtlr->inspectorWillDealloc();
}

double QVFontController::suggestedMinParamWidth()
{
    if (!YNBuildContext::isPlexa())
        return kHostMinParamWidth;
    return QVViewControllerGroup::suggestedMinParamWidth();
}

std::unique_ptr<QVViewController> QVFontController::wrapInRow(std::unique_ptr<QVFontController> value,
                                                              QVChannelBase* channel, YNBuildContext* context)
{
    // QVFontRow is local to this source file, so the makeRowOf() template in the header reaches it
    // through this function.
    return std::make_unique<QVFontRow>(std::move(value), channel, context);
}

std::unique_ptr<QVViewController> QVFontController::makeRow(QVChannelBase* channel, YNBuildContext* context)
{
    if (!dynamic_cast<QVChannelFontBase*>(channel))
        return nullptr;
    return makeRowOf<QVFontController>(channel, context);
}

void QVFontController::registerControllerClass()
{
    QVControllerClasses::registerClass("QVFontController", &QVFontController::makeRow);
    // Setting the namer wraps the previous one, so a second pass would wrap this lambda in another
    // copy of itself. The flag keeps the chain at one link.
    static bool named = false;
    if (named)
        return;
    named = true;
    // The previous namer is captured before the new one replaces it. It still answers for other
    // channels and for font channels whose class name is empty; with no previous namer the answer
    // is an empty string.
    QVControllerClasses::setNamer([before = QVControllerClasses::namer()](const QVChannelBase* channel) -> std::string {
        if (const auto* font = dynamic_cast<const QVChannelFontBase*>(channel))
            if (*font->getParamControllerClassName())
                return font->getParamControllerClassName();
        return before ? before(channel) : std::string();
    });
}
