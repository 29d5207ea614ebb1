/*
 * Reads the font and drop shadow of each selected text layer's selection into plain attributes,
 * hands them to a caller's converter and writes the answer back as a style. The two entry points,
 * one for shadows and one for fonts, share a pattern: collect the selected layers, take one scene
 * time for them all, convert layer by layer, build a style for each, mark with copy flags what it
 * carries and give it to the layer. Both return without posting when there is no scene, converter
 * or selected layer, and otherwise post 8 after the last layer.
 */
#include <Letterloom/UI/TXTextInteraction.h>

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Fonts/QVFontFace.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>

#include <cmath>
#include <vector>

namespace TXTextInteraction {

namespace {

// The layers are gathered before anything is changed, so the callers' loops walk a fixed list and
// not the scene's iterator while styles are replaced.
std::vector<TXTextLayout*> selectedLayers(QVScene& scene)
{
    std::vector<TXTextLayout*> layers;
    for (auto it = scene.begin_t<TXTextLayout>(); it != scene.end_t<TXTextLayout>(); ++it)
        if ((*it)->isSelected())
            layers.push_back(*it);
    return layers;
}

} // namespace

std::optional<Shadow> shadowForStyle(const std::shared_ptr<TXTextStyle>& style, const CMTime& time)
{
    QVChannelFolder* folder = style ? style->getAttributeFolder(TXTextStyle::kDropShadow) : nullptr;
    if (!folder || !folder->isEnabled(false, true))
        return std::nullopt;
    // A style without a shadow colour channel still gives a shadow: the colour then stays at the
    // struct's default, black.
    Shadow s;
    if (QVChannelColorNoAlpha* color = style->getColorChannel(TXTextStyle::kDropShadow)) {
        const KWColor c = color->getColorInColorSpace(time, KWColorSpaceCache::sRGB());
        s.red = c.getRed();
        s.green = c.getGreen();
        s.blue = c.getBlue();
    }
    s.alpha = static_cast<float>(style->getOpacityChannel(TXTextStyle::kDropShadow).getValueAsDouble(time));
    const double d = style->getDropShadowDistanceChannel().getValueAsDouble(time);
    const double a = style->getDropShadowAngleChannel().getValueAsDouble(time);
    // The style keeps the offset as distance and angle in radians; a distance of 5 at pi/2 becomes
    // dx 0, dy 5.
    s.dx = d * std::cos(a);
    s.dy = d * std::sin(a);
    // The shadow has a single blur, so X is read for both axes; setDropShadowChannels writes the
    // same value to X and Y.
    s.blur = style->getBlurChannel(TXTextStyle::kDropShadow).getX().getValueAsDouble(time);
    return s;
}

bool fontForStyle(const std::shared_ptr<TXTextStyle>& style, const CMTime& time, Attributes& attributes)
{
    const std::shared_ptr<QVFontFace> face = style ? style->getFontFace() : nullptr;
    if (!face || face->getSaveName().empty())
        return false;
    attributes.fontName = face->getSaveName().toUTF8();
    attributes.size = style->getSize(time);
    return true;
}

Attributes getSelectedTextAttributes(TXTextLayout& layer, const CMTime& time, const ui::Font* temporaryFont)
{
    Attributes attributes;
    std::shared_ptr<TXTextStyle> style = layer.getCurrentSelectionStyle();
    // fontForStyle runs first and fills the attributes itself; the temporary font is used only
    // when it returns false. With neither, the name stays empty and the size 0.
    if (!fontForStyle(style, time, attributes) && temporaryFont) {
        attributes.fontName = temporaryFont->family;
        attributes.size = temporaryFont->size;
    }
    attributes.shadow = shadowForStyle(style, time);
    return attributes;
}

// Returns true when style was filled, and only then does changeAttributes give it to the layer.
// Without a shadow (or a style) the work is done on the layer's own insertion style instead, and
// the notification is posted from here.
bool setDropShadowChannels(const std::optional<Shadow>& shadow, const CMTime& time,
                           const std::shared_ptr<TXTextStyle>& style, TXTextLayout& layer)
{
    if (shadow && style) {
        if (QVChannelFolder* folder = style->getAttributeFolder(TXTextStyle::kDropShadow))
            folder->enable(true, false);
        if (QVChannelColorNoAlpha* color = style->getColorChannel(TXTextStyle::kDropShadow))
            color->setColor(time, KWColor(shadow->red, shadow->green, shadow->blue, KWColorSpaceCache::sRGB()));
        style->getOpacityChannel(TXTextStyle::kDropShadow).setValue(time, shadow->alpha);
        style->getBlurChannel(TXTextStyle::kDropShadow).getX().setValue(time, shadow->blur);
        style->getBlurChannel(TXTextStyle::kDropShadow).getY().setValue(time, shadow->blur);
        // The inverse of shadowForStyle: dx 3, dy 4 is stored as distance 5 and an angle of about
        // 0.927, which reads back as 3 and 4.
        style->getDropShadowDistanceChannel().setValue(time, std::hypot(shadow->dx, shadow->dy));
        style->getDropShadowAngleChannel().setValue(time, std::atan2(shadow->dy, shadow->dx));
        return true;
    }
    if (std::shared_ptr<TXTextStyle> insertion = layer.getCurrentStyleForInsertion())
        if (QVChannelFolder* folder = insertion->getAttributeFolder(TXTextStyle::kDropShadow))
            folder->enable(false, false);
    if (QVScene* scene = layer.getScene())
        if (QVDocument* document = scene->getDocument())
            document->postNotification(0x8);
    return false;
}

void changeAttributes(QVDocument& document, const Converter& convertAttributes)
{
    QVScene* scene = document.getScene();
    if (!scene || !convertAttributes)
        return;
    const std::vector<TXTextLayout*> layers = selectedLayers(*scene);
    if (layers.empty())
        return;
    const CMTime time = scene->getCurrentTime();
    for (TXTextLayout* layer : layers) {
        const Attributes converted = convertAttributes(getSelectedTextAttributes(*layer, time));
        std::shared_ptr<TXTextStyle> style = TXTextStyle::create(KWString(), QVChannelBase::nextID());
        if (setDropShadowChannels(converted.shadow, time, style, *layer)) {
            // Only the shadow of this new style has been filled in, so the flags name the drop
            // shadow alone.
            style->setCopyFlags(TXTextStyle::kCopyDropShadow);
            layer->setStyle(style);
        }
    }
    document.postNotification(0x8);
}

void changeFont(QVDocument& document, const Converter& convert)
{
    QVScene* scene = document.getScene();
    if (!scene || !convert)
        return;
    const std::vector<TXTextLayout*> layers = selectedLayers(*scene);
    if (layers.empty())
        return;
    const CMTime time = scene->getCurrentTime();
    for (TXTextLayout* layer : layers) {
        const Attributes current = getSelectedTextAttributes(*layer, time);
        const Attributes converted = convert(current);
        // The copy starts from the style at the selection's anchor. A layer that has none there is
        // passed over and the remaining layers still change.
        std::shared_ptr<TXTextStyle> at = layer->getStyleAtInsertionPoint(layer->getSelectionRange().anchor);
        if (!at)
            continue;
        // A copy of its own: it draws a new object ID.
        auto style = std::make_shared<TXTextStyle>(*at, nullptr, kQVCopyNewID);
        // An empty name from the converter keeps the font the copy came with.
        if (!converted.fontName.empty())
            style->setFont(KWString(converted.fontName), true);
        // The chooser sees the size the text is set at, margin scaling
        // included; a change that leaves it alone keeps the selection's own
        // size rather than storing the scaled one.
        double size = converted.size;
        // The sizes are compared as floats, the precision the channel is written in, so a smaller
        // difference does not count as a change. If the channel holds 48 and scaling sets the text
        // at 24, an answer of 24 stores 48 again, while an answer of 30 stores 30.
        if (static_cast<float>(converted.size) == static_cast<float>(current.size))
            if (std::shared_ptr<TXTextStyle> selected = layer->getCurrentSelectionStyle())
                size = selected->getSizeChannel().getValueAsDouble(time);
        style->getSizeChannel().setValue(time, static_cast<float>(size));
        style->setCopyFlags(3);
        layer->setStyle(style);
    }
    document.postNotification(0x8);
}

} // namespace TXTextInteraction
