/*
 * Builds and drives small inspector rows: a media button, a folder reset label, a material subtype
 * menu, vertex lists and a movie preview. In a vertex list, build() asks the subclass for a count
 * and for one row per index, and each row puts a QVVertexFields into its view. An edit in a field
 * goes through the row's set() and performEdit() into the channel, and update() brings values back
 * through get() and show(). The group owns the rows, while the list keeps raw pointers to them for
 * lock and refresh passes.
 */
#include <Talvex/UI/QVSmallParamControllers.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Behaviors/QVMotionPathBehavior.h>
#include <Talvex/Channels/QVChannelBehaviorRoot.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/UI/KWImageForResource.h>

#include <paneline/QVBlankController.h>
#include <paneline/QVControllerClasses.h>
#include <paneline/QVInspNumberFormatter.h>
#include <paneline/QVKitViews.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/QVViewCtlrDelegate.h>
#include <paneline/YNAnimController.h>
#include <paneline/YNBuildContext.h>

#include <Contourkit/QVChannelShape.h>
#include <Contourkit/QVShape.h>

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelButton.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVCurve.h>

#include <footloom/FLMediaLimits.h>
#include <footloom/FLMovieClip.h>

#include <kernwell/KWBitmap.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGTextField.h>

#include <runtime/Log.h>

#include <ui/NibRegistry.h>
#include <ui/Painter.h>

#include <algorithm>
#include <vector>
#include <cctype>
#include <cmath>
#include <limits>
#include <cstdio>
#include <string>

namespace {

constexpr const char* kReplaceMediaNib = "ReplaceMedia";

// Walks from the channel to its owning object and on to that object's scene. A null channel, a
// missing owner or a scene of another type gives null, so callers need to test only the result.
QVScene* sceneOfChannel(QVChannelBase* channel)
{
    QVObjectManipulator* object = channel ? channel->getObjectManipulator() : nullptr;
    return object ? dynamic_cast<QVScene*>(object->getScene()) : nullptr;
}

} // namespace

// --- Replace media -----------------------------------------------------------------------------

namespace {

/// One push button in a view.
void registerReplaceMediaNib()
{
    // Both the controller's constructor and QVRegisterSmallParamControllers come through here, so
    // the second call must find the builder in place and leave it alone.
    if (ui::NibRegistry::contains(kReplaceMediaNib))
        return;
    ui::NibRegistry::registerBuilder<QVReplaceMediaController>(kReplaceMediaNib, [](QVReplaceMediaController& owner) {
        auto view = std::make_shared<ui::View>(ui::Rect(0, 0, QVReplaceMediaController::kMinWidth, 26));
        // The button is inset by 4 at each side and by 2 at top and bottom: 4 + (kMinWidth - 8)
        // leaves 4 of the width, and 2 + 22 leaves 2 of the 26.
        owner._pButton = std::make_shared<WGButton>(ui::Rect(4, 2, QVReplaceMediaController::kMinWidth - 8, 22));
        view->addSubview(owner._pButton);
        owner.setView(view);
    });
}

} // namespace

QVReplaceMediaController::QVReplaceMediaController(QVChannelBase* channel, YNBuildContext* context)
    : QVViewController(channel, context)
{
    // Registering here as well lets the controller load its view even when the general
    // registration has not run yet.
    registerReplaceMediaNib();
    // The base's empty view goes; the nib's takes its place.
    setView(nullptr);
    // After a failed load the constructor returns early, and the controller may be left with no
    // view. Later methods therefore have to cope with a null view.
    if (!ui::NibRegistry::load(kReplaceMediaNib, *this) || !_pButton || !view()) {
        rt::Log::error("Unable to load nib");
        return;
    }
    encloseViewInBox();
    setMinWidth(kMinWidth);
    if (channel)
        _pButton->setTitle(channel->getName().toUTF8());
    _pButton->setAction([this](WGButton&) { doButtonAction(nullptr); });
}

QVReplaceMediaController::~QVReplaceMediaController() = default;

// The row takes the width of both columns but does not shrink below its minimum. With columns of
// 60 and 80 it becomes 140 wide, unless minWidth() is larger.
void QVReplaceMediaController::resizeColumnsLabelWidth(double labelWidth, double paramWidth)
{
    if (ui::View* v = view()) {
        const ui::Rect f = v->frame();
        v->setFrame(ui::Rect(f.minX(), f.minY(), std::max(minWidth(), labelWidth + paramWidth), f.height()));
    }
}

void QVReplaceMediaController::doButtonAction(void*)
{
    // A channel that is not a button channel makes the click do nothing.
    if (auto* button = dynamic_cast<QVChannelButton*>(channel()))
        button->press();
}

// --- Enable folder label -------------------------------------------------------------------------

void QVEnableFolderLabelCtlr::resetChannel(QVChannelBase*)
{
    // The scene is needed only to reach the document that holds the undo group. Without either one
    // the folders are still reset, just not inside a named group.
    QVScene* scene = sceneOfChannel(associatedChannel());
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    // The answer is kept in a flag so that endUndoGroup() runs exactly when beginUndoGroup() did.
    // A null theApp counts as not hosted.
    const bool group = document && !(theApp && theApp->hosted);
    // The group opens first, so that the step carries its name (the edit's
    // own capture opens inside it).
    if (group)
        document->beginUndoGroup(QVLocalizedString(KWString("Undo Folder Reset")));
    // These calls announce the edit before a folder changes, and didSetChannelValue() and
    // didChangeChannel() close it after the loop. A return in between would leave the edit open.
    aboutToChangeController();
    aboutToChangeChannel();
    willSetChannelValue();
    // The row the label sits in may hold the other objects' folders.
    std::vector<QVChannelBase*> folders = allChannels();
    // The parent counts only when it stands for the same channel; otherwise the folders of some
    // enclosing row would be switched on too. The search keeps a channel already in the list from
    // being added again.
    if (QVViewController* row = parentController(); row && row->associatedChannel() == associatedChannel())
        for (QVChannelBase* channel : row->allChannels())
            if (std::find(folders.begin(), folders.end(), channel) == folders.end())
                folders.push_back(channel);
    for (QVChannelBase* channel : folders)
        if (auto* folder = dynamic_cast<QVChannelFolder*>(channel))
            folder->enable(true);
    didSetChannelValue();
    didChangeChannel();
    if (group)
        document->endUndoGroup();
    channelChanged(channel(), currentTime(), 0);
    postNotification(0x800000);
    // The row's switch shows the folders on.
    if (QVViewController* row = parentController())
        row->update();
}

// --- Material layer subtype ----------------------------------------------------------------------

bool QVMaterialLayerSubtypeEnumController::isKindOfClass(const std::string& name) const
{
    // The class test works on names: the controller answers to its own name and passes others to
    // its base, so the names of its ancestors match as well.
    return name == "QVMaterialLayerSubtypeEnumController" || QVChanEnumController::isKindOfClass(name);
}

// Changing the subtype can also rewrite the layer's metal gradient, which is a different channel
// from the one being set. The delegate is therefore told about the gradient before and after the
// base stores the value, so that both changes are announced.
void QVMaterialLayerSubtypeEnumController::setValue(double value, QVChannelBase* channel, const CMTime& time)
{
    // For a layer of another type the cast gives null, the gradient stays null, and only the
    // base's setValue() runs.
    auto* layer = dynamic_cast<QVMaterialSubstanceLayer*>(QVLayeredMaterial::layerThatOwnsChannel(channel));
    QVChannelBase* gradient = nullptr;
    if (layer && layer->channelChangeWillModifyMetalGradient(channel))
        gradient = layer->metalGradient();
    // The delegate is read once, so the "will" and the "did" call reach the same object.
    QVViewCtlrDelegate* d = delegate();
    if (gradient && d)
        d->controllerWillSetChannelValue(this, gradient);
    QVChanEnumController::setValue(value, channel, time);
    if (gradient && d)
        d->controllerDidSetChannelValue(this, gradient);
}

bool QVChannelImageForImageWithOptionsController::isKindOfClass(const std::string& name) const
{
    return name == "QVChannelImageForImageWithOptionsController" ||
           QVChannelMoveableImageController::isKindOfClass(name);
}

// --- Vertex lists --------------------------------------------------------------------------------

namespace {

// Gives null for a null channel as well as for one of another type, so a single test at the caller
// covers both.
QVChannel3D* position3D(QVChannelBase* channel) { return dynamic_cast<QVChannel3D*>(channel); }

// A vertex has no stored index; its key is found by time, one second per index. Callers treat a
// handle of 0 as "no key".
std::uint64_t keyAt(QVChannelDouble& channel, std::size_t index)
{
    return channel.getKeyframe(QVVertex2DController::pointTime(index));
}

/// "x, y" of two finite numbers.
bool parseVertexPair(const std::string& text, double& x, double& y)
{
    // White space around the comma is optional: "1.5 ,2" gives 1.5 and 2, while "1.5 2" stops
    // after one number and fails. The finite test is needed because %lf also accepts "inf" and
    // "nan". Text after the second number is ignored.
    return std::sscanf(text.c_str(), "%lf , %lf", &x, &y) == 2 && std::isfinite(x) && std::isfinite(y);
}

// Returns 0 both for an empty handle and for a key that can no longer be found, so a result of 0
// does not prove that the key exists. The key's time is fetched only because the call demands it.
double keyValue(const QVChannelDouble& channel, std::uint64_t handle)
{
    CMTime t{};
    double value = 0;
    return handle && channel.getKeyframe(handle, t, value) ? value : 0.0;
}

} // namespace

// --- Vertex fields -------------------------------------------------------------------------------

const char* const QVVertexFields::kAccessibilityKeys[3] = {"Vertex X Scrubber Accessibility Format",
                                                           "Vertex Y Scrubber Accessibility Format",
                                                           "Vertex Z Scrubber Accessibility Format"};

std::vector<ui::Rect> QVVertexFields::frames2D(bool)
{
    // Two fields 40 wide with a gap of 4: the second starts at 44 and ends at 84, which becomes
    // the holder's width.
    return {ui::Rect(0, 3, 40, 16), ui::Rect(44, 3, 40, 16)};
}

// Three fields 56 wide with gaps of 4 end at 176. The offset goes with rowHeight(): in the 26 high
// row a field covers 7 to 23. Change the two together.
std::vector<ui::Rect> QVVertexFields::frames3D(bool isHUD)
{
    const double y = isHUD ? 3 : 7;
    return {ui::Rect(0, y, 56, 16), ui::Rect(60, y, 56, 16), ui::Rect(120, y, 56, 16)};
}

double QVVertexFields::rowHeight(bool is3D, bool isHUD)
{
    // Only a 3-D row outside the HUD is taller; the other three combinations use the normal row
    // height.
    return is3D && !isHUD ? 26 : QVLabeledParamController::kRowHeight;
}

QVVertexFields::QVVertexFields(ui::View& row, double labelWidth, double holderHeight,
                               const std::vector<ui::Rect>& frames, bool isHUD, Edit edit)
{
    // The holder must reach the right edge of the widest frame, or the last field would lie
    // outside it.
    double width = 0;
    for (const ui::Rect& f : frames)
        width = std::max(width, f.maxX());
    _holder = std::make_shared<ui::View>(ui::Rect(labelWidth, 0, width, holderHeight));
    // The limit of 3 matches the values array below and the three accessibility keys; further
    // frames would get no field.
    for (std::size_t axis = 0; axis < frames.size() && axis < 3; ++axis) {
        auto field = std::make_shared<WGTextField>(frames[axis]);
        auto format = std::make_shared<QVInspNumberFormatter>();
        format->setDigits(2);
        field->setFormatter(format);
        field->setAlignment(ui::TextAlignment::right);
        field->setHUDLook(isHUD);
        ui::Font small = field->font();
        small.size = 10; // the small control size
        field->setFont(small);
        // The action captures this object, which is why the destructor clears it. An empty edit
        // callback makes the fields display only.
        field->setAction([this, axis, edit](WGTextField& sender) {
            if (!edit)
                return;
            // The callback receives the whole point, not just the axis that changed. If X shows 2
            // and the user types 5 into Y, it gets 2, 5, 0; in a 2-D row the third value stays 0.
            double values[3] = {0, 0, 0};
            for (std::size_t i = 0; i < _fields.size(); ++i)
                values[i] = _fields[i]->doubleValue();
            values[axis] = sender.doubleValue();
            edit(values);
        });
        _holder->addSubview(field);
        // The move comes last because it empties the local pointer. Pushing in axis order makes
        // the position in _fields equal to the axis, which tag() and show() rely on.
        _fields.push_back(std::move(field));
    }
    row.addSubview(_holder);
}

QVVertexFieldsController::~QVVertexFieldsController() = default;

// _fields is null until the row's constructor has made it, and stays null for a row without a
// view, hence the test here and in the methods that follow.
void QVVertexFieldsController::enable()
{
    QVLabeledParamController::enable();
    if (_fields)
        _fields->setEnabled(true);
}

void QVVertexFieldsController::disable()
{
    QVLabeledParamController::disable();
    if (_fields)
        _fields->setEnabled(false);
}

void QVVertexFieldsController::resizeColumnsLabelWidth(double labelWidth, double paramWidth)
{
    QVLabeledParamController::resizeColumnsLabelWidth(labelWidth, paramWidth);
    // With a hidden label the fields start at 0, the same rule qvMakeVertexFields() uses for a new
    // row.
    if (_fields)
        _fields->setLabelWidth(isLabelHidden() ? 0 : labelWidth);
}

QVVertexFields::~QVVertexFields()
{
    // The fields are shared with the view tree and may outlive this object. Clearing the actions
    // keeps such a field from calling through a dangling pointer.
    for (const auto& field : _fields)
        field->setAction(nullptr);
}

// Fills the localised format by hand: the first %d becomes the number, %% becomes a percent sign,
// and everything else is copied as it stands. "Point %d, 100%%" with 3 gives "Point 3, 100%". An
// unexpected placeholder in a translation is thus shown as text instead of reading an argument
// that was not passed.
std::string QVVertexFields::accessibilityText(const char* key, std::size_t number)
{
    const std::string format = QVLocalizedString(KWString(key)).toUTF8();
    std::string out;
    bool filled = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // The length test keeps a percent sign at the very end from looking past the string; it is
        // copied like other text.
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (!filled && format[i + 1] == 'd') {
                out += std::to_string(number);
                filled = true;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

void QVVertexFields::setAccessibilityTag(const char* key, ui::View* view, std::size_t number)
{
    if (!view)
        return;
    const std::string text = accessibilityText(key, number);
    std::string lower = text;
    // Taking an unsigned char keeps bytes above 127, as found in UTF-8 text, within the range
    // std::tolower accepts.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    view->setAccessibilityHelp(text);
    view->setAccessibilityDescription(lower);
}

void QVVertexFields::tag(std::size_t number)
{
    for (std::size_t axis = 0; axis < _fields.size(); ++axis)
        setAccessibilityTag(kAccessibilityKeys[axis], _fields[axis].get(), number);
}

// The array must hold at least as many values as there are fields. A field being edited is left
// out, since a refresh would otherwise replace what the user is typing.
void QVVertexFields::show(const double* values)
{
    for (std::size_t axis = 0; axis < _fields.size(); ++axis)
        if (!_fields[axis]->isEditing())
            _fields[axis]->setDoubleValue(values[axis]);
}

void QVVertexFields::setEnabled(bool on)
{
    for (const auto& field : _fields)
        field->setEnabled(on);
}

// Only the holder moves; the fields keep their places inside it, and the holder keeps its width.
void QVVertexFields::setLabelWidth(double labelWidth)
{
    const ui::Rect f = _holder->frame();
    _holder->setFrame(ui::Rect(labelWidth, f.minY(), f.width(), f.height()));
}

namespace {

/// Gives a vertex row its fields: the row grows to their height, the
/// fields are tagged with the vertex's number and show its value.
std::unique_ptr<QVVertexFields> qvMakeVertexFields(QVLabeledParamController& row, YNBuildContext* context,
                                                   bool is3D, std::size_t index, double& viewHeight,
                                                   QVVertexFields::Edit edit)
{
    ui::View* view = row.view();
    // A row without a view gets no fields, and the null result is what the rows test for in
    // update().
    if (!view)
        return nullptr;
    const bool hud = context && context->isHUD();
    const double height = QVVertexFields::rowHeight(is3D, hud);
    const ui::Rect f = view->frame();
    // The view and the row's recorded height are set together, so that layout code reading either
    // one gets the same number.
    view->setFrame(ui::Rect(f.minX(), f.minY(), f.width(), height));
    viewHeight = height;
    auto fields = std::make_unique<QVVertexFields>(
        *view, row.isLabelHidden() ? 0 : row.labelWidth(), height,
        is3D ? QVVertexFields::frames3D(hud) : QVVertexFields::frames2D(hud), hud, std::move(edit));
    // Indexes start at 0 but the spoken number starts at 1, so index 0 is announced as vertex 1.
    fields->tag(index + 1);
    return fields;
}

} // namespace

QVVertexPosition3DController::QVVertexPosition3DController(QVChannelBase* channel, std::size_t index,
                                                           YNBuildContext* context)
    : QVVertexFieldsController(channel, context), _index(index)
{
    buildRow(context, true, false);
    // Vertex 0 gets no handles, and that absence is what later sends its edits to the object's
    // position instead of a key. The handles of other vertices are looked up once here and then
    // kept, unlike in the 2-D row, which searches on each access.
    if (QVChannel3D* p = position3D(channel); p && index > 0) {
        _handleX = keyAt(p->getX(), index);
        _handleY = keyAt(p->getY(), index);
        _handleZ = keyAt(p->getZ(), index);
    }
    _fields = qvMakeVertexFields(*this, context, true, index, _viewHeight,
                                 [this](const double* v) { set(v[0], v[1], v[2]); });
    // While this constructor runs, virtual calls stop at this class. A subclass with its own
    // localToGlobal() has to call update() again once its own constructor is running.
    update();
}

double QVVertexPosition3DController::valueScale() const
{
    QVChannel3D* p = position3D(channel());
    return p ? p->getX().getDisplayScale() : 1.0;
}

// Each axis reads its own display scale, as the three may differ; valueScale() stands in when the
// channel is not three-dimensional.
double QVVertexPosition3DController::xScale() const
{
    QVChannel3D* p = position3D(channel());
    return p ? p->getX().getDisplayScale() : valueScale();
}

double QVVertexPosition3DController::yScale() const
{
    QVChannel3D* p = position3D(channel());
    return p ? p->getY().getDisplayScale() : valueScale();
}

double QVVertexPosition3DController::zScale() const
{
    QVChannel3D* p = position3D(channel());
    return p ? p->getZ().getDisplayScale() : valueScale();
}

void QVVertexPosition3DController::update()
{
    QVLabeledParamController::update();
    if (!_fields)
        return;
    double v[3];
    get(v[0], v[1], v[2]);
    _fields->show(v);
}

// All three handles are needed, since a point with one axis missing would be misleading. Without
// them the local point is 0, 0, 0, which is still converted, so vertex 0 shows wherever
// localToGlobal() puts the origin.
void QVVertexPosition3DController::get(double& x, double& y, double& z)
{
    x = y = z = 0;
    if (QVChannel3D* p = position3D(channel()); p && _handleX && _handleY && _handleZ) {
        x = keyValue(p->getX(), _handleX);
        y = keyValue(p->getY(), _handleY);
        z = keyValue(p->getZ(), _handleZ);
    }
    localToGlobal(x, y, z);
}

void QVVertexPosition3DController::set(double x, double y, double z)
{
    // The conversion comes before the branch, so setObjectTranslation() also receives local
    // numbers. In a motion path that starts at 100, 50, 0, typing 120, 50, 0 into vertex 0 passes
    // on 20, 0, 0, a distance to move rather than a position.
    globalToLocal(x, y, z);
    QVChannel3D* p = position3D(channel());
    if (!p || !_handleX || !_handleY || !_handleZ) {
        setObjectTranslation(x, y, z);
        return;
    }
    performEdit([&](QVChannelBase* c) {
        // The handles belong to this row's own channel and mean nothing in another, so other
        // channels are skipped.
        if (c != channel())
            return;
        // A user's edit: it goes on the list of last modified channels.
        p->willBeModified(1);
        CMTime t{};
        double old = 0;
        // The handle gives the key's time, and the value is written at that time. An axis whose
        // key has gone is skipped; the old value is not used.
        if (p->getX().getKeyframe(_handleX, t, old))
            p->getX().setValue(t, x, true);
        if (p->getY().getKeyframe(_handleY, t, old))
            p->getY().setValue(t, y, true);
        if (p->getZ().getKeyframe(_handleZ, t, old))
            p->getZ().setValue(t, z, true);
    });
}

std::string QVVertexPosition3DController::displayedValue()
{
    double x, y, z;
    get(x, y, z);
    char text[96];
    // %g keeps six significant digits, so 1234.5678 reads 1234.57. The text is for display and
    // copying, not a lossless form of the value.
    std::snprintf(text, sizeof text, "%g, %g, %g", x, y, z);
    return text;
}

bool QVVertexPosition3DController::setValueFromString(const std::string& text)
{
    double x, y, z;
    // Three numbers must convert before the channel is touched: "1, 2" yields two and is refused.
    if (std::sscanf(text.c_str(), "%lf , %lf , %lf", &x, &y, &z) != 3)
        return false;
    set(x, y, z);
    return true;
}

CMTime QVVertex2DController::pointTime(std::size_t index)
{
    // Index 2 gives 524288 / 262144, exactly 2 seconds. Widening the index first keeps the product
    // in 64 bits.
    return CMTimeMake(static_cast<std::int64_t>(index) * 262144, 262144);
}

QVVertex2DController::QVVertex2DController(QVChannelBase* channel, std::size_t index, YNBuildContext* context)
    : QVVertexFieldsController(channel, context), _index(index)
{
    // A label, and neither the animation indicator nor the parameter menu.
    buildRow(context, true, false);
    _fields = qvMakeVertexFields(*this, context, false, index, _viewHeight,
                                 [this](const double* v) { set(v[0], v[1]); });
    update();
}

void QVVertex2DController::update()
{
    QVLabeledParamController::update();
    if (!_fields)
        return;
    double v[3] = {0, 0, 0};
    get(v[0], v[1]);
    _fields->show(v);
}

// Vertex 0 reads as 0, 0 without conversion, and set() likewise passes its numbers on unconverted.
// Later vertices need both keys; if one is missing, the origin is converted and shown.
void QVVertex2DController::get(double& x, double& y)
{
    x = y = 0;
    auto* p = dynamic_cast<QVChannel2D*>(channel());
    if (_index == 0 || !p)
        return;
    const std::uint64_t hx = keyAt(p->getX(), _index);
    const std::uint64_t hy = keyAt(p->getY(), _index);
    if (hx && hy) {
        x = keyValue(p->getX(), hx);
        y = keyValue(p->getY(), hy);
    }
    localToGlobal(x, y);
}

void QVVertex2DController::set(double x, double y)
{
    if (_index == 0) {
        setObjectTranslation(x, y);
        return;
    }
    auto* p = dynamic_cast<QVChannel2D*>(channel());
    if (!p)
        return;
    globalToLocal(x, y);
    // Both keys are found before performEdit(), so a vertex without them starts no edit at all.
    const std::uint64_t hx = keyAt(p->getX(), _index);
    const std::uint64_t hy = keyAt(p->getY(), _index);
    if (!hx || !hy)
        return;
    performEdit([&](QVChannelBase* c) {
        if (c != channel())
            return;
        // The channel must hear of the change before the first value is written.
        p->willBeModified(1);
        CMTime t{};
        double old = 0;
        if (p->getX().getKeyframe(hx, t, old))
            p->getX().setValue(t, x, true);
        if (p->getY().getKeyframe(hy, t, old))
            p->getY().setValue(t, y, true);
    });
}

std::string QVVertex2DController::displayedValue()
{
    double x, y;
    get(x, y);
    char text[64];
    std::snprintf(text, sizeof text, "%g, %g", x, y);
    return text;
}

bool QVVertex2DController::setValueFromString(const std::string& text)
{
    double x = 0, y = 0;
    if (!parseVertexPair(text, x, y))
        return false;
    set(x, y);
    return true;
}

QVShapeVertexGroupController::QVShapeVertexGroupController(QVChannelBase* channel, YNBuildContext* context)
    : QVViewControllerGroup(channel, context)
{
}

// For a curve the fold state lives in the channel, so it survives when the controllers are
// rebuilt. For other channels it is kept in this object and is lost with it.
bool QVShapeVertexGroupController::isFolded() const
{
    if (auto* curve = dynamic_cast<QVChannelCurve*>(channel()))
        return curve->testFoldFlag(kQVFoldFlagDisplayState);
    return _folded;
}

void QVShapeVertexGroupController::setFolded(bool on)
{
    if (auto* curve = dynamic_cast<QVChannelCurve*>(channel())) {
        if (on)
            curve->setFoldFlag(kQVFoldFlagDisplayState);
        else
            curve->resetFoldFlag(kQVFoldFlagDisplayState);
        return;
    }
    _folded = on;
}

QVVerticesController::QVVerticesController(QVChannelBase* channel, YNBuildContext* context)
    : QVViewController(channel, context)
{
    (void)context;
}

// Subclasses override this to choose the group. A plain group like this one is not folded by
// twiddle(), which acts only on a QVShapeVertexGroupController.
std::unique_ptr<QVViewControllerGroup> QVVerticesController::newVertexGroupController(QVChannelBase* channel,
                                                                                      YNBuildContext* context)
{
    return std::make_unique<QVViewControllerGroup>(channel, context);
}

// By default the heading's value column holds a blank controller with no channel; shape lists put
// the animation menu there instead.
std::unique_ptr<QVViewController> QVVerticesController::allocMainController(QVChannelBase*, YNBuildContext* context)
{
    return std::make_unique<QVBlankController>(nullptr, context);
}

void QVVerticesController::twiddle()
{
    QVViewController::twiddle();
    auto* group = dynamic_cast<QVShapeVertexGroupController*>(_rows);
    if (!group || !group->view())
        return;
    const bool folded = group->isFolded();
    // Without this test a repeated call would report the same change of height twice and the
    // list's size would drift.
    if (group->view()->isHidden() == folded)
        return;
    const double height = group->view()->frame().height();
    group->view()->setHidden(folded);
    // The parent is told the difference, not the new size: folding a group 120 high reports -120,
    // and unfolding it reports 120.
    resizedSubview(group, folded ? -height : height);
}

// Must be called on a finished object, as the make() functions do. It relies on virtual factory
// methods, which would reach only this class's versions if it ran in the base constructor.
void QVVerticesController::build(YNBuildContext* context)
{
    const double width = YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth;
    view()->setFrame(ui::Rect(0, 0, width, 0));
    auto heading = std::make_unique<QVChanLabelController>(channel(), context);
    heading->view()->setFrame(ui::Rect(0, 0, width, QVLabeledParamController::kRowHeight));
    // Custom labels: a refresh of the rows keeps them (a channel's own
    // label would come back on the next update).
    heading->setCustomLabelString(QVLocalizedString(KWString("Vertices Controller Vertices")));
    // The main controller's controls stand in the heading's value column.
    if (std::unique_ptr<QVViewController> main = allocMainController(channel(), context);
        main && main->sharedView() && heading->view()) {
        // The heading already shows a label, so the main controller gives up its own along with
        // the space for it.
        main->setIsLabelHidden(true);
        main->resizeColumnsLabelWidth(0, YNBuildContext::kParamWidth);
        const ui::Rect f = main->view()->frame();
        main->view()->setFrame(ui::Rect(YNBuildContext::kLabelWidth, 0, f.width(), QVLabeledParamController::kRowHeight));
        heading->view()->addSubview(main->sharedView());
        // The raw pointer is taken before the move, because the heading becomes the owner. Its
        // view was already added by hand above.
        _main = main.get();
        heading->addController(std::move(main), false);
    }
    addController(std::move(heading), true);
    std::unique_ptr<QVViewControllerGroup> group = newVertexGroupController(channel(), context);
    group->view()->setFrame(ui::Rect(0, 0, width, 0));
    group->indent();
    _verticesController.clear();
    const std::size_t n = getNumberOfVertices(channel());
    const std::string format = QVLocalizedString(KWString("Vertex Controller Vertex")).toUTF8();
    // A null row is skipped without disturbing the numbering: labels follow the vertex index, so
    // _verticesController may be shorter than n.
    for (std::size_t i = 0; i < n; ++i)
        if (std::unique_ptr<QVViewController> row = newVertexController(channel(), i, context)) {
            if (auto* labelled = dynamic_cast<QVLabeledParamController*>(row.get()); labelled && labelled->labelController()) {
                char label[128];
                // The cast matters because the value goes through variable arguments, where a
                // std::size_t would not match an int conversion. Longer labels are cut to 127
                // bytes.
                std::snprintf(label, sizeof label, format.c_str(), static_cast<int>(i + 1));
                labelled->labelController()->setCustomLabelString(KWString(label));
            }
            _verticesController.push_back(row.get());
            group->addController(std::move(row), true);
        }
    // _rows stays null until the group is filled, and updateLockFlags() and notify() use that to
    // do nothing on an unbuilt list.
    _rows = group.get();
    addController(std::move(group), true);
    // The stored fold state is applied only now, since twiddle() needs _rows and measures the
    // height of the filled group.
    twiddle();
    postNotification(0x8);
}

void QVVerticesController::updateLockFlags()
{
    if (!_rows)
        return;
    for (QVViewController* row : _verticesController) {
        // The general state is refreshed first because it may enable the row again; the lock tests
        // below only disable, so they must follow it.
        row->updateEnableState();
        // A 3-D row is locked by its X key (or the whole X channel).
        auto* vertex = dynamic_cast<QVVertexPosition3DController*>(row);
        QVChannel3D* p = vertex ? position3D(vertex->channel()) : nullptr;
        QVKeyframe key;
        if (p && (p->getX().isLocked() ||
                  (vertex->associatedHandleX() &&
                   p->getX().getCurve()->getKeyframe(vertex->associatedHandleX(), key) && key.locked)))
            row->disable();
        if (auto* point = dynamic_cast<QVShapeVertexController*>(row); point && !point->isVertexEnabled())
            row->disable();
    }
}

void QVVerticesController::notify(std::uint32_t flags)
{
    QVViewController::notify(flags);
    // A change with 0x4 or 0x8 refreshes the rows unless 0x1000000 is set too: 0x8 does, 0x1000008
    // does not. The base has seen the notification in either case.
    if ((flags & (0x4 | 0x8)) && !(flags & 0x1000000) && _rows)
        _rows->update();
}

std::unique_ptr<QVShapeVerticesController> QVShapeVerticesController::make(QVChannelBase* channel,
                                                                           YNBuildContext* context)
{
    auto list = std::make_unique<QVShapeVerticesController>(channel, context);
    list->build(context);
    // The lock pass needs the rows that build() creates; run before it, the pass would return at
    // once.
    list->updateLockFlags();
    return list;
}

std::unique_ptr<QVViewController> QVShapeVerticesController::newVertexController(QVChannelBase* channel,
                                                                                std::size_t index,
                                                                                YNBuildContext* context)
{
    return std::make_unique<QVShapeVertexController>(channel, index, context);
}

std::unique_ptr<QVViewControllerGroup> QVShapeVerticesController::newVertexGroupController(QVChannelBase* channel,
                                                                                          YNBuildContext* context)
{
    return std::make_unique<QVShapeVertexGroupController>(channel, context);
}

std::unique_ptr<QVViewController> QVShapeVerticesController::allocMainController(QVChannelBase* channel,
                                                                                YNBuildContext* context)
{
    return std::make_unique<QVChanShapeController>(channel, context);
}

QVChanShapeController::QVChanShapeController(QVChannelBase* channel, YNBuildContext* context)
    : QVChanDoubleController(channel, context)
{
    // The base class makes a number field and a slider, but a whole curve has no single number to
    // show. They are hidden rather than removed, so the base can go on using them.
    if (WGTextField* f = field())
        f->setHidden(true);
    if (WGSlider* s = slider())
        s->setHidden(true);
    encloseViewInBox();
    setMinWidth(150);
    // The row's one control is the curve's animation menu, where the
    // inspector shows animation controls. A curve is a folder of point
    // channels, for which the labelled row adds none of its own.
    const bool hasAnim = std::any_of(controllers().begin(), controllers().end(), [](const auto& c) {
        return dynamic_cast<YNAnimController*>(c.get()) != nullptr;
    });
    if (!hasAnim && !isHUD() && context && context->shouldDisplayAnimIndicator())
        addAnimControllerToController(this, channel, context);
}

bool QVChanShapeController::isKindOfClass(const std::string& name) const
{
    return name == "QVChanShapeController" || QVChanDoubleController::isKindOfClass(name);
}

std::size_t QVShapeVerticesController::getNumberOfVertices(QVChannelBase* channel)
{
    // Rows are shape vertices: any other channel has none.
    if (auto* curve = dynamic_cast<QVChannelCurve*>(channel))
        return curve->getNumberOfVertices();
    return 0;
}

// --- Motion-path and shape vertex rows ---------------------------------------------------------

namespace {

// Goes from the channel through its owner's scene node to the scene and its document. A missing
// step gives null, and callers must expect that for a channel whose object is not in a scene.
QVDocument* vertexRowDocumentOf(const QVChannelBase* channel)
{
    QVObjectManipulator* owner = channel ? channel->getObjectManipulator() : nullptr;
    QVSceneNode* node = owner ? owner->getSceneNode() : nullptr;
    QVScene* scene = node ? node->getScene() : nullptr;
    return scene ? scene->getDocument() : nullptr;
}

/// The path's own rewrite of a channel (0x1000000 with the channel among
/// the pass's modified ones).
bool vertexRowRewritten(std::uint32_t flags, QVDocument* document, const QVChannelBase* channel)
{
    // Both signs are required, the flag and the channel's presence in the manager's list. Without
    // a document or manager the answer is false, and the row handles the notification normally.
    QVNotificationManager* manager = document ? document->getNotificationManager() : nullptr;
    return (flags & 0x1000000) && manager && manager->wasChannelModified(channel);
}

} // namespace

QVMotionPathVertexController::QVMotionPathVertexController(QVChannelBase* channel, std::size_t index,
                                                           YNBuildContext* context)
    : QVMotionPathVertexController(channel, index, context, true, true)
{
}

// The context must be changed before the base constructor builds the row, so the call sits in the
// initialiser list. The body puts the context back first, so that rows built later from the same
// context are not affected.
QVMotionPathVertexController::QVMotionPathVertexController(QVChannelBase* channel, std::size_t index,
                                                           YNBuildContext* context, bool indicator, bool menu)
    : QVVertexPosition3DController(channel, index, YNBuildContext::withoutIndicatorAndMenu(context, indicator, menu))
{
    YNBuildContext::restoreIndicatorAndMenu(context, indicator, menu);
    // From here on virtual calls reach this class, so the lock test and the start offset take
    // effect only now; the base constructor ran without them.
    updateEnableState();
    // The fields show the point in the object's space.
    update();
}

// Null when the channel does not hang under a behaviour or the behaviour is of another kind. The
// row then shows unshifted numbers, and edits of the object's position do nothing.
QVMotionPathBehavior* QVMotionPathVertexController::motionPath() const
{
    auto* root = channel() ? dynamic_cast<QVChannelBehaviorRoot*>(channel()->getChannelRoot()) : nullptr;
    return root ? dynamic_cast<QVMotionPathBehavior*>(root->getBehavior()) : nullptr;
}

// One routine serves both directions, with the sign choosing between them. With a start of 100,
// 50, 0, the local point 20, 0, 0 is shown as 120, 50, 0, and subtracting the same start brings it
// back. Both directions must use the same start, or editing a field without changing it would move
// the point.
void QVMotionPathVertexController::offsetByStart(double& x, double& y, double& z, double sign)
{
    QVMotionPathBehavior* b = motionPath();
    if (!b || !dynamic_cast<QVTransformNode*>(b->getSceneNode()))
        return;
    double sx = 0, sy = 0, sz = 0;
    b->getInitialTranslation(currentTime(), &sx, &sy, &sz);
    x += sign * sx;
    y += sign * sy;
    z += sign * sz;
}

void QVMotionPathVertexController::localToGlobal(double& x, double& y, double& z) { offsetByStart(x, y, z, 1.0); }

void QVMotionPathVertexController::globalToLocal(double& x, double& y, double& z) { offsetByStart(x, y, z, -1.0); }

void QVMotionPathVertexController::setObjectTranslation(double x, double y, double z)
{
    QVMotionPathBehavior* b = motionPath();
    auto* node = b ? dynamic_cast<QVTransformNode*>(b->getSceneNode()) : nullptr;
    if (!node)
        return;
    const CMTime start = b->getTimeExtent().start;
    // The object's own position (without what behaviours add, the path's
    // own offset among them), moved by the point.
    QVChannelPosition3D& own = node->getPositionChannel();
    // Read before the edit begins, so the move is counted from the old position. With an own X of
    // 30 and a distance of 20, the object ends at 50.
    const double px = own.getX().getCurveValue(start), py = own.getY().getCurveValue(start),
                 pz = own.getZ().getCurveValue(start);
    performEdit([&](QVChannelBase* c) {
        if (c == channel())
            node->setTranslation(px + x, py + y, pz + z, start);
    });
}

// The lock is read from the X key alone, which stands for the whole vertex. With no path, handle
// or key the vertex counts as enabled, and so vertex 0 cannot be locked by this test.
bool QVMotionPathVertexController::isVertexEnabled()
{
    QVMotionPathBehavior* b = motionPath();
    const QVChannelPosition3D* position = b ? b->getPositionChannel() : nullptr;
    QVKeyframe key;
    return !(position && _handleX && position->getX().getCurve()->getKeyframe(_handleX, key) && key.locked);
}

void QVMotionPathVertexController::updateEnableState()
{
    QVVertexPosition3DController::updateEnableState();
    // Runs after the base, which may have enabled the row, and can only take that back.
    if (isEnabled() && !isVertexEnabled())
        disable();
}

void QVMotionPathVertexController::aboutToChangeChannel(QVChannelBase* channel)
{
    QVVertexPosition3DController::aboutToChangeChannel(channel);
    QVMotionPathBehavior* b = motionPath();
    auto* node = b ? dynamic_cast<QVTransformNode*>(b->getSceneNode()) : nullptr;
    // Without handles the edit lands on the object's position channel instead of the row's own.
    // That channel has to join the undo step before it changes, or undo would not restore the
    // object.
    if (node && (!_handleX || !_handleY || !_handleZ))
        if (QVChannelObjectRootBase* root = node->getPositionChannel().getChannelRoot())
            root->addToUndo(&node->getPositionChannel(), KWString());
}

void QVMotionPathVertexController::notify(std::uint32_t flags)
{
    // When the path itself has just rewritten this channel, the row ignores the notification and
    // does not react as though someone else had made the change.
    if (vertexRowRewritten(flags, document(), channel()))
        return;
    QVVertexPosition3DController::notify(flags);
}

QVDocument* QVMotionPathVertexController::document() const { return vertexRowDocumentOf(channel()); }

QVShapeVertexController::QVShapeVertexController(QVChannelBase* channel, std::size_t index, YNBuildContext* context)
    : QVVertexFieldsController(channel, context), _index(index)
{
    buildRow(context, true, false);
    _fields = qvMakeVertexFields(*this, context, false, index, _viewHeight,
                                 [this](const double* v) { set(v[0], v[1]); });
    update();
}

void QVShapeVertexController::update()
{
    QVLabeledParamController::update();
    if (!_fields)
        return;
    double v[3] = {0, 0, 0};
    get(v[0], v[1]);
    _fields->show(v);
}

QVChannelShape* QVShapeVertexController::getShape() const { return dynamic_cast<QVChannelShape*>(channel()); }

void QVShapeVertexController::get(double& x, double& y)
{
    x = y = 0;
    QVChannelShape* shape = getShape();
    // The index was fixed when the row was made, and the shape may have lost vertices since. Such
    // a row shows 0, 0 instead of reading past the end.
    if (!shape || _index >= shape->getNumberOfVertices())
        return;
    shape->getVertexValue(_index, currentTime(), x, y);
}

bool QVShapeVertexController::isVertexEnabled() const
{
    QVChannelShape* shape = getShape();
    // An index beyond the last vertex counts as unlocked, so only the row's own state decides
    // then.
    return isEnabled() && !(shape && _index < shape->getNumberOfVertices() && shape->isVertexLocked(_index));
}

void QVShapeVertexController::updateEnableState()
{
    QVLabeledParamController::updateEnableState();
    QVChannelShape* shape = getShape();
    if (shape && _index < shape->getNumberOfVertices() && shape->isVertexLocked(_index))
        disable();
}

bool QVShapeVertexController::set(double x, double y)
{
    QVChannelShape* shape = getShape();
    // Refuses the value before an edit begins, so a locked or vanished vertex leaves no undo step.
    // The result tells setValueFromString() whether the text was accepted.
    if (!shape || _index >= shape->getNumberOfVertices() || shape->isVertexLocked(_index) || !std::isfinite(x) ||
        !std::isfinite(y))
        return false;
    performEdit([&](QVChannelBase* c) {
        if (c != channel())
            return;
        shape->willBeModified(1);
        abortAndWait();
        // The time is read once, so that the keypoint and the value land at the same moment.
        const CMTime t = currentTime();
        // A shape that already has keypoints gets one at this time before the value is written. A
        // shape without them stays unanimated.
        if (shape->hasKeypoints())
            shape->addKeypointAt(t);
        shape->setVertexValue(_index, t, x, y);
        // The owner is marked dirty last, when the new value is already in place.
        if (QVShape* owner = shape->getShape())
            owner->setDirty(true, true);
    });
    return true;
}

std::string QVShapeVertexController::displayedValue()
{
    double x = 0, y = 0;
    get(x, y);
    char text[64];
    std::snprintf(text, sizeof text, "%g, %g", x, y);
    return text;
}

bool QVShapeVertexController::setValueFromString(const std::string& text)
{
    double x = 0, y = 0;
    return parseVertexPair(text, x, y) && set(x, y);
}

QVChannelVertexFolder* QVShapeVertexController::associatedHandleX() const
{
    QVChannelShape* shape = getShape();
    // For a shape the handle is the vertex's own X folder, not a key number as in the path rows.
    // An index out of range gives null.
    return shape && _index < shape->getNumberOfVertices() ? shape->getVertex(_index).x : nullptr;
}

QVChannelVertexFolder* QVShapeVertexController::associatedHandleY() const
{
    QVChannelShape* shape = getShape();
    return shape && _index < shape->getNumberOfVertices() ? shape->getVertex(_index).y : nullptr;
}

// The lower limit is the negated maximum, because numeric_limits<double>::min() is the smallest
// positive normal number, not the most negative one.
double QVShapeVertexController::chanMin() const { return -std::numeric_limits<double>::max(); }

double QVShapeVertexController::chanMax() const { return std::numeric_limits<double>::max(); }

QVYtShapeVertexController::QVYtShapeVertexController(QVChannelBase* channel, std::size_t index,
                                                     YNBuildContext* context)
    : QVShapeVertexController(channel, index, context)
{
    _behavior = std::make_shared<WGButton>(ui::Rect(197, 5, 23, 15));
    _behavior->setButtonType(WGButton::Type::toggle);
    _behavior->setBordered(false);
    _behavior->setImage(KWImageForResource("M_LayersList_Behaviors-On"));
    _behavior->setAction([this](WGButton& toggle) { enableBehaviors(toggle); });
    if (view())
        view()->addSubview(_behavior);
    // The base constructor's update() could not reach this class's version, so the button's
    // visibility and picture are first set here.
    update();
}

QVYtShapeVertexController::~QVYtShapeVertexController()
{
    // The view tree shares the button, which may outlive this row; its action points back at the
    // row and has to go.
    if (_behavior)
        _behavior->setAction(nullptr);
}

QVRotoshape* QVYtShapeVertexController::getRotoshape() const
{
    QVObjectManipulator* owner = channel() ? channel()->getObjectManipulator() : nullptr;
    return owner ? dynamic_cast<QVRotoshape*>(owner->getSceneNode()) : nullptr;
}

QVDocument* QVYtShapeVertexController::document() const { return vertexRowDocumentOf(channel()); }

void QVYtShapeVertexController::update()
{
    QVShapeVertexController::update();
    if (!_behavior)
        return;
    QVRotoshape* roto = getRotoshape();
    QVChannelShape* shape = getShape();
    // The button makes sense only on a rotoshape that has shape behaviours; on others it is hidden
    // and its state is left alone.
    if (!roto || !shape || !roto->getShape().hasShapeBehaviors()) {
        _behavior->setHidden(true);
        return;
    }
    _behavior->setHidden(false);
    // The sense is inverted: ON means the behaviours are off for this vertex. enableBehaviors()
    // must keep the same inversion, or the button would flip back on the next update.
    const bool off = !shape->isVertexhasBehaviorsEnabled(shape->getVertex(index(), kCMTimeZero));
    _behavior->setState(off ? WGButton::kOnState : WGButton::kOffState);
    // The alternate picture stands for ON (behaviours off on this vertex).
    _behavior->setImage(KWImageForResource(off ? "M_LayersList_Behaviors-Off" : "M_LayersList_Behaviors-On"));
}

void QVYtShapeVertexController::enableBehaviors(WGButton& toggle)
{
    QVChannelShape* shape = getShape();
    if (!shape)
        return;
    // A button that is ON passes false and so switches the behaviours off.
    shape->enableBehaviorForVertex(shape->getVertex(index(), kCMTimeZero), toggle.state() != WGButton::kOnState);
    if (QVRotoshape* roto = getRotoshape())
        roto->getShape().setDirty(true, true);
    if (QVDocument* d = document())
        d->postNotification(8);
    // The picture is refreshed from the shape, after the change has been stored and announced, so
    // it shows what the shape holds.
    update();
}

void QVYtShapeVertexController::notify(std::uint32_t flags)
{
    // Three cases: the path's rewrite of this channel is dropped, another pass with 0x1000000 goes
    // straight to the base, and 0x4 or 0x8 alone refreshes the row first. So 0x8 updates here,
    // while 0x1000008 does not.
    if (flags & 0x1000000) {
        if (vertexRowRewritten(flags, document(), channel()))
            return;
    } else if (flags & (0x4 | 0x8)) {
        update();
    }
    QVShapeVertexController::notify(flags);
}


std::unique_ptr<QVMotionPathVerticesController> QVMotionPathVerticesController::make(QVChannelBase* channel,
                                                                                     YNBuildContext* context)
{
    auto list = std::make_unique<QVMotionPathVerticesController>(channel, context);
    // No separate lock pass follows, as in the shape lists, because each path row already works
    // out its enabled state in its constructor.
    list->build(context);
    return list;
}

std::size_t QVMotionPathVerticesController::getNumberOfVertices(QVChannelBase* channel)
{
    auto* root = channel ? dynamic_cast<QVChannelBehaviorRoot*>(channel->getChannelRoot()) : nullptr;
    auto* path = root ? dynamic_cast<QVMotionPathBehavior*>(root->getBehavior()) : nullptr;
    if (!path)
        return 0;
    const int shape = path->getPathShapeChannel().getValueAsInt(CMTime{});
    if (shape != 0 && shape != 1)
        return 0; // the geometric shapes have no vertices to edit
    const QVChannelPosition3D* position = path->getPositionChannel();
    // The X keys set the number of rows. With three keys there are rows 0, 1 and 2; rows 1 and 2
    // look for their keys at 1 and 2 seconds, and row 0 edits the object's position.
    return position ? position->getX().getNumberOfKeyframes() : 0;
}

std::unique_ptr<QVViewController> QVMotionPathVerticesController::newVertexController(QVChannelBase*, std::size_t index,
                                                                                      YNBuildContext* context)
{
    auto* root = channel() ? dynamic_cast<QVChannelBehaviorRoot*>(channel()->getChannelRoot()) : nullptr;
    auto* path = root ? dynamic_cast<QVMotionPathBehavior*>(root->getBehavior()) : nullptr;
    // The rows edit the path's position channel, not the channel the list was made for. Without a
    // path it is null, and the rows must cope with that.
    QVChannelBase* position = path ? path->getPositionChannel() : nullptr;
    return std::make_unique<QVMotionPathVertexController>(position, index, context);
}

std::unique_ptr<QVYtShapeVerticesController> QVYtShapeVerticesController::make(QVChannelBase* channel,
                                                                               YNBuildContext* context)
{
    auto list = std::make_unique<QVYtShapeVerticesController>(channel, context);
    list->build(context);
    list->updateLockFlags();
    return list;
}

std::unique_ptr<QVViewController> QVYtShapeVerticesController::newVertexController(QVChannelBase* channel,
                                                                                   std::size_t index,
                                                                                   YNBuildContext* context)
{
    return std::make_unique<QVYtShapeVertexController>(channel, index, context);
}

// --- Movie previews ----------------------------------------------------------------------------

std::shared_ptr<KWBitmap> QVMovieLayerMovie::frameAt(std::uint64_t index)
{
    // The clip is opened on the first request, not when the object is made. The flag is set before
    // the attempt, so a file that fails to open is not tried again for each frame drawn.
    if (!_tried) {
        _tried = true;
        if (FLMovieClip::open(_url, FLMediaLimits(), _clip) != 0)
            _clip.reset();
    }
    std::shared_ptr<KWBitmap> bitmap;
    // A non-zero result is a failure; the bitmap is dropped so that callers get null instead of a
    // doubtful picture.
    if (_clip && _clip->getFrameAtIndex(index, bitmap) != 0)
        bitmap.reset();
    return bitmap;
}

void QVMovieLayer::setMovie(std::shared_ptr<QVMovieLayerMovie> movie)
{
    _movie = std::move(movie);
    // A new movie starts at its first frame, because the old count means nothing in it. Whether
    // the layer is playing does not change.
    _frame = 0;
    setNeedsDisplay();
}

void QVMovieLayer::step()
{
    // The count moves only while playing with a movie set, so a stopped layer keeps its frame.
    if (!_playing || !_movie)
        return;
    ++_frame;
    setNeedsDisplay();
}

void QVMovieLayer::draw(ui::Painter& painter, const ui::Rect&)
{
    if (!_movie)
        return;
    // When no frame can be read nothing is painted, and the layer stays as its background left it.
    if (std::shared_ptr<KWBitmap> frame = _movie->frameAt(_frame))
        painter.drawImage(KWImageFromBitmap(*frame), bounds());
}

QVQTMovieLayer::QVQTMovieLayer() = default;
QVQTMovieLayer::~QVQTMovieLayer() = default;

// Made on first use, so callers can rely on a layer being there; later calls return the same one.
const std::shared_ptr<QVMovieLayer>& QVQTMovieLayer::layer()
{
    if (!_layer)
        _layer = std::make_shared<QVMovieLayer>();
    return _layer;
}

void QVQTMovieLayer::play()
{
    QVMovieLayer& view = *layer();
    // The placeholder is replaced on the first play for which the delegate has a real movie. If it
    // returns null, the placeholder plays and the next call asks again.
    if (_isPlaceholderMovie && _placeholderDelegate)
        if (std::shared_ptr<QVMovieLayerMovie> real = _placeholderDelegate->realMovieForMovieView(nullptr)) {
            // Playback stops before the swap and starts again below, so that the new movie is not
            // stepped while it is being set.
            view.stop();
            view.setMovie(std::move(real));
            _isPlaceholderMovie = false;
        }
    view.play();
}

// --- Registration ---------------------------------------------------------------------------------

void QVRegisterSmallParamControllers()
{
    registerReplaceMediaNib();
    // The registered name is the same one isKindOfClass() answers to; a change to either has to be
    // made in both.
    QVControllerClasses::registerClass("QVMaterialLayerSubtypeEnumController",
                                       [](QVChannelBase* channel, YNBuildContext* context) -> std::unique_ptr<QVViewController> {
                                           return std::make_unique<QVMaterialLayerSubtypeEnumController>(channel, context);
                                       });
}
