// The on-screen function strip: the manager's items as the kit's widgets.

#include <Talvex/UI/FunctionBar/QVKBSFunctionStripView.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/FunctionBar/QVKBSColorPickerController.h>
#include <Talvex/UI/FunctionBar/QVKBSDocumentFunctionBarManager.h>
#include <Talvex/UI/FunctionBar/QVKBSFontSizeSliderBarItemController.h>
#include <Talvex/UI/FunctionBar/QVKBSIdentifier.h>
#include <Talvex/UI/FunctionBar/QVKBSItemFactory.h>
#include <Talvex/UI/FunctionBar/QVKBSKerningSliderBarItemController.h>
#include <Talvex/UI/FunctionBar/QVKBSNumberFormattingValueTransformer.h>
#include <Talvex/UI/FunctionBar/QVKBSProjectNavigatorView.h>
#include <Talvex/UI/FunctionBar/QVKBSProjectNavigatorViewController.h>
#include <Talvex/UI/FunctionBar/QVKBSSliderController.h>
#include <Talvex/UI/FunctionBar/QVKBSTextAppearanceViewController.h>
#include <Talvex/UI/FunctionBar/QVKBSTextToggle3DViewController.h>
#include <Talvex/UI/FunctionBar/QVKBSTimingOptionsViewController.h>
#include <Talvex/UI/FunctionBar/QVKBSToolSelectionViewController.h>
#include <Talvex/UI/KWImageForResource.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <runtime/MainLoop.h>
#include <ui/Color.h>
#include <ui/Painter.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGColorWell.h>
#include <widgetry/WGSlider.h>

#include <algorithm>
#include <utility>
#include <vector>

// One item on the strip with its widget. The width is what the item asks for; it is 0 for a
// flexible space and for the navigator, whose real width is worked out in layoutEntries.
struct QVKBSFunctionStripView::Entry {
    std::string shortIdentifier;
    QVKBSItem::Kind kind = QVKBSItem::Kind::custom;
    double priority = 0;
    double width = 0;
    std::shared_ptr<ui::View> view;
};

namespace {

/// A button's width from its title when nothing fixes it.
double kbsStripNaturalWidth(const std::string& title) { return 16 + 7.0 * double(title.size()); }

/// An item button's width: the item's own width, or its title's when none is
/// fixed. A width fixed for a picture does not hold the title that stands in
/// for a missing one: the button is widened to show it whole.
double kbsStripButtonWidth(const QVKBSItem& item, const WGButton& button)
{
    // minWidth is a floor under the title's width. Through natural it also holds for a fixed width
    // when the button has no picture.
    const double natural = std::max(item.minWidth, kbsStripNaturalWidth(button.title()));
    if (!item.width)
        return natural;
    // The title's length is counted in bytes. A 7-byte title asks for 16 + 49 = 65, so with a
    // fixed width of 40 and no minimum the button is 65 wide without a picture and 40 wide with
    // one.
    return button.image().isNull() ? std::max(*item.width, natural) : *item.width;
}

std::shared_ptr<WGButton> kbsStripButton(const std::string& title, const std::string& imageName,
                                     const std::string& fallbackTitle, std::function<void()> action)
{
    auto button = std::make_shared<WGButton>();
    // Names that begin with "NS" are not looked up as resources; such a button shows a title
    // instead.
    ui::Image image = imageName.empty() || imageName.rfind("NS", 0) == 0 ? ui::Image() : KWImageForResource(imageName);
    // A placeholder counts as no picture, so that the fallback title is used and the width is
    // measured from it.
    if (KWImageIsPlaceholder(image))
        image = ui::Image();
    if (!image.isNull())
        button->setImage(image);
    // With a picture an empty title stays empty; the fallback is shown just when there is neither
    // title nor picture.
    button->setTitle(!title.empty() || !image.isNull() ? title : fallbackTitle);
    // A button that shows only its picture tells its name when the pointer
    // rests on it.
    button->setToolTip(!title.empty() ? title : fallbackTitle);
    // An empty function installs no action, so labels can be made with the same helper.
    if (action)
        button->setAction([action](WGButton&) { action(); });
    return button;
}

/// A row of subviews side by side (a button group, a pop-up's row).
class KBSStripRowView : public ui::View {
public:
    void addItem(std::shared_ptr<ui::View> view, double width)
    {
        // The bare pointer is taken before the move in the next step, which leaves the shared
        // pointer empty.
        _items.emplace_back(view.get(), width);
        addSubview(std::move(view));
        relayout();
    }
    /// Sets the shown items side by side from the left; a hidden item takes
    /// no room.
    void relayout()
    {
        double x = 0;
        for (const auto& [view, width] : _items) {
            if (view->isHidden())
                continue;
            // Items are 1 apart: three shown items of 40 start at 0, 41 and 82. With the middle
            // one hidden the last moves to 41.
            view->setFrame(ui::Rect(x, 0, width, QVKBSFunctionStripView::kItemHeight));
            x += width + 1;
        }
    }
    /// The room of every item, shown or not: an item shown later fits.
    double width() const
    {
        double x = 0;
        for (const auto& item : _items)
            x += item.second + 1;
        // Takes off the gap counted after the last item: three items of 40 give 3 * 41 - 1 = 122.
        // An empty row gives 0.
        return x > 0 ? x - 1 : 0;
    }

private:
    std::vector<std::pair<ui::View*, double>> _items; // subviews, kept by the view
};

} // namespace

QVKBSFunctionStripView::QVKBSFunctionStripView(QVKBSDocumentFunctionBarManager& manager)
    : _manager(manager), _alive(std::make_shared<int>(0))
{
    // The bar has room for a single callback, so one strip view at a time can follow it. The
    // manager is held by reference and has to outlive the view. Nothing is built here; the items
    // come with the first reload.
    _manager.touchBar().didChange = [this] { reloadItems(); };
}

QVKBSFunctionStripView::~QVKBSFunctionStripView()
{
    // An undo step opened by a drag is closed while the controllers still exist.
    endOpenDrags();
    _manager.touchBar().didChange = nullptr;
}

// Finishes slider and colour drags as if the pointer had been let go. Both the destructor and
// reloadItems call it before they give up the controllers or widgets, which would otherwise miss
// the end of the tracking.
void QVKBSFunctionStripView::endOpenDrags()
{
    for (auto& slider : _sliders)
        slider->endOpenDrag();
    if (_color && _color->pickerPhase() != 0)
        _color->onDidEndContinuousTracking();
}

QVKBSSliderBarItemBaseController* QVKBSFunctionStripView::fontSizeSlider() const
{
    for (const auto& s : _sliders)
        if (s->shortIdentifier() == QVKBS_SID_Popover_Text_FontSizeSlider)
            return s.get();
    // Null whenever the strip has no font-size slider at the moment, for example while its panel
    // is closed.
    return nullptr;
}

void QVKBSFunctionStripView::openPopover(const std::string& shortIdentifier)
{
    // Just the name is stored here; reloadItems later builds the panel's children in place of the
    // normal items.
    _popover = shortIdentifier;
    reloadLater();
}

void QVKBSFunctionStripView::closePopover()
{
    // Without an open panel there is nothing to rebuild, so a repeated close costs no reload.
    if (_popover.empty())
        return;
    _popover.clear();
    reloadLater();
}

void QVKBSFunctionStripView::reloadLater()
{
    // The items are remade after the event that asked for it: the button
    // being clicked is one of them.
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop) {
        reloadItems();
        return;
    }
    // The view may be destroyed before the posted task runs. The task therefore holds a weak
    // reference to _alive, which expires with the view, and tests it before it touches this.
    std::weak_ptr<int> alive = _alive;
    loop->post([this, alive] {
        if (!alive.expired())
            reloadItems();
    });
}

// Rebuilds the strip from nothing: ends drags, drops the old widgets and controllers, chooses the
// items of the open panel or of the manager, makes their views and lays them out. Widget pointers
// got earlier from viewForShortIdentifier are not valid afterwards.
void QVKBSFunctionStripView::reloadItems()
{
    endOpenDrags();
    for (auto& e : _entries)
        e->view->removeFromSuperview();
    _entries.clear();
    // The controllers go before the slider models, because they were made with bare pointers to
    // them.
    _sliders.clear();
    _sliderItems.clear();
    if (_navigator) {
        // The navigator is told that it disappears while it still exists, then it is released.
        _navigator->viewDidDisappear();
        _navigator.reset();
    }
    QVKBSItemFactory& factory = _manager.itemFactory();
    std::vector<QVKBSItem> items;
    if (!_popover.empty()) {
        // An open panel replaces the normal items: its children follow a close button.
        if (auto item = factory.makeItemForIdentifier(QVKBSIdentifier::identifierForShortIdentifier(_popover))) {
            QVKBSItem close = QVKBSItemFactory::buttonItem("close", "\xC3\x97", "", "", "", 40);
            close.priority = 2000;
            items.push_back(close);
            for (const QVKBSItem& child : item->children)
                items.push_back(child);
        } else {
            // An identifier the factory cannot make closes the panel. The test below is a separate
            // if and not an else, so that the normal items are then built in the same pass.
            _popover.clear();
        }
    }
    if (_popover.empty()) {
        if (_manager.escapeKeyReplaced()) {
            QVKBSItem done = QVKBSItemFactory::buttonItem(
                QVKBSIdentifier::identifierForShortIdentifier(QVKBS_SID_Done),
                QVLocalizedString("KBS - Done (esc key replacement)", QVKBS_StringTable).toUTF8(), "", "", "", 0);
            done.priority = 2000;
            items.push_back(done);
        }
        for (QVKBSItem& item : factory.makeItemsWithIdentifiers(_manager.itemIdentifiers()))
            items.push_back(std::move(item));
    }
    for (const QVKBSItem& item : items) {
        auto entry = std::make_unique<Entry>();
        entry->shortIdentifier = item.shortIdentifier;
        entry->kind = item.kind;
        entry->priority = item.priority;
        entry->view = makeView(item, entry->width);
        // An item without a view gets no entry and so takes no room.
        if (!entry->view)
            continue;
        addSubview(entry->view);
        _entries.push_back(std::move(entry));
    }
    layoutEntries();
    setNeedsDisplay();
}

// Makes the widget of one item and sets width to the room it asks for. A null result means the
// item is left out; width then has no meaning.
std::shared_ptr<ui::View> QVKBSFunctionStripView::makeView(const QVKBSItem& item, double& width)
{
    using Kind = QVKBSItem::Kind;
    const std::string sid = item.shortIdentifier;
    switch (item.kind) {
    case Kind::flexibleSpace:
        // The width is shared out in layoutEntries from what the other items leave.
        width = 0;
        return std::make_shared<ui::View>();
    case Kind::fixedSpace:
        width = item.width.value_or(0);
        return std::make_shared<ui::View>();
    case Kind::label: {
        auto label = kbsStripButton(item.title, "", "", nullptr);
        // A label is a button without border, disabled so that it takes no clicks.
        label->setBordered(false);
        label->setEnabled(false);
        width = item.width.value_or(kbsStripNaturalWidth(item.title));
        return label;
    }
    case Kind::button: {
        std::function<void()> action;
        // The close and Done buttons act on this view and its manager; other buttons send their
        // action by name. With no name the function stays empty and the button does nothing.
        if (sid == "close")
            action = [this] { closePopover(); };
        else if (sid == QVKBS_SID_Done)
            action = [this] { _manager.onTextToolsDone(); };
        else if (!item.action.empty())
            action = [a = item.action] { QVKBSDocumentFunctionBarManager::sendAction(a); };
        auto button = kbsStripButton(item.title, item.imageName, item.accessibilityTitle, action);
        width = kbsStripButtonWidth(item, *button);
        return button;
    }
    case Kind::buttonGroup: {
        auto row = std::make_shared<KBSStripRowView>();
        for (const QVKBSItem& child : item.children) {
            auto button = kbsStripButton(child.title, child.imageName, child.accessibilityTitle,
                                     [a = child.action] { QVKBSDocumentFunctionBarManager::sendAction(a); });
            // Children are sized from the title shown. One with a picture and no title comes to
            // 16, so the minimum button width usually decides.
            row->addItem(button, std::max(double(QVKBS_MinButtonWidth), kbsStripNaturalWidth(button->title())));
        }
        width = row->width();
        return row;
    }
    case Kind::popover: {
        // The identifier is captured by value, since the item it comes from is gone after the
        // reload.
        auto button = kbsStripButton(item.title, item.imageName, item.accessibilityTitle,
                                 [this, sid] { openPopover(sid); });
        width = kbsStripButtonWidth(item, *button);
        return button;
    }
    case Kind::slider: {
        auto model = std::make_unique<QVKBSSliderBarItem>();
        QVKBSSliderBarItem* m = model.get();
        // The model is on the heap, so m stays valid when _sliderItems grows. It lives until the
        // next reload, as does the controller in _sliders; the callbacks below use bare pointers
        // to both.
        _sliderItems.push_back(std::move(model));
        QVDocument* document = _manager.documentOwnerController().getDocument();
        std::unique_ptr<QVKBSSliderBarItemBaseController> controller;
        // Any slider other than the font-size one is handled as kerning, so a new kind of slider
        // needs its own branch here.
        if (sid == QVKBS_SID_Popover_Text_FontSizeSlider)
            controller = std::make_unique<QVKBSFontSizeSliderBarItemController>(sid, document, m);
        else
            controller = std::make_unique<QVKBSKerningSliderBarItemController>(sid, document, m);
        QVKBSSliderBarItemBaseController* c = controller.get();
        _sliders.push_back(std::move(controller));
        auto slider = std::make_shared<WGSlider>();
        // The range, value and state are read after the controller has been constructed on the
        // model, so that what it puts there reaches the widget.
        slider->setRange(m->minValue, m->maxValue);
        slider->setDoubleValue(m->value);
        slider->setEnabled(m->enabled);
        slider->setContinuous(true);
        WGSlider* raw = slider.get();
        // From model to widget: a change made by the controller moves the slider on screen.
        m->didChange = [raw, m] {
            raw->setDoubleValue(m->value);
            raw->setEnabled(m->enabled);
        };
        slider->setAction([c, m](WGSlider& s) {
            // From widget to model: the value is stored first, because onSliderBarItem gets no
            // value passed and has to find it in the model.
            m->value = s.doubleValue();
            c->sliderController().onSliderBarItem();
        });
        slider->setTrackingActions([c](WGSlider&) { c->sliderController().onWillBeginContinuousTracking(); },
                                   [c](WGSlider&) { c->sliderController().onDidEndContinuousTracking(); });
        // A model width of 0 or less means none was given, and the standard slider width is used.
        width = m->width > 0 ? m->width : QVKBS_SliderWidth;
        return slider;
    }
    case Kind::colorPicker: {
        QVDocument* document = _manager.documentOwnerController().getDocument();
        _color = std::make_unique<QVKBSColorPickerController>(sid, document);
        auto well = std::make_shared<WGColorWell>();
        const KWColor& c = _color->pickerColor();
        well->setColor(ui::Color::rgb(c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha()));
        QVKBSColorPickerController* picker = _color.get();
        well->setAction([picker](WGColorWell& w) {
            const ui::Color& u = w.color();
            // Inside the well's bracket the colour is one of a continuous
            // change; on its own it is a change by itself.
            const bool single = !w.isTracking();
            // A lone change is given its own bracket: the picker's phase goes 0, 1, 2, 0, so the
            // undo step is opened by onChangedColor and closed right after it. Without the bracket
            // the phase would stay 0 and no step would be opened.
            if (single)
                picker->onWillBeginContinuousTracking();
            picker->onChangedColor(KWColor(float(u.red), float(u.green), float(u.blue), float(u.alpha), KWColorSpaceCache::sRGB()));
            if (single)
                picker->onDidEndContinuousTracking();
        });
        // A drag in the colour panel is one continuous change of the picker.
        well->setTrackingActions([picker](WGColorWell&) { picker->onWillBeginContinuousTracking(); },
                                 [picker](WGColorWell&) { picker->onDidEndContinuousTracking(); });
        width = double(QVKBS_MinButtonWidth);
        return well;
    }
    case Kind::custom:
        return makeCustomView(item, width);
    }
    return nullptr;
}

std::shared_ptr<ui::View> QVKBSFunctionStripView::makeCustomView(const QVKBSItem& item, double& width)
{
    const std::string sid = item.shortIdentifier;
    QVDocument* document = _manager.documentOwnerController().getDocument();
    if (sid == QVKBS_SID_Popover_Tools) {
        _tools = std::make_unique<QVKBSToolSelectionViewController>(document);
        _tools->popoverDismiss = [this] { closePopover(); };
        // Called before the models, widths and selected segment are read for the buttons.
        _tools->viewWillAppear();
        auto row = std::make_shared<KBSStripRowView>();
        const auto& models = _tools->validIdentifierModelsForCurrentDocumentState();
        const std::vector<double> widths = _tools->segmentWidths();
        // A button's place in the models is also its segment number and its index into widths, so
        // segmentWidths has to give one width for each model.
        for (std::size_t i = 0; i < models.size(); ++i) {
            QVKBSToolSelectionViewController* tools = _tools.get();
            auto button = kbsStripButton("", QVKBSIdentifier::imageNameForShortIdentifier(models[i]->shortIdentifier),
                                     models[i]->accessibilityTitle, [tools, i] { tools->onSegmentChanged(int(i)); });
            button->setButtonType(WGButton::Type::toggle);
            button->setState(int(i) == _tools->selectedSegment() ? WGButton::kOnState : WGButton::kOffState);
            row->addItem(button, widths[i]);
        }
        width = row->width();
        return row;
    }
    if (sid == QVKBS_SID_Popover_Timing) {
        _timing = std::make_unique<QVKBSTimingOptionsViewController>(document);
        QVKBSTimingOptionsViewController* t = _timing.get();
        auto row = std::make_shared<KBSStripRowView>();
        auto label = kbsStripButton(t->goToLabel(), "", "", nullptr);
        label->setBordered(false);
        row->addItem(label, kbsStripNaturalWidth(t->goToLabel()));
        // The captured pointer belongs to _timing, which is replaced when the panel is built
        // again.
        const std::pair<const char*, std::function<void()>> buttons[] = {
            {QVKBS_SID_Timing_GoToIn, [t] { t->onGoToIn(); }},
            {QVKBS_SID_Timing_GoToOut, [t] { t->onGoToOut(); }},
            {QVKBS_SID_Timing_MarkIn, [t] { t->onMarkIn(); }},
            {QVKBS_SID_Timing_MarkOut, [t] { t->onMarkOut(); }},
            {QVKBS_SID_Timing_PlaySelection, [t] { t->onPlaySelection(); }}};
        for (const auto& [s, action] : buttons) {
            const QVKBSIdentifier* m = QVKBSIdentifier::modelForShortIdentifier(s);
            auto button = kbsStripButton(m ? m->accessibilityTitle : std::string(), "", "", action);
            row->addItem(button, std::max(double(QVKBS_MinButtonWidth), kbsStripNaturalWidth(button->title())));
        }
        width = row->width();
        return row;
    }
    if (sid == QVKBS_SID_Popover_Navigator) {
        _navigator = std::make_unique<QVKBSProjectNavigatorViewController>(document);
        width = 0; // takes the room that is left
        // The view comes from the controller, which is kept in _navigator; layoutEntries places it
        // through the controller and not through setFrame.
        return _navigator->sharedView();
    }
    if (sid == QVKBS_SID_Text_3D) {
        _toggle3D = std::make_unique<QVKBSTextToggle3DViewController>(document);
        _toggle3D->viewWillAppear();
        QVKBSTextToggle3DViewController* t = _toggle3D.get();
        auto button = kbsStripButton(t->accessibilityTitle(), "", "", nullptr);
        button->setButtonType(WGButton::Type::toggle);
        button->setState(t->buttonState() ? WGButton::kOnState : WGButton::kOffState);
        // The switch follows the text's state as it changes elsewhere (an
        // undo, the inspector's 3D checkbox).
        t->stateChanged = [t, shown = std::weak_ptr<WGButton>(button)] {
            // The controller stays after a reload has dropped the button, so the button is held
            // weakly and a late state change finds nothing to set.
            const std::shared_ptr<WGButton> b = shown.lock();
            const int wanted = t->buttonState() ? WGButton::kOnState : WGButton::kOffState;
            if (b && b->state() != wanted)
                b->setState(wanted);
        };
        button->setAction([t](WGButton& b) {
            t->toggle3d();
            // The state is read back from the document after the toggle, so the button shows what
            // the text really is even if the toggle changed nothing.
            t->updateToCurrentDocumentState();
            b.setState(t->buttonState() ? WGButton::kOnState : WGButton::kOffState);
        });
        width = double(QVKBS_MinButtonWidth);
        return button;
    }
    if (sid == "popover.text.AppearanceAlignBoldItalic" || sid == "popover.text.AppearanceFaceOutlineGlowDropShadow") {
        // The two appearance rows share one controller, made by whichever of them is built first.
        if (!_appearance) {
            _appearance = std::make_unique<QVKBSTextAppearanceViewController>(document);
            // The buttons follow the text's state as it changes while the
            // panel is open (an undo, a change from the inspector).
            _appearance->stateChanged = [this] {
                // Each stored function refreshes its button and answers false once the button is
                // gone, so refreshing also clears out the entries of earlier panels.
                std::erase_if(_appearanceButtons, [](const auto& follow) { return !follow(); });
            };
            _appearance->viewWillAppear();
        }
        QVKBSTextAppearanceViewController* a = _appearance.get();
        using State = QVKBSTextAppearanceViewController::State;
        const State& state = a->state();
        auto row = std::make_shared<KBSStripRowView>();
        // Bold, italic and alignment are shown disabled when they cannot
        // apply; the face, outline, glow and drop-shadow switches hide when
        // disabled (3D text). Both follow the state while the panel is open.
        auto add = [&](const char* key, std::function<bool(const State&)> enabled, bool hideWhenDisabled,
                       std::function<bool(const State&)> on, std::function<void()> action) {
            const std::string title = QVLocalizedString(key, QVKBS_StringTable).toUTF8();
            // After the command the controller reads the document again, so that its state holds
            // the result and not just the click.
            auto button = kbsStripButton(title, "", "", [a, action] {
                action();
                a->updateToCurrentDocumentState();
            });
            button->setButtonType(WGButton::Type::toggle);
            button->setState(on(state) ? WGButton::kOnState : WGButton::kOffState);
            button->setEnabled(enabled(state));
            // A hidden button is still added to the row with its full width, so the row keeps room
            // for it to appear later.
            button->setHidden(hideWhenDisabled && !enabled(state));
            row->addItem(button, std::max(double(QVKBS_MinButtonWidth), kbsStripNaturalWidth(title)));
            // Sets the button from the state; false once the button is gone.
            _appearanceButtons.push_back([a, on, enabled, hideWhenDisabled, shown = std::weak_ptr<WGButton>(button),
                                          inRow = std::weak_ptr<KBSStripRowView>(row)] {
                const std::shared_ptr<WGButton> b = shown.lock();
                // The weak pointer is the sole link to the button, which a reload may have
                // destroyed since.
                if (!b)
                    return false;
                const bool canUse = enabled(a->state());
                if (b->isEnabled() != canUse)
                    b->setEnabled(canUse);
                // Equal values mean the button is wrong: hidden though usable, or shown though
                // not. For example, when the text turns 3D and the glow can no longer apply,
                // canUse and isHidden are both false and the button is hidden.
                if (hideWhenDisabled && b->isHidden() == canUse) {
                    b->setHidden(!canUse);
                    // The row closes the gap or opens it again; its own width stays the same,
                    // since it counts hidden items too.
                    if (const std::shared_ptr<KBSStripRowView> r = inRow.lock())
                        r->relayout();
                }
                const int wanted = on(a->state()) ? WGButton::kOnState : WGButton::kOffState;
                if (b->state() != wanted)
                    b->setState(wanted);
                return true;
            });
        };
        if (sid == "popover.text.AppearanceAlignBoldItalic") {
            const char* keys[] = {"KBS - (Text) Alignment Left", "KBS - (Text) Alignment Center",
                                  "KBS - (Text) Alignment Right"};
            // The index is captured by value: it names the key, the flag in alignment and the
            // segment number, here 0 left, 1 centre, 2 right.
            for (int i = 0; i < 3; ++i)
                add(keys[i], [](const State& s) { return s.alignmentEnabled; }, false,
                    [i](const State& s) { return s.alignment[std::size_t(i)]; },
                    [a, i] { a->onAlignmentSegmentChanged(i); });
            add("KBS - (Text) Boldface", [](const State& s) { return s.boldEnabled; }, false,
                [](const State& s) { return s.bold; }, [a] { a->onBoldfaceToggle(); });
            add("KBS - (Text) Italic", [](const State& s) { return s.italicEnabled; }, false,
                [](const State& s) { return s.italic; }, [a] { a->onItalicsToggle(); });
        } else {
            const char* keys[] = {"KBS - (Text) Face", "KBS - (Text) Outline", "KBS - (Text) Glow",
                                  "KBS - (Text) Drop Shadow"};
            // The order has to match the keys above and the state's two arrays, which are read
            // with the same index: face 0, outline 1, glow 2, drop shadow 3.
            const std::function<void()> actions[] = {[a] { a->onFace(); }, [a] { a->onOutline(); },
                                                     [a] { a->onGlow(); }, [a] { a->onDropShadow(); }};
            for (std::size_t i = 0; i < 4; ++i)
                add(keys[i], [i](const State& s) { return s.appearanceEnabled[i]; }, true,
                    [i](const State& s) { return s.appearanceOn[i]; }, actions[i]);
        }
        width = row->width();
        return row;
    }
    if (sid == "popover.text.FontSizeLabel" || sid == "popover.text.KerningLabel") {
        const std::string sliderID =
            sid == "popover.text.FontSizeLabel" ? QVKBS_SID_Popover_Text_FontSizeSlider : QVKBS_SID_Popover_Text_KerningSlider;
        const auto& values = QVKBSSliderBarItemBaseController::sharedValues();
        // The slider controllers' shared values are keyed by "values." and the slider's
        // identifier. A value not yet there is passed on as an empty optional.
        auto it = values.find("values." + sliderID);
        const auto text = QVKBSNumberFormattingValueTransformer::transformedValue(
            it == values.end() ? std::optional<double>() : std::optional<double>(it->second));
        // The title stands alone when the transformer gives no text. A title "Size" with the text
        // "48" becomes "Size: 48", 8 bytes, and is 16 + 56 = 72 wide.
        auto label = kbsStripButton(item.title + (text ? ": " + *text : std::string()), "", "", nullptr);
        label->setBordered(false);
        width = kbsStripNaturalWidth(label->title());
        return label;
    }
    return nullptr;
}

// A new frame places the existing items again, without remaking them, so an open drag goes on.
void QVKBSFunctionStripView::setStripFrame(const ui::Rect& frame)
{
    setFrame(frame);
    layoutEntries();
}

// Places the entries in three steps: the factory decides which fit, the room left over is shared
// among the growing ones, and the frames are set from left to right. Needs the current bounds, so
// it runs after each resize and each reload.
void QVKBSFunctionStripView::layoutEntries()
{
    const double available = bounds().size.width - 2 * kSpacing;
    std::vector<QVKBSItem> items;
    std::vector<double> widths;
    for (const auto& e : _entries) {
        QVKBSItem item;
        item.kind = e->kind;
        item.priority = e->priority;
        items.push_back(item);
        widths.push_back(e->width + kSpacing);
    }
    // Each width carries one gap, but n items have just n - 1 gaps between them. The limit is
    // therefore one gap larger than the room available.
    const std::vector<bool> shown = QVKBSItemFactory::visibleItemsForWidth(items, widths, available + kSpacing);
    double fixed = 0;
    int flexible = 0;
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        if (!shown[i])
            continue;
        const bool grows = _entries[i]->kind == QVKBSItem::Kind::flexibleSpace ||
                           _entries[i]->shortIdentifier == QVKBS_SID_Popover_Navigator;
        if (grows)
            ++flexible;
        else
            fixed += _entries[i]->width;
        // Growing items count their gap too, though their width is still open.
        fixed += kSpacing;
    }
    // With a strip of 1000 and a spacing of 8, available is 984. Items of 100 and 60 around one
    // flexible space give fixed = 160 + 24 = 184 and spare = 984 + 8 - 184 = 808, so the last item
    // ends at 992, one spacing from the edge. Too little room gives 0, not a negative width.
    const double spare = flexible > 0 ? std::max(0.0, (available + kSpacing - fixed) / flexible) : 0;
    double x = kSpacing;
    const double y = (bounds().size.height - kItemHeight) / 2;
    _shown.clear();
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        Entry& e = *_entries[i];
        e.view->setHidden(!shown[i]);
        // A hidden item does not move x, so the next one takes its place.
        if (!shown[i])
            continue;
        const bool grows = e.kind == QVKBSItem::Kind::flexibleSpace || e.shortIdentifier == QVKBS_SID_Popover_Navigator;
        const double w = grows ? spare : e.width;
        const ui::Rect r(x, y, w, kItemHeight);
        if (e.shortIdentifier == QVKBS_SID_Popover_Navigator && _navigator) {
            // The frame is set before viewDidAppear, so the navigator has its size by then. These
            // calls come with every layout that shows it, a resize included, and not once per
            // opening.
            _navigator->setViewFrame(r);
            _navigator->viewDidAppear();
            _navigator->updateViewsIfNeeded();
        } else {
            e.view->setFrame(r);
        }
        // Flexible spaces are left out of the list of shown items, since they show nothing.
        if (e.kind != QVKBSItem::Kind::flexibleSpace)
            _shown.push_back(e.shortIdentifier);
        x += w + kSpacing;
    }
}

ui::View* QVKBSFunctionStripView::viewForShortIdentifier(const std::string& shortIdentifier) const
{
    for (const auto& e : _entries)
        if (e->shortIdentifier == shortIdentifier && !e->view->isHidden())
            return e->view.get();
    return nullptr;
}

void QVKBSFunctionStripView::draw(ui::Painter& painter, const ui::Rect&)
{
    // Paints just the background; the items are subviews with their own drawing.
    painter.setFillColor(ui::Color::rgb(0.09, 0.09, 0.1));
    painter.fillRect(bounds());
}
