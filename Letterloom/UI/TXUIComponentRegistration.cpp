/*
 * Makes the text framework's inspectors, on-screen controls, heads-up displays and row controllers
 * known to the application. Row controllers go by name into the global QVControllerClasses table.
 * Some blocks also install a namer, which picks a class name for a channel and otherwise asks the
 * namer it replaced, so the namers form a chain with the newest asked first. Components go into
 * the registry passed in and are found there by ID. The registrations written out here are guarded
 * by a lookup or a flag, so a second call does not repeat them.
 */
#include <Letterloom/UI/TXUIComponentRegistration.h>

#include <Letterloom/TXTimeDateGenerator.h>
#include <Letterloom/TXTimecodeGenerator.h>

#include <Letterloom/UI/QVTextInspectorController.h>
#include <Letterloom/UI/TXTextGeneratorInspectorController.h>
#include <Letterloom/TXTextGenerator.h>
#include <Letterloom/UI/TXFontController.h>
#include <Letterloom/UI/TXLayoutMethodController.h>
#include <Letterloom/UI/TXChanTimecodeController.h>
#include <Letterloom/UI/TXTimeDateController.h>
#include <Letterloom/UI/TimecodeBaseControler.h>
#include <Letterloom/UI/TXKerningController.h>
#include <Letterloom/UI/TXAlignmentController.h>
#include <Letterloom/UI/TXAddRemoveChanController.h>
#include <Letterloom/UI/TXMaterialAssignmentController.h>
#include <Letterloom/UI/TXMaterialAssignmentFolderController.h>
#include <Letterloom/UI/TXMaterialAssignmentLabelController.h>
#include <Letterloom/UI/TXMaterialLabelCtlr.h>
#include <Letterloom/UI/TXMaterialLayerFolderControllers.h>
#include <Letterloom/UI/TXSequenceBHController.h>
#include <Letterloom/UI/TXSequenceTimelineRow.h>
#include <Letterloom/UI/TXTextHUDController.h>
#include <Letterloom/UI/TXStylePreviewController.h>
#include <Letterloom/TXTextScrollBehavior.h>
#include <Letterloom/TXSequenceBehavior.h>
#include <Letterloom/TXTextSequenceBehavior.h>
#include <Letterloom/UI/QVAutoTextInspectorController.h>
#include <Letterloom/UI/TXGlyphMotionPathOnScreenControl.h>
#include <Letterloom/UI/TXGlyphOSC.h>
#include <Letterloom/UI/TXOldSequenceOSC.h>
#include <Letterloom/UI/TXSequenceOSC.h>
#include <Letterloom/TXTextStyle.h>

#include <Letterloom/TXTextLayout.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/UI/QVMaterialTextureTransformsController.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVUIComponentFamilies.h>

#include <paneline/QVControllerClasses.h>
#include <paneline/QVUIComponents.h>
#include <paneline/YNBuildContext.h>

#include <Talvex/Channels/QVChannelSceneNode.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelEnum.h>

#include <memory>

const KWUUID kTXTextInspectorComponentID{0x7E3A51C2u, 0x4B1D4C07u, 0x9F2E6A18u, 0x3D5B7C91u};

namespace {

/// Whether the style folders' classes are named for their channels.
bool txStyleFoldersNamed = false;

/// The text inspector as the object tab of text layers.
class TextInspectorTab final : public QVObjectTabComponent {
public:
    // The second ID ties the tab to text layers; the first is the one the registration below looks
    // for before adding the tab.
    TextInspectorTab() : QVObjectTabComponent(kTXTextInspectorComponentID, TXTextLayout::kFactoryID) {}
    // Only the first node decides which inspector is tried. With a generator first and a plain
    // layer second the generator inspector is tried; in the opposite order it is not.
    std::unique_ptr<QVUIObject> create(const std::vector<QVSceneNode*>& nodes, QVViewCtlrDelegate* delegate) override
    {
        // Generated text has a fourth pane with the generator's parameters.
        if (!nodes.empty() && dynamic_cast<TXTextGenerator*>(nodes.front()))
            if (auto generator = TXTextGeneratorInspectorController::initWithSceneNodes(nodes, delegate))
                return generator;
        // This is also the fallback when the generator inspector could not be made for the nodes.
        return QVTextInspectorController::initWithSceneNodes(nodes, delegate);
    }
};

/// The glyph control of text layers: the canvas makes it while the glyph
/// edit mode is current; the controls it makes register with it.
class TXGlyphOSCComponent final : public QVOnScreenControlComponent {
public:
    // The control's own class ID serves as the component ID, so the component can be found from
    // the control class, as the registration guards below do.
    TXGlyphOSCComponent()
        : QVOnScreenControlComponent(TXGlyphOSC::getClassID(), TXTextLayout::kFactoryID,
                                     QVLocalizedString(KWString("Glyph On Screen Control")), true, true)
    {
    }
    bool validate(QVChannelBase* channel) override { return TXGlyphOSC::validate(channel); }
    std::unique_ptr<QVUIObject> create(QVGLViewer*, QVChannelBase* channel, HKHostDelegate* host,
                                       HKViewDelegate* view, HKObjectDelegate* object) override
    {
        // The viewer is not used, and the channel, which comes in ahead of the delegates, goes
        // last to the control.
        return std::make_unique<TXGlyphOSC>(host, view, object, channel);
    }
};

/// The paths the selected glyphs' own offset animation makes them travel,
/// beside the glyph control on a text layer in glyph editing.
class TXGlyphMotionPathOSCComponent final : public QVOnScreenControlComponent {
public:
    // The display name is the same as the glyph control's, so the class ID is what tells the two
    // components apart.
    TXGlyphMotionPathOSCComponent()
        : QVOnScreenControlComponent(TXGlyphMotionPathOnScreenControl::getClassID(), TXTextLayout::kFactoryID,
                                     QVLocalizedString(KWString("Glyph On Screen Control")), true, false)
    {
    }
    // This is the glyph control's own test, so both components accept exactly the same channels.
    bool validate(QVChannelBase* channel) override { return TXGlyphOSC::validate(channel); }
    std::unique_ptr<QVUIObject> create(QVGLViewer*, QVChannelBase* channel, HKHostDelegate* host,
                                       HKViewDelegate* view, HKObjectDelegate* object) override
    {
        return std::make_unique<TXGlyphMotionPathOnScreenControl>(host, view, object, channel);
    }
};

/// The control of a selected sequence behaviour: the glyph handles editing
/// the behaviour's per-glyph values.
class TXSequenceOSCComponent final : public QVOnScreenControlComponent {
public:
    // This one is tied to the sequence behaviour's factory ID rather than the text layer's, and
    // has no validate of its own, so the inherited one applies.
    TXSequenceOSCComponent()
        : QVOnScreenControlComponent(TXSequenceOSC::getClassID(), TXSequenceBehavior::kFactoryID,
                                     QVLocalizedString(KWString("Sequence On Screen Control")), true, true)
    {
    }
    std::unique_ptr<QVUIObject> create(QVGLViewer*, QVChannelBase* channel, HKHostDelegate* host,
                                       HKViewDelegate* view, HKObjectDelegate* object) override
    {
        return std::make_unique<TXSequenceOSC>(host, view, object, channel);
    }
};

/// The control of a selected older sequence behaviour: its caret lines.
class TXOldSequenceOSCComponent final : public QVOnScreenControlComponent {
public:
    // The factory ID is that of TXTextSequenceBehavior, the older behaviour, while the display
    // name is shared with the newer control.
    TXOldSequenceOSCComponent()
        : QVOnScreenControlComponent(TXOldSequenceOSC::getClassID(), TXTextSequenceBehavior::kFactoryID,
                                     QVLocalizedString(KWString("Sequence On Screen Control")), true, false)
    {
    }
    std::unique_ptr<QVUIObject> create(QVGLViewer*, QVChannelBase* channel, HKHostDelegate* host,
                                       HKViewDelegate* view, HKObjectDelegate* object) override
    {
        return std::make_unique<TXOldSequenceOSC>(host, view, object, channel);
    }
};

/// The keyframed Position of a selected sequence behaviour in custom
/// sequencing, at the selected glyphs.
class TXSequenceMotionPathOSCComponent final : public QVOnScreenControlComponent {
public:
    // The factory ID is the same as for TXSequenceOSCComponent. The differing class IDs let both
    // be registered for the one behaviour.
    TXSequenceMotionPathOSCComponent()
        : QVOnScreenControlComponent(TXSequenceMotionPathOSC::getClassID(), TXSequenceBehavior::kFactoryID,
                                     QVLocalizedString(KWString("Sequence On Screen Control")), true, false)
    {
    }
    std::unique_ptr<QVUIObject> create(QVGLViewer*, QVChannelBase* channel, HKHostDelegate* host,
                                       HKViewDelegate* view, HKObjectDelegate* object) override
    {
        return std::make_unique<TXSequenceMotionPathOSC>(host, view, object, channel);
    }
};

/// The behaviours-tab pages of the two sequence behaviours.
template <class Page>
class SequencePageComponent final : public QVBehaviorInspectorComponent {
public:
    using QVBehaviorInspectorComponent::QVBehaviorInspectorComponent;
    // Page must have a static initWithBehaviors that takes the whole list; its result is returned
    // as it is, null included.
    std::unique_ptr<QVUIObject> create(const std::vector<QVBehavior*>& behaviors) override
    {
        return Page::initWithBehaviors(behaviors);
    }
};

/// The heads-up displays of text layers and text behaviours.
template <class HUD>
class TextBehaviorHUDComponent final : public QVHUDComponent {
public:
    using QVHUDComponent::QVHUDComponent;
    // HUD controllers work on object manipulators, so the factory objects are narrowed to those
    // first. Others are dropped and the order is kept: of three objects with one that is no
    // manipulator, two are passed on. The list can end up empty, and it is still handed to make.
    std::unique_ptr<QVUIObject> create(const std::vector<QVFactoryBase*>& objects) override
    {
        std::vector<QVObjectManipulator*> list;
        for (QVFactoryBase* object : objects)
            if (auto* manipulator = dynamic_cast<QVObjectManipulator*>(object))
                list.push_back(manipulator);
        return QVHUDController::make<HUD>(list);
    }
};

// These IDs are what the guards in the registration search for, so each must stay unique among the
// HUD components. If two were equal, the second component would be taken for already present and
// never be added.
const KWUUID kSequenceHUDComponentID{0x3F7B2C61u, 0x90D44E2Au, 0xA1C8573Bu, 0x0E6D29F4u};
// This ID goes with TXSequenceBehavior and the one above with the older TXTextSequenceBehavior,
// although both displays use the same controller class.
const KWUUID kNewSequenceHUDComponentID{0x6E28A4D1u, 0x1B9C4F70u, 0x8D35E6A2u, 0x47F0B3C8u};
const KWUUID kTextHUDComponentID{0x8B5D03F2u, 0x46A14C1Eu, 0x9C7E21B4u, 0x5FA8D6E0u};
const KWUUID kTextScrollHUDComponentID{0xC4A91E07u, 0x5D3E4B62u, 0x9F17A8D5u, 0x2B60C9E3u};

// The page IDs follow the same rule among the behaviour pages: one for the newer behaviour, one
// for the older.
const KWUUID kSequencePageComponentID{0x5C1E7A90u, 0x2B6F4D13u, 0x8E47A0C2u, 0x61D93B57u};
const KWUUID kOldSequencePageComponentID{0x9A03D6E4u, 0x7F214B88u, 0xB6C5120Eu, 0x3E8F7A19u};

} // namespace

// Global tables are filled first and the components of the given registry last. The two kinds of
// guard are independent: calling this with a second registry adds the components there, while the
// classes and namers already in place are left alone.
void TXRegisterTextInspectorComponents(QVUIComponents& registry)
{
    // These three calls, and the sequence test set after them, have no guard here and run on every
    // call.
    TXFontController::registerControllerClasses();
    TXRegisterStylePreviewController();
    TXSequenceTimelineRow::install();
    // The timeline marks a sequence's region while its control is on the canvas.
    TXSequenceTimelineRow::setSequenceControlTest([](QVCanvasModule& canvas) {
        // The component is looked up in the shared instance each time the test runs, not in the
        // registry given to this function. The test therefore sees what is registered at that
        // moment, and answers false if the component is missing or has no active control in the
        // canvas's active view.
        std::vector<HKOnScreenControl*> shown;
        if (auto* c = QVUIComponents::getInstance().findByClassID<QVOnScreenControlComponent>(TXSequenceOSC::getClassID()))
            c->getActiveControllers(canvas.activeView(), shown);
        return !shown.empty();
    });
    // The check covers the namer as well as the class. Without it, every further call would wrap
    // the current namer in another copy of itself and lengthen the chain.
    if (!QVControllerClasses::hasClass("TXTimeDateController")) {
        // The creator is kept under a string, and the namer below returns that same string; the
        // two must match for a channel to get this controller.
        QVControllerClasses::registerClass("TXTimeDateController",
                                           [](QVChannelBase* channel, YNBuildContext* context) {
                                               return std::make_unique<TXTimeDateController>(channel, context);
                                           });
        // A time/date generator's dates (its value, start and end) get the
        // date picker.
        QVControllerClasses::setNamer([before = QVControllerClasses::namer()](const QVChannelBase* channel) -> std::string {
            // Both the owner and the ID must match, since an ID alone could belong to a channel of
            // another object. The Start channel of a time/date generator yields the date picker,
            // while any other channel of that generator goes on to the earlier namer.
            if (dynamic_cast<TXTimeDateGenerator*>(channel->getObjectManipulator()) &&
                (channel->getID() == TXTimeDateGenerator::kValueID || channel->getID() == TXTimeDateGenerator::kStartID ||
                 channel->getID() == TXTimeDateGenerator::kEndID))
                return "TXTimeDateController";
            // The namer replaced here was captured when this one was installed. It may be empty if
            // there was none, and then an empty string says that no class is named.
            return before ? before(channel) : std::string();
        });
    }
    // One check stands for the two classes and the namer of this block, so they have to be
    // registered together.
    if (!QVControllerClasses::hasClass("TXChanTimecodeController")) {
        QVControllerClasses::registerClass("TXChanTimecodeController",
                                           [](QVChannelBase* channel, YNBuildContext* context) {
                                               return std::make_unique<TXChanTimecodeController>(channel, context);
                                           });
        // The string has to keep this exact spelling, because the namer below returns it letter
        // for letter.
        QVControllerClasses::registerClass("TimecodeBaseControler",
                                           [](QVChannelBase* channel, YNBuildContext* context) {
                                               return std::make_unique<TimecodeBaseControler>(channel, context);
                                           });
        // A timecode generator's timecodes (its value and its offset)
        // follow its base.
        QVControllerClasses::setNamer([before = QVControllerClasses::namer()](const QVChannelBase* channel) -> std::string {
            // A timecode generator's channel that matches none of the three IDs falls out of this
            // block and is left to the earlier namer, just like a channel of another object.
            if (dynamic_cast<TXTimecodeGenerator*>(channel->getObjectManipulator())) {
                if (channel->getID() == TXTimecodeGenerator::kValueID ||
                    channel->getID() == TXTimecodeGenerator::kOffsetID)
                    return "TXChanTimecodeController";
                if (channel->getID() == TXTimecodeGenerator::kTimecodeBaseID)
                    return "TimecodeBaseControler";
            }
            return before ? before(channel) : std::string();
        });
    }
    // No namer is installed for this class here; the same goes for the kerning and alignment
    // classes that follow.
    if (!QVControllerClasses::hasClass("TXLayoutMethodController"))
        QVControllerClasses::registerClass(
            "TXLayoutMethodController", [](QVChannelBase* channel, YNBuildContext* context) -> std::unique_ptr<QVViewController> {
                // The layout method is an enum, so for any other channel the creator returns null
                // instead of a controller.
                if (!dynamic_cast<QVChannelEnum*>(channel))
                    return nullptr;
                // The layer is null if the channel's object is not a text layer, and the
                // controller is made with that null.
                auto* layer = dynamic_cast<TXTextLayout*>(channel->getObjectManipulator());
                return std::make_unique<TXLayoutMethodController>(channel, layer, context);
            });
    if (!QVControllerClasses::hasClass("TXKerningController"))
        QVControllerClasses::registerClass(
            "TXKerningController", [](QVChannelBase* channel, YNBuildContext* context) -> std::unique_ptr<QVViewController> {
                // The controller wants the text layer, which is reached through the channel's
                // style; without a style it is given null.
                TXTextStyle* style = TXStyleOfChannel(channel);
                return std::make_unique<TXKerningController>(channel, style ? style->getTextLayer() : nullptr, context);
            });
    if (!QVControllerClasses::hasClass("TXAlignmentController"))
        QVControllerClasses::registerClass(
            "TXAlignmentController", [](QVChannelBase* channel, YNBuildContext* context) -> std::unique_ptr<QVViewController> {
                return std::make_unique<TXAlignmentController>(channel, context);
            });
    if (!QVControllerClasses::hasClass("TXVerticalAlignmentController"))
        QVControllerClasses::registerClass("TXVerticalAlignmentController",
                                           [](QVChannelBase* channel, YNBuildContext* context) {
                                               return std::make_unique<TXVerticalAlignmentController>(channel, context);
                                           });
    if (!QVControllerClasses::hasClass("TXLineAlignmentController"))
        QVControllerClasses::registerClass(
            "TXLineAlignmentController", [](QVChannelBase* channel, YNBuildContext* context) -> std::unique_ptr<QVViewController> {
                // Both line alignment controllers are for enum channels only, so this test comes
                // before the choice between them.
                if (!dynamic_cast<QVChannelEnum*>(channel))
                    return nullptr;
                // The one class name gives two kinds of row: the HUD version when the context is a
                // heads-up display, the inspector version otherwise. A null context counts as the
                // inspector.
                if (context && context->isHUD())
                    return std::make_unique<TXLineAlignmentHUDController>(channel, nullptr, context);
                return std::make_unique<TXLineAlignmentController>(channel, nullptr, context);
            });
    if (!QVControllerClasses::hasClass("TXTextLayoutChanObjectRootController")) {
        QVControllerClasses::registerClass("TXTextLayoutChanObjectRootController",
                                           [](QVChannelBase* channel, YNBuildContext* context) {
                                               return std::make_unique<TXTextLayoutChanObjectRootController>(channel, context);
                                           });
        // A text layer's root channel names its row.
        QVControllerClasses::setNamer([before = QVControllerClasses::namer()](const QVChannelBase* channel) -> std::string {
            // The channel is compared by address with the root of its own layer, so the other
            // channels of a text layer are not caught and go to the earlier namer.
            auto* layer = dynamic_cast<TXTextLayout*>(channel->getObjectManipulator());
            if (layer && channel == layer->getRootChannel())
                return "TXTextLayoutChanObjectRootController";
            return before ? before(channel) : std::string();
        });
    }
    // A style's face, outline, glow and drop-shadow folders build their rows
    // on first opening; its 3D extrusion folder passes a selection's other
    // styles to its heading and rows.
    QVRegisterMaterialFolderControllers();
    // This block installs a namer but registers no class, so there is no class name of its own to
    // check for. The flag takes that role and keeps a second call from adding the namer again.
    if (!txStyleFoldersNamed) {
        txStyleFoldersNamed = true;
        QVControllerClasses::setNamer([before = QVControllerClasses::namer()](const QVChannelBase* channel) -> std::string {
            auto* style = dynamic_cast<TXTextStyle*>(channel->getObjectManipulator());
            // The extrusion folder is itself a channel, so it is recognised by address. The cast
            // gives null for a channel of another type, and null never equals the address of the
            // style's own properties, so such channels go on to the next test.
            if (style && dynamic_cast<const QV3DExtrusionProperties*>(channel) == &style->getExtrusionProperties())
                return "QV3DExtrusionPropertiesFolderGroupController";
            // Each attribute folder of the style is compared in turn, and the first match ends the
            // search. A channel inside one of the folders is not the folder itself, so it matches
            // none and goes to the earlier namer.
            if (style)
                for (int attribute = 0; attribute < TXTextStyle::kNumberOfAttributes; ++attribute)
                    if (channel == style->getAttributeFolder(attribute))
                        return "QVTXStyleAttributeFolderGroupController";
            return before ? before(channel) : std::string();
        });
    }
    // The material assignment classes are registered one by one, each behind its own check, so one
    // that is already there does not keep the others out.
    if (!QVControllerClasses::hasClass("TXMaterialAssignmentFolderController"))
        QVControllerClasses::registerClass("TXMaterialAssignmentFolderController",
                                           [](QVChannelBase* channel, YNBuildContext* context) {
                                               return std::make_unique<TXMaterialAssignmentFolderController>(channel, context);
                                           });
    if (!QVControllerClasses::hasClass("TXMaterialAssignmentController"))
        QVControllerClasses::registerClass("TXMaterialAssignmentController",
                                           [](QVChannelBase* channel, YNBuildContext* context) {
                                               return std::make_unique<TXMaterialAssignmentController>(channel, context);
                                           });
    // The controller takes a third argument that a creator has no value for, so it is made with
    // null.
    if (!QVControllerClasses::hasClass("TXMaterialAssignmentLabelController"))
        QVControllerClasses::registerClass("TXMaterialAssignmentLabelController",
                                           [](QVChannelBase* channel, YNBuildContext* context) {
                                               return std::make_unique<TXMaterialAssignmentLabelController>(channel, context,
                                                                                                            nullptr);
                                           });
    // This call has no check here and runs every time the function does.
    TXRegisterMaterialLayerFolderControllers();
    if (!QVControllerClasses::hasClass("TX3DExtrusionPropsLabelController"))
        QVControllerClasses::registerClass("TX3DExtrusionPropsLabelController",
                                           [](QVChannelBase* channel, YNBuildContext* context) {
                                               return std::make_unique<TX3DExtrusionPropsLabelController>(channel, context);
                                           });
    // From here on the registry passed in is filled. The search names the component type as well
    // as the ID, and the ID is the one given to the constructor, so a component added once is
    // found by the next call.
    if (!registry.findByClassID<QVBehaviorInspectorComponent>(kSequencePageComponentID))
        registry.addUIComponent(std::make_unique<SequencePageComponent<TXSequenceBHController>>(
            kSequencePageComponentID, TXSequenceBehavior::kFactoryID));
    // The older behaviour has its own page class and factory ID, with only the component template
    // shared.
    if (!registry.findByClassID<QVBehaviorInspectorComponent>(kOldSequencePageComponentID))
        registry.addUIComponent(std::make_unique<SequencePageComponent<TXOldSequenceBHController>>(
            kOldSequencePageComponentID, TXTextSequenceBehavior::kFactoryID));
    // The older and the newer sequence behaviour share one HUD controller class, but each needs
    // its own component because a component is tied to a single factory ID.
    if (!registry.findByClassID<QVHUDComponent>(kSequenceHUDComponentID))
        registry.addUIComponent(std::make_unique<TextBehaviorHUDComponent<TXSequenceHUDController>>(
            kSequenceHUDComponentID, TXTextSequenceBehavior::kFactoryID));
    if (!registry.findByClassID<QVHUDComponent>(kNewSequenceHUDComponentID))
        registry.addUIComponent(std::make_unique<TextBehaviorHUDComponent<TXSequenceHUDController>>(
            kNewSequenceHUDComponentID, TXSequenceBehavior::kFactoryID));
    if (!registry.findByClassID<QVHUDComponent>(kTextHUDComponentID))
        registry.addUIComponent(
            std::make_unique<TextBehaviorHUDComponent<TXTextHUDController>>(kTextHUDComponentID, TXTextLayout::kFactoryID));
    if (!registry.findByClassID<QVHUDComponent>(kTextScrollHUDComponentID))
        registry.addUIComponent(std::make_unique<TextBehaviorHUDComponent<TXTextScrollBHHUDController>>(
            kTextScrollHUDComponentID, TXTextScrollBehavior::kFactoryID));
    // The tab gives itself this ID in its constructor, so the ID checked here and the one there
    // must remain the same.
    if (!registry.findByClassID<QVObjectTabComponent>(kTXTextInspectorComponentID))
        registry.addUIComponent(std::make_unique<TextInspectorTab>());
    // The on-screen controls are searched for under the general component type by the control's
    // class ID, which is the ID each component passes to its base.
    if (!registry.findByClassID<QVUIComponent>(TXGlyphOSC::getClassID()))
        registry.addUIComponent(std::make_unique<TXGlyphOSCComponent>());
    if (!registry.findByClassID<QVUIComponent>(TXGlyphMotionPathOnScreenControl::getClassID()))
        registry.addUIComponent(std::make_unique<TXGlyphMotionPathOSCComponent>());
    if (!registry.findByClassID<QVUIComponent>(TXSequenceOSC::getClassID()))
        registry.addUIComponent(std::make_unique<TXSequenceOSCComponent>());
    if (!registry.findByClassID<QVUIComponent>(TXOldSequenceOSC::getClassID()))
        registry.addUIComponent(std::make_unique<TXOldSequenceOSCComponent>());
    // This ID differs from that of TXSequenceOSC, so the path control is added even though the
    // handles for the same behaviour are already registered.
    if (!registry.findByClassID<QVUIComponent>(TXSequenceMotionPathOSC::getClassID()))
        registry.addUIComponent(std::make_unique<TXSequenceMotionPathOSCComponent>());
}

// Fills the shared registry, the same one the timeline's sequence test searches.
void TXRegisterTextInspectorComponents() { TXRegisterTextInspectorComponents(QVUIComponents::getInstance()); }
