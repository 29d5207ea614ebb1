/*
 * Builds and maintains the channel folder with the 3D extrusion settings: depth, direction, edges,
 * lighting, environment and material assignment. The constructors run bindChannels, which finds or
 * creates the children and fills the member pointers that the other methods dereference. Those
 * that start from nothing then run init for ranges, defaults and controllers, while a copy keeps
 * what it copied. After a project is read, parseEnd moves values from superseded channels into the
 * current ones. The environment normalisation is a derived value that environmentSetup writes from
 * the map selection.
 */
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>

#include <Talvex/Application/Factories/QV3DExtrusionProperties_Factory.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelStringEnum.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelGradient.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelRotation3D.h>

#include <limits>

namespace {

// Given to the channels kept for older files, when they are created and again once parseEnd has
// taken over their values.
constexpr std::uint64_t kQvExtrusionOldFileFlags = 0xA;
constexpr std::uint64_t kQvNormalizationFlags = 0x8000002;
constexpr std::uint64_t kQvOldAssignmentFlags = 0x800A;
constexpr std::uint32_t kQvFolderKeepLabel = 0x800000;
constexpr std::uint32_t kQvSelfShadowsFoldFlags = 0x820004;
// The tags run from 0 to 10 in order, so the tag of a map and its position in the pop-up are the
// same number.
constexpr std::int32_t kQvMapSelectionTags[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
// The pictures of the pop-ups' items, in item order.
constexpr const char* kQvFrontProfileImages =
    "Square;Bevel;Round;Concave;Groove;Ridge;Double_Round;Square_Ring;Bevel_Ring;Round_Ring;Outline";
// Two dash entries come first, so a profile's value is two higher here than in the front list:
// Square is 0 there and 2 here, Bevel 1 and 3. getFrontCornerSize and getBackCornerSize depend on
// this shift.
constexpr const char* kQvBackProfileImages =
    "-;-;Square;Bevel;Round;Concave;Groove;Ridge;Double_Round;Square_Ring;Bevel_Ring;Round_Ring;Outline";
// The leading dash takes value 0, which makes Standard value 1, the value bindChannels gives a new
// channel.
constexpr const char* kQvLightingStyleImages =
    "-;Lighting_Style_Standard;Lighting_Style_Medium_Center;Lighting_Style_Medium_Left;Lighting_Style_Medium_Right;"
    "Lighting_Style_Above;Lighting_Style_Backlit;Lighting_Style_Below;Lighting_Style_Diagonal_Left;"
    "Lighting_Style_Diagonal_Right;Lighting_Style_Drama_Top_Left;Lighting_Style_Drama_Top_Right";

bool theAppIsEffectHost() { return theApp && theApp->hosted; }

KWString qvExtrusionText(const char* key) { return QVLocalizedString(key); }

/// The child of folder with this identifier when it is a T, else what
/// make() creates (a copy's folders hold their channels already).
template <class T, class Make>
T* qvExtrusionAdopt(QVChannelFolder& folder, std::uint32_t id, Make make)
{
    // When a child is adopted, make() does not run, so the name, flags and starting value passed
    // by the caller count just for channels that are newly created. A child with the right
    // identifier but another type is treated as missing.
    if (auto* existing = dynamic_cast<T*>(folder.getChildWithID(id)))
        return existing;
    return make();
}

/// The text style's folders are written with the channel-folder factory, as
/// every project file holds them; the extrusion factory is made all the same.
QVFactory* qvExtrusionStyleFactory()
{
    QV3DExtrusionProperties_Factory::getInstance();
    return QVChannelFolder_Factory::getInstance();
}

} // namespace

// The selection is read at time zero, so keyframes on it play no part. Selections other than the
// two dimmed ones, including numbers outside the list, give 1.0. The result is never 0, which lets
// parseEnd divide by it.
double NormalizationForEnvironmentMap(const QVChannelEnum& mapSelection)
{
    // The stored normalisation of the chosen map: Softbox_Above (7) and
    // Woods (10) are dimmed to a fifth. The material build weights each map
    // by its own table.
    const std::int32_t selection = mapSelection.getValueAsInt(kCMTimeZero);
    return selection == 7 || selection == 10 ? 0.2 : 1.0;
}

QV3DExtrusionProperties_Factory* QV3DExtrusionProperties_Factory::_instance = nullptr;

QV3DExtrusionProperties_Factory::QV3DExtrusionProperties_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                                 std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QV3DExtrusionProperties_Factory::~QV3DExtrusionProperties_Factory() = default;

QV3DExtrusionProperties::QV3DExtrusionProperties(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                                 std::uint64_t flags, std::uint32_t)
    : QVChannelFolder(qvExtrusionStyleFactory(), name, parent, id, flags)
{
    // Binding has to come first, since init uses the member pointers without checking them.
    bindChannels(Form::kStyle);
    init();
}

QV3DExtrusionProperties::QV3DExtrusionProperties(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                                 std::uint32_t id, std::uint64_t flags, std::uint32_t)
    : QVChannelFolder(factory, name, parent, id, flags)
{
    bindChannels(Form::kFactoryWithParent);
    init();
}

QV3DExtrusionProperties::QV3DExtrusionProperties(QVFactory* factory, const KWString& name, std::uint32_t id,
                                                 std::uint32_t flags)
    : QVChannelFolder(factory, name, nullptr, id, flags)
{
    bindChannels(Form::kFactory);
    init();
}

QV3DExtrusionProperties::QV3DExtrusionProperties(const QV3DExtrusionProperties& other, QVChannelFolder* parent)
    : QVChannelFolder(other, parent)
{
    // The copied folder brings its children along, so this mainly finds them and points the
    // members at the copy's own channels. init is not run, because it would overwrite the copied
    // values and defaults. The reset callback, which init would otherwise install, is therefore
    // set by hand.
    bindChannels();
    _environmentFolder->setResetCallback(&QV3DExtrusionProperties::environmentResetCallback, nullptr);
}

// Runs when the environment folder is reset. The folder's own reset restores the channels, and the
// normalisation is then worked out again so that it agrees with the restored map selection. The
// second argument is not used.
void QV3DExtrusionProperties::environmentResetCallback(QVChannelBase* channel, void*)
{
    auto* folder = dynamic_cast<QVChannelFolder*>(channel);
    if (!folder)
        return;
    folder->reset();
    // The normalisation of the map selection, as the folder's set-up gives it.
    QVChannelFolder* parent = folder->getParent();
    // The environment folder is created inside the lighting folder, so the extrusion is normally
    // its grandparent. The direct parent is tried first, and a folder found under neither is reset
    // without the extra step.
    auto* extrusion = dynamic_cast<QV3DExtrusionProperties*>(parent);
    if (!extrusion && parent)
        extrusion = dynamic_cast<QV3DExtrusionProperties*>(parent->getParent());
    if (extrusion)
        extrusion->environmentSetup();
}

QV3DExtrusionProperties::~QV3DExtrusionProperties() = default;

// The copy is created without a parent.
QVChannelBase* QV3DExtrusionProperties::clone() const { return new QV3DExtrusionProperties(*this, nullptr); }

// Finds or creates the children, parents before their contents, because a child is looked up in
// and created under the folder passed to it. The form affects just a few labels and one item list;
// identifiers, flags and starting values are the same for all forms. A new channel added here is
// also created in copies and in folders that lack it.
void QV3DExtrusionProperties::bindChannels(Form form)
{
    auto folder = [&](QVChannelFolder& parent, std::uint32_t id, const KWString& name, std::uint64_t flags) {
        return qvExtrusionAdopt<QVChannelFolder>(parent, id, [&] {
            return new QVChannelFolder(QVChannelFolder_Factory::getInstance(), name, &parent, id, flags);
        });
    };
    auto real = [&](QVChannelFolder& parent, std::uint32_t id, const KWString& name, std::uint64_t flags,
                    double value) {
        return qvExtrusionAdopt<QVChannelDouble>(parent, id,
                                        [&] { return new QVChannelDouble(value, name, &parent, id, flags); });
    };
    auto percent = [&](QVChannelFolder& parent, std::uint32_t id, const char* key, double value) {
        return qvExtrusionAdopt<QVChannelPercent>(parent, id,
                                         [&] { return new QVChannelPercent(value, qvExtrusionText(key), &parent, id, 0); });
    };
    auto enumeration = [&](QVChannelFolder& parent, std::uint32_t id, const char* key, const KWString& items,
                           std::uint64_t flags, int value) {
        return qvExtrusionAdopt<QVChannelEnum>(parent, id, [&] {
            return new QVChannelEnum(value, items, qvExtrusionText(key), &parent, id, flags);
        });
    };
    auto boolean = [&](QVChannelFolder& parent, std::uint32_t id, const KWString& name, std::uint64_t flags) {
        return qvExtrusionAdopt<QVChannelBool>(parent, id, [&] { return new QVChannelBool(false, name, &parent, id, flags); });
    };
    auto size = [&](std::uint32_t id, const char* key) {
        return qvExtrusionAdopt<QVChannel2D>(*this, id, [&] { return new QVChannel2D(qvExtrusionText(key), this, id, 0); });
    };

    _depth = real(*this, kDepthID, qvExtrusionText("3D Property Extrusion Depth"), 0, 10.0);
    // Shares its label with the current direction channel below but has its own identifier and
    // item list. parseEnd translates its numbers, since the two lists do not count alike.
    _directionDeprecated =
        enumeration(*this, kDirectionDeprecatedID, "Bevel Properties Extrude Direction",
                    qvExtrusionText("Bevel Properties Extrude Direction Deprecated Enum"), kQvExtrusionOldFileFlags, 0);
    _direction = enumeration(*this, kDirectionID, "Bevel Properties Extrude Direction",
                             qvExtrusionText("Bevel Properties Extrude Direction Enum"), 0, 2);
    _weight = real(*this, kWeightID, qvExtrusionText("3D Property Extrusion Weight"), 0, 0.0);
    _frontProfile = enumeration(*this, kFrontProfileID, "Bevel Properties Front Edge Profile",
                                qvExtrusionText("Bevel Properties Front Profile Enum"), 0, 2);
    _frontSize = size(kFrontSizeID, "Bevel Properties Front Edge Size");
    // The back edge is labelled as a corner in this form; the identifiers do not change, so
    // lookups work the same way.
    const bool factoryForm = form == Form::kFactory;
    _backProfile = enumeration(*this, kBackProfileID,
                               factoryForm ? "Bevel Properties Back Corner Profile" : "Bevel Properties Back Edge Profile",
                               qvExtrusionText("Bevel Properties Back Profile Enum"), 0, 0);
    _backSize = size(kBackSizeID, factoryForm ? "Bevel Properties Back Corner Size" : "Bevel Properties Back Edge Size");
    _cornerStyle = enumeration(*this, kCornerStyleID, "Bevel Properties Corner Style",
                               qvExtrusionText("Bevel Properties Corner Style Enum"), 0, 0);
    _lightingFolder = folder(*this, kLightingFolderID, qvExtrusionText("Extrusion Properties Lighting Folder"), 0);
    _lightingStyle = enumeration(*_lightingFolder, kLightingStyleID, "Bevel Properties Lighting Style",
                                 qvExtrusionText("Bevel Properties Lighting Style Enum"), 0, 1);
    _lightingIntensity =
        percent(*_lightingFolder, kLightingIntensityID, "Bevel Properties Lighting Style Intensity", 1.0);
    _selfShadowsFolder =
        folder(*_lightingFolder, kSelfShadowsFolderID, qvExtrusionText("Extrusion Properties Self Shadows Folder"), 0);
    _selfShadowsOpacity =
        percent(*_selfShadowsFolder, kSelfShadowsOpacityID, "Extrusion Properties Self Shadows Opacity", 1.0);
    _selfShadowsSoftness = real(*_selfShadowsFolder, kSelfShadowsSoftnessID,
                                qvExtrusionText("Extrusion Properties Self Shadows Softness"), 0, 0.0);
    // The environment sits inside the lighting folder, and environmentResetCallback relies on that
    // depth when it climbs back to the extrusion.
    _environmentFolder = folder(*_lightingFolder, kEnvironmentFolderID, qvExtrusionText("Material Environment Properties"), 0);
    QVChannelFolder& env = *_environmentFolder;
    _environmentType = enumeration(env, kEnvironmentTypeID, "Material Environment Type",
                                   qvExtrusionText("Material Environment Type Enum"), kQvExtrusionOldFileFlags, 0);
    _mapSelection = enumeration(env, kEnvironmentMapSelectionID, "Material Environment Map Selection",
                                qvExtrusionText("Material Environment Map Selection Enum"), 0, 3);
    _mapDeprecated = qvExtrusionAdopt<QVChannelStringEnum>(env, kEnvironmentMapDeprecatedID, [&] {
        return new QVChannelStringEnum(4, qvExtrusionText("Material Environment Map Deprecated Selection Enum"),
                                       qvExtrusionText("Material Environment Map Selection"), &env,
                                       kEnvironmentMapDeprecatedID, kQvExtrusionOldFileFlags);
    });
    // The items depend on the form, but parseEnd takes just the number stored in this channel and
    // checks it against the item count of _mapSelection.
    const KWString oldItems = form == Form::kFactory             ? KWString("four; five; six")
                              : form == Form::kFactoryWithParent ? KWString("one; two; three")
                                                                 : qvExtrusionText("Material Environment Map Selection Enum");
    _mapOld = enumeration(env, kEnvironmentMapOldID, "Material Environment Map Selection", oldItems,
                          kQvExtrusionOldFileFlags, 0);
    _environmentGradient = qvExtrusionAdopt<QVChannelGradient>(env, kEnvironmentGradientID, [&] {
        return new QVChannelGradient(qvExtrusionText("Material Environment Gradient"), &env, kEnvironmentGradientID, 0);
    });
    _environmentIntensity = percent(env, kEnvironmentIntensityID, "Material Environment Intensity", 1.0);
    _reflectivity = real(env, kEnvironmentReflectivityID, qvExtrusionText("Material Environment Reflectivity"),
                         kQVChannelFlagHidden, 50.0);
    _environmentRotation = qvExtrusionAdopt<QVChannelRotation3D>(env, kEnvironmentRotationID, [&] {
        return new QVChannelRotation3D(qvExtrusionText("Material Environment Rotation"), &env, kEnvironmentRotationID, 0);
    });
    _contrast = real(env, kEnvironmentContrastID, qvExtrusionText("Material Environment Contrast"), 0, 100.0);
    _saturation = real(env, kEnvironmentSaturationID, qvExtrusionText("Material Environment Saturation"), 0, 100.0);
    // Holds a derived value under a fixed, unlocalised name. The starting 1.0 agrees with the
    // starting map selection of 3, and environmentSetup writes it again whenever it runs.
    _normalization =
        real(env, kEnvironmentNormalizationID, KWString("Environment Normalization"), kQvNormalizationFlags, 1.0);
    _anisotropy = boolean(*this, kAnisotropyEnableID, qvExtrusionText("Material Environment Anisotropy Enable"), 0);
    _unnamedFolder = folder(*this, kUnnamedFolderID, KWString(), kQvExtrusionOldFileFlags);
    _assignmentFolder = folder(*this, kAssignmentFolderID, qvExtrusionText("Extrusion Properties Material Assignment Folder"),
                               kQVChannelFlagHidden);
    _assignmentMode =
        enumeration(*_assignmentFolder, kAssignmentModeID, "Extrusion Properties Material Assignment Mode",
                    qvExtrusionText("Extrusion Properties Material Assignment Mode Enum"), kQVChannelFlagHidden, 0);
    // Carries the same label as the current mode but the opposite sense: parseEnd turns a non-zero
    // value here into mode 0, and zero into mode 1.
    _assignmentModeOld =
        enumeration(*_assignmentFolder, kAssignmentModeOldID, "Extrusion Properties Material Assignment Mode",
                    qvExtrusionText("Extrusion Properties Material Assignment Mode Multiple Materials"),
                    kQvOldAssignmentFlags, 2);
    _assignmentValue = real(*_assignmentFolder, kAssignmentValueID, KWString(), 0, 0.0);
    // Remembers that the extrusion was switched on at some time, which the enabled state alone
    // cannot tell once it is off again. wasEverEnabled reads it.
    _used = boolean(*this, kUsedID, KWString("Hidden Channel"), kQVChannelFlagHidden);
}

// Sets ranges, defaults, flags and row controllers on freshly bound channels. It writes values as
// well, so running it on a folder that already holds a user's settings would replace them.
void QV3DExtrusionProperties::init()
{
    _lightingFolder->setFoldFlag(kQvFolderKeepLabel);
    _selfShadowsFolder->setFoldFlags(_selfShadowsFolder->getFoldFlags() | kQvSelfShadowsFoldFlags);
    // The folder is switched off before its state is saved as the default, so a reset brings self
    // shadows back to off.
    _selfShadowsFolder->disable(false);
    _selfShadowsSoftness->setMin(0.0);
    _selfShadowsSoftness->setMax(500.0);
    _selfShadowsOpacity->setMax(10.0);
    _selfShadowsFolder->saveStateAsDefault();
    // The extrusion itself starts switched off. The base version is called directly, past the
    // override that maintains the used mark.
    QVChannelBase::enable(false, false);

    for (QVChannel2D* edge : {_frontSize, _backSize}) {
        edge->getX().setName(qvExtrusionText("Bevel Properties Edge Width"));
        edge->getY().setName(qvExtrusionText("Bevel Properties Edge Depth"));
        edge->setFoldFlag(kQvFolderKeepLabel);
        edge->setFlag(kQVChannelFlagHiddenForNow);
    }
    _environmentRotation->setFoldFlag(kQvFolderKeepLabel);
    _direction->setValue(kCMTimeZero, 2.0);
    _direction->setDefaultValue(2.0);
    _depth->setMin(0.0);
    // These bounds apply to the slider. No hard limit is set on the weight here, unlike the depth
    // above, which has a minimum of 0.
    _weight->setSliderMin(-5.0);
    _weight->setSliderMax(5.0);
    _cornerStyle->setValue(kCMTimeZero, 0.0);
    _cornerStyle->setDefaultValue(0.0);
    for (QVChannel2D* edge : {_frontSize, _backSize})
        for (QVChannelDouble* part : {&edge->getX(), &edge->getY()}) {
            // Negative edge sizes are ruled out by the hard minimum, while 10 is just the slider's
            // upper end. New edges measure 4 by 4.
            part->setMin(0.0);
            part->setSliderMin(0.0);
            part->setSliderMax(10.0);
            part->setValue(kCMTimeZero, 4.0);
            part->setDefaultValue(4.0);
        }
    // The rows' controllers, named by the channels themselves.
    _frontProfile->setParameterCtlrClassName("QVChanEnumWithImagesController");
    _backProfile->setParameterCtlrClassName("QVChanEnumWithImagesController");
    _mapSelection->setParameterCtlrClassName("QVEnvironmentMapController");
    _environmentRotation->setParameterCtlrClassName("QVEnvironmentRotationController");
    _assignmentFolder->setParameterCtlrClassName("TXMaterialAssignmentFolderController");
    _assignmentValue->setParameterCtlrClassName("TXMaterialAssignmentController");
    _assignmentMode->setLabelCtlrClassName("TXMaterialAssignmentLabelController");
    _environmentIntensity->setMax(1000000.0);
    _frontProfile->setImages(KWString(kQvFrontProfileImages));
    _backProfile->setImages(KWString(kQvBackProfileImages));
    _environmentFolder->setFoldFlag(kQVFoldFlagDisplayState);
    _environmentFolder->setFoldFlag(kQVFoldFlagEnableCheckBox);
    _environmentFolder->setFlag(kQVChannelFlagAlwaysSave);
    _environmentFolder->setResetCallback(&QV3DExtrusionProperties::environmentResetCallback, nullptr);
    _mapSelection->setTags(kQvMapSelectionTags, std::size(kQvMapSelectionTags));
    // Has to follow the binding of the map selection and precede the final saveStateAsDefault, so
    // that the default normalisation belongs to the default map.
    environmentSetup();
    _environmentGradient->setFlag(kQVChannelFlagHiddenForNow);
    _lightingIntensity->setMax(1000000.0);
    _lightingStyle->setImages(KWString(kQvLightingStyleImages));
    // Comes last so that the values and states set above become the ones a reset returns to.
    saveStateAsDefault();
}

void QV3DExtrusionProperties::enable(bool on, bool announce)
{
    // The used mark is set on switching on and left alone on switching off, so it survives later
    // toggling.
    QVChannelBase::enable(on, announce);
    if (on)
        _used->setValue(kCMTimeZero, 1.0);
}

void QV3DExtrusionProperties::reset() { QVChannelBase::reset(); }

QV3DExtrusionProperties& QV3DExtrusionProperties::operator=(const QV3DExtrusionProperties& other)
{
    // The contents are passed on through the base class and the member pointers are left out on
    // purpose of ownership: they must keep naming this object's own children, not those of other.
    if (&other != this)
        QVChannelFolder::assign(&other);
    return *this;
}

bool QV3DExtrusionProperties::parseEnd(KWSerializerReadStream& stream)
{
    // A hidden channel that arrives visible was current in the version that
    // wrote the file: its value is carried over and it is hidden again.
    auto visible = [](const QVChannelBase& channel) { return !channel.testFlag(kQVChannelFlagHidden); };
    if (theAppIsEffectHost())
        setFoldFlag(kQVFoldFlagDisplayState);
    _assignmentFolder->resetFoldFlag(kQvFolderKeepLabel | kQVFoldFlagDisplayState);
    _assignmentFolder->setFlag(kQVChannelFlagHidden);
    // The visibility of an old channel has to be tested before its flags are set again further
    // down, or its value would be ignored. The old numbers come in pairs: 0 and 1 become 0, 2 and
    // 3 become 1, 4 becomes 2, and a higher number is kept.
    if (visible(*_directionDeprecated)) {
        const std::int32_t old = _directionDeprecated->getValueAsInt(kCMTimeZero);
        const std::int32_t direction = old <= 1 ? 0 : old <= 3 ? 1 : old == 4 ? 2 : old;
        _direction->setValue(kCMTimeZero, static_cast<double>(direction));
    }
    if (visible(*_mapOld)) {
        const std::uint32_t old = _mapOld->getValueAsUint(kCMTimeZero);
        // The selection is written before the range check because the normalisation is read back
        // from this channel. For old value 7 the factor is 1 / 0.2, so an intensity of 1 becomes
        // 5; for 3 it stays 1. A number beyond the item list falls back to selection 0 and leaves
        // the intensity unscaled.
        _mapSelection->setValue(kCMTimeZero, static_cast<double>(old));
        if (old < _mapSelection->getNumberOfStrings())
            _environmentIntensity->scaleChannel(1.0 / NormalizationForEnvironmentMap(*_mapSelection));
        else
            _mapSelection->setValue(kCMTimeZero, 0.0);
        _environmentIntensity->setFlag(kQVChannelFlagAlwaysSave);
    }
    _directionDeprecated->setFlag(kQvExtrusionOldFileFlags);
    _mapOld->setFlag(kQvExtrusionOldFileFlags);
    _frontSize->setFoldFlag(kQvFolderKeepLabel);
    _backSize->setFoldFlag(kQvFolderKeepLabel);
    _environmentRotation->setFoldFlag(kQvFolderKeepLabel);
    // Runs after the old map has been carried over, so it can override that selection. Type 1
    // selects map 1, but a disabled environment folder is tested second and therefore wins with
    // selection 0.
    if (visible(*_environmentType)) {
        if (_environmentType->getValueAsInt(kCMTimeZero) == 1)
            _mapSelection->setValue(kCMTimeZero, 1.0);
        if (!_environmentFolder->isEnabled())
            _mapSelection->setValue(kCMTimeZero, 0.0);
        _environmentType->setFlag(kQVChannelFlagHidden);
    }
    // A newly created old-mode channel carries this bit, as 0x800A contains 0x8000. The conversion
    // thus runs only if the bit is gone after reading; otherwise the current mode stands.
    if (!_assignmentModeOld->testFlag(0x8000))
        _assignmentMode->setValue(kCMTimeZero, _assignmentModeOld->getValueAsInt(kCMTimeZero) != 0 ? 0.0 : 1.0);
    // Handled last among the map channels, so its value overrides the earlier ones. A non-zero
    // number switches the environment on and is taken over unchanged, say 4 as 4. Zero means no
    // environment: the folder is switched off and the selection returns to its default, ready for
    // being switched on again.
    if (visible(*_mapDeprecated)) {
        _mapDeprecated->setFlag(kQvExtrusionOldFileFlags);
        const std::int32_t value = _mapDeprecated->getValueAsInt(kCMTimeZero);
        if (value != 0) {
            _environmentFolder->enable(true, false);
            _mapSelection->setValue(kCMTimeZero, static_cast<double>(value));
        } else {
            _environmentFolder->enable(false, false);
            _mapSelection->setValue(kCMTimeZero, _mapSelection->getDefaultValue());
        }
        _environmentFolder->setFlag(kQVChannelFlagAlwaysSave);
    }
    // An extrusion that is on after reading counts as used even if the stored mark said otherwise.
    if (isEnabled())
        _used->setValue(kCMTimeZero, 1.0);
    // The base class finishes after the values have been carried over, and its result is the one
    // reported.
    return QVChannelFolder::parseEnd(stream);
}

bool QV3DExtrusionProperties::wasEverEnabled() const { return _used->getValueAsInt(kCMTimeZero) != 0; }

void QV3DExtrusionProperties::environmentSetup()
{
    // Both the selection and the result belong to time zero. init and the environment's reset
    // callback call this; code that changes the map by other means has to call it too if the
    // stored factor is to follow.
    _normalization->setValue(kCMTimeZero, NormalizationForEnvironmentMap(*_mapSelection));
}

// Gives 0 with the environment switched off, 1 for map selection 0 and 2 for other maps. The
// folder is tested first, so a stored selection of 3 gives 2 while it is enabled and 0 while it is
// not.
int QV3DExtrusionProperties::environmentType() const
{
    if (!_environmentFolder->isEnabled())
        return 0;
    return _mapSelection->getValueAsInt(kCMTimeZero) == 0 ? 1 : 2;
}

std::pair<double, double> QV3DExtrusionProperties::getFrontCornerSize(const CMTime& t) const
{
    // Profile 0 is Square, which has no edge to cut, so the stored sizes are ignored but kept. The
    // profile is read at time zero and the sizes at t, so the sizes can be animated while the
    // profile cannot.
    if (_frontProfile->getValueAsInt(kCMTimeZero) == 0)
        return {0.0, 0.0};
    return {_frontSize->getX().getValueAsDouble(t), _frontSize->getY().getValueAsDouble(t)};
}

std::pair<double, double> QV3DExtrusionProperties::getBackCornerSize(const CMTime& t) const
{
    const std::int32_t profile = _backProfile->getValueAsInt(kCMTimeZero);
    // Value 0 makes the back follow the front, including the front's zero size for Square: a front
    // Bevel of 4 by 4 gives 4 by 4 here. Value 2 is the back list's own Square. Other values use
    // the back size channels at t.
    if (profile == 0)
        return getFrontCornerSize(t);
    if (profile == 2)
        return {0.0, 0.0};
    return {_backSize->getX().getValueAsDouble(t), _backSize->getY().getValueAsDouble(t)};
}
