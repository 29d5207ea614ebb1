/*
 * Builds two heading rows. The material row shows an enable box or a rendered swatch beside an
 * editable name, and the extrusion row has a box that switches text layers between flat and 3D. In
 * the material row, setName lays things out and makes the swatch, didBuildUI hands it the material
 * editor, so the editor must be set by then, and notify refreshes it through
 * updateMaterialPreview. In the extrusion row, setName points the box at setEnable, which changes
 * the folders and layers first and sends the notifications afterwards.
 */
#include <Letterloom/UI/TXMaterialLabelCtlr.h>

#include <Letterloom/UI/TXMaterialController.h>
#include <Letterloom/TXTextInfoDelegate.h>
#include <Letterloom/UI/TXMaterialFunctions.h>
#include <Letterloom/UI/TXMaterialImagePreview.h>
#include <Letterloom/UI/TXMaterialRenderNode.h>

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <paneline/QVKitViews.h>
#include <paneline/QVViewCtlrDelegate.h>
#include <paneline/YNBuildContext.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGColor.h>

#include <paramlink/QVChannelBase.h>
#include <reelbase/RBPlexaEffect.h>

#include <ui/View.h>

#include <algorithm>
#include <cmath>
#include <set>

TXMaterialLabelCtlr::TXMaterialLabelCtlr(QVChannelBase* channel, YNBuildContext* context)
    : QVYtFolderEditableLabelCtlr(channel, context)
{
}

TXMaterialLabelCtlr::~TXMaterialLabelCtlr()
{
    // The swatch keeps a plain pointer to the editor and is shared with the view tree, so it may
    // outlive this row; clearing the pointer stops it from calling the editor afterwards.
    if (_materialPreview)
        _materialPreview->setController(nullptr);
}

bool TXMaterialLabelCtlr::isKindOfClass(const std::string& name) const
{
    return name == "TXMaterialLabelCtlr" || QVYtFolderEditableLabelCtlr::isKindOfClass(name);
}

void TXMaterialLabelCtlr::setName(const KWString& name, bool hasEnableButton, YNBuildContext* context)
{
    // The base makes (or takes away) the enable box and its action.
    QVYtFolderEditableLabelCtlr::setName(name, hasEnableButton, context);
    if (!view())
        return;
    const ui::Size heading = YNBuildContext::headingFrameSize();
    const double w = heading.width, h = heading.height;
    view()->setFrame(ui::Rect(0, 0, w, h));
    if (WGButton* box = enableButton()) {
        // The floor keeps the box on whole points: a height of 25 gives 2.5 and so y 2. The 1e-7
        // keeps a whole result that came out a hair low from losing a point.
        box->setFrame(ui::Rect(8, std::floor((h - 20) / 2 + 1e-7), 18, 20));
        box->setTitle("");
        // A row that changes from swatch to box takes the swatch out of its view first, since
        // dropping the pointer alone would not remove it from there.
        if (_materialPreview) {
            _materialPreview->removeFromSuperview();
            _materialPreview.reset();
        }
    } else if (!_materialPreview) {
        _materialPreview = std::make_shared<TXMaterialImagePreview>(ui::Rect(2, std::floor((h - 24) / 2 + 1e-7), 24, 24));
        view()->addSubview(_materialPreview);
    }
    auto text = makeLabelTextWithFrame(ui::Rect(31, 0, w, h), context);
    text->setStringValue(name.toUTF8());
    text->setTextColor(WGColor::genericGamma22GrayWithWhite(0.704, 1));
    text->setAction([this](WGTextField& field) { setChannelName(field); });
    setLabelText(std::move(text));
    encloseViewInBox();
    if (context) {
        context->configureSizeAndThemeVariantForControl(labelText());
        context->configureSizeAndThemeVariantForControl(enableButton());
        context->configureSizeAndThemeVariantForControl(disclosureButton());
    }
}

void TXMaterialLabelCtlr::didBuildUI()
{
    if (!_materialPreview)
        return;
    _materialPreview->setController(_materialController);
    _materialPreview->setIsInBrick(true);
    updateMaterialPreview();
}

void TXMaterialLabelCtlr::updateMaterialPreview()
{
    QVChannelBase* channel = associatedChannel();
    auto* material = channel ? dynamic_cast<QVMaterialBase*>(channel->getObjectManipulator()) : nullptr;
    if (!material || !_materialPreview)
        return;
    ++_previewUpdates;
    // The render node is kept as long as the row's material is the same object, and made anew when
    // the channel leads to another one.
    if (!_renderNode || _renderNode->material() != material)
        _renderNode = std::make_unique<TXMaterialRenderNode>(material);
    _materialPreview->display(_renderNode.get());
}

void TXMaterialLabelCtlr::notify(std::uint32_t flags)
{
    QVYtFolderEditableLabelCtlr::notify(flags);
    // For example 0x8 refreshes the swatch, while 0x88000 has none of the low four bits and leaves
    // it alone.
    if (flags & 0xF)
        updateMaterialPreview();
}

void TXMaterialLabelCtlr::addCustomItemsToParameterPulldown(ui::Menu& menu)
{
    if (_materialController)
        _materialController->addCustomItemsToParameterPulldown(menu);
    else
        QVYtFolderEditableLabelCtlr::addCustomItemsToParameterPulldown(menu);
}

void TXMaterialLabelCtlr::resetChannel()
{
    if (_materialController)
        _materialController->resetChannel();
}

bool TX3DExtrusionPropsLabelController::isKindOfClass(const std::string& name) const
{
    return name == "TX3DExtrusionPropsLabelController" || QVFolderLabelController::isKindOfClass(name);
}

void TX3DExtrusionPropsLabelController::setName(const KWString& name, bool hasEnableButton, YNBuildContext* context)
{
    QVFolderLabelController::setName(name, hasEnableButton, context);
    // Set after the base's setName, which makes the box, so that this action is the one that
    // stays.
    if (WGButton* box = enableButton())
        box->setAction([this](WGButton& b) { setEnable(b.state() != WGButton::kOffState); });
}

void TX3DExtrusionPropsLabelController::setEnable(bool on)
{
    willSetChannelFlags();
    // A layer counts once however many of its styles are selected.
    std::set<TXTextLayout*> seen;
    for (QVChannelBase* folder : allChannels()) {
        auto* style = folder ? dynamic_cast<TXTextStyle*>(folder->getObjectManipulator()) : nullptr;
        TXTextLayout* text = style ? style->getTextLayer() : nullptr;
        // Read before the folder is enabled, because the scene's count may move only if the
        // layer's state differs from what it was.
        const bool was = text && text->is3D();
        folder->enable(on, false);
        // The folder is already switched at this point, so a second style of the same layer still
        // gets its flag. Two styles of one flat layer turned on enable two folders but raise the
        // count by one.
        if (!text || !seen.insert(text).second)
            continue;
        text->didToggleIs3D(on, true);
        auto* scene = dynamic_cast<QVScene*>(text->getScene());
        if (!scene || was == on)
            continue;
        if (on)
            scene->incNum3DTextObjects();
        else
            scene->decNum3DTextObjects();
    }
    if (on)
        TXShow3DTextVRAMWarning();
    didSetChannelFlags();
    QVChannelBase* own = associatedChannel();
    QVViewCtlrDelegate* d = delegate();
    channelChanged(own, d && own ? d->currentTimeForChannel(own) : kCMTimeZero, 0);
    postNotification(0x88000);
    // Comes after the loop, so that the effects recount with the layers already switched.
    for (const std::shared_ptr<RBPlexaEffect>& effect : plexaEffects())
        effect->resyncCountOf3DObjects();
}

std::vector<std::shared_ptr<RBPlexaEffect>> TX3DExtrusionPropsLabelController::plexaEffects() const
{
    std::vector<std::shared_ptr<RBPlexaEffect>> effects;
    for (QVChannelBase* folder : allChannels()) {
        auto* style = folder ? dynamic_cast<TXTextStyle*>(folder->getObjectManipulator()) : nullptr;
        TXTextLayout* text = style ? style->getTextLayer() : nullptr;
        std::shared_ptr<RBPlexaEffect> effect = TXPlexaEffectOfScene(text ? text->getScene() : nullptr);
        // The search keeps each effect once, in the order first met; layers without an effect add
        // nothing.
        if (effect && std::find(effects.begin(), effects.end(), effect) == effects.end())
            effects.push_back(std::move(effect));
    }
    return effects;
}
