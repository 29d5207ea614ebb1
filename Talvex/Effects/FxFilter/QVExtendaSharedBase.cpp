/*
 * Connects one effect instance in a project to the plug-in that draws it. Construction looks the
 * plug-in up by UUID or class name, registers the host's APIs, makes the plug-in's object in this
 * process or through its service, and lets it declare its parameters on the instance's channel
 * folder. Afterwards the renderer's questions go through a property lookup that asks cached static
 * properties first and the plug-in itself second. When construction fails, the instance stays
 * without a plug-in and keeps parameters read from the file. The last part writes and reads the
 * declarations of dynamic parameters in project files.
 */
#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVEffectPlugIn.h>
#include <Talvex/Application/QVPluginScan.h>
#include <Talvex/CompositorObject/QVCrystineReplacementGenerator.h>
#include <Talvex/Effects/QVCrystineReplacementEffect.h>

#include <cmtime/CMTime.h>
#include <reelbase/HostBridge.h>
#include <reelbase/RBPlexaEffect.h>
#include <kernwell/KWDiagnostics.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelScope.h>
#include <paramlink/QVFactories.h>

#include <Talvex/Application/QVExtendaBundlePlugIn.h>
#include <Talvex/Effects/FxFilter/QVExtendaAPIManager.h>
#include <Talvex/Effects/FxFilter/QVExtendaHostAPIs.h>
#include <Talvex/Effects/FxFilter/QVExtendaInHouse.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderUtilities.h>
#include <Talvex/Document/QVProjectFileScopes.h>

#include <kernwell/KWSerializerWriteStream.h>
#include <Talvex/Channels/QVChannelFontBase.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColor.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelGradient.h>
#include <paramlink/QVChannelHistogram.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPositionPercent.h>
#include <paramlink/QVChannelUint32.h>

#include <extenda/ADNAddonry.h>
#include <extenda/ADNPlugInService.h>
#include <Talvex/RenderEngine/Host/QVXHostScopes.h>
#include <extenda/FxBundle.h>
#include <runtime/Bundle.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>
#include <runtime/MainLoop.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVShowErrorDialog.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <paramlink/QVCoreGlobals.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <runtime/Document.h>
#include <Talvex/Document/QVDocument.h>

#include <algorithm>
#include <mutex>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Legacy filter names and the class names that now serve them, read by getNewFilterName(). The
// whole name must match, case included: "GlowFx" gives KOLGlow while "Glow" gives KOLOverdrive.
// Two old names may lead to one class, as "Deband" and "NoiseDither" do. The search takes the
// first match, so a second row for the same legacy name would have no effect.
const std::pair<const char*, const char*> kTranslationTable[] = {
    {"CircleBlurFx", "KOLCircleBlur"}, {"GradientBlurFx", "KOLGradientBlur"}, {"OpticalFlow", "KOLMovementBlur"},
    {"RadialBlurFx", "KOLRadialBlur"}, {"VariableBlurFx", "KOLVariableBlur"}, {"Colorism", "KOLGradientColorize"},
    {"Equalize", "KOLEqualize"}, {"NegativeFx", "KOLNegative"}, {"SaturationFx", "KOLSaturation"},
    {"TintFx", "KOLTint"}, {"BlackHoleFx", "KOLBlackHole"}, {"BulgeFx", "KOLBulge"}, {"DiscWarpFx", "KOLDiscWarp"},
    {"DropletFx", "KOLDroplet"}, {"Quake", "KOLEarthquake"}, {"FunHouseFx", "KOLFunHouse"},
    {"GlassBlockFx", "KOLGlassBlock"}, {"GlassDistortFx", "KOLGlassDistort"}, {"PokeFx", "KOLPoke"},
    {"RingLensFx", "KOLRingLens"}, {"RingWarpFx", "KOLRingWarp"}, {"SphereFx", "KOLSphere"},
    {"StarburstFx", "KOLStarburst"}, {"Stripes", "KOLStripesFilter"}, {"Glint", "KOLDazzle"},
    {"GloomFx", "KOLGloom"}, {"GlowFx", "KOLGlow"}, {"Glow", "KOLOverdrive"}, {"TextGlow", "KOLOuterGlow"},
    {"SharpenFx", "KOLSharpen"}, {"CircularScreenFx", "KOLCircleScreen"}, {"EdgeWorkFx", "KOLEdgeWork"},
    {"EdgesFx", "KOLEdges"}, {"HalftoneFx", "KOLHalftone"}, {"HatchedScreenFx", "KOLHatchedScreen"},
    {"HighPassFx", "KOLHighPass"}, {"EdgeLine", "KOLLineArt"}, {"LineScreenFx", "KOLLineScreen"},
    {"PixellateFx", "KOLPixellate"}, {"TextureScreenFx", "KOLTextureScreen"}, {"WavyScreenFx", "KOLWavyScreen"},
    {"ParallelogramTileFx", "KOLParallelogramTile"}, {"PerspectiveTileFx", "KOLPerspectiveTile"},
    {"Splat", "KOLRandomTile"}, {"TileFx", "KOLTile"}, {"TriangleTilefx", "KOLTriangleTile"},
    {"FrequencySynthesis", "KOLCaustics"}, {"CheckerboardFx", "KOLCheckerboard"}, {"PerlinNoise", "KOLClouds"},
    {"ConcentricCircles", "KOLConcentricShapes"}, {"SoftGradientFx", "KOLSoftGradient"}, {"StarFx", "KOLStar"},
    {"StripesFx", "KOLStripesGenerator"}, {"HueAdjust", "KOLHSVAdjust"}, {"Deband", "KOLReduceBanding"},
    {"NoiseDither", "KOLReduceBanding"}, {"FishEye", "KOLFisheye"}, {"Smear", "KOLScrape"}, {"Bloat", "KOLRelief"},
    {"Scratch", "KOLScrub"}, {"PosterizeTime", "KOLStrobe"}, {"SolidColor", "KOLColorSolid"},
    {"Lumakey", "KOLLumaKey"},
};
// An added or dropped row stops the build until the count is changed with it.
static_assert(std::size(kTranslationTable) == 63);

// Thrown inside construct() when the plug-in cannot be used. The constructors catch it as a
// std::exception and carry on without a plug-in, while std::bad_alloc is caught apart and passed
// on.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Collects a plug-in's properties.
class PropertyCollector : public FxPropertySink {
public:
    // Booleans become 1.0 or 0.0 so that one map of numbers holds both kinds; readers test a flag
    // with != 0.0.
    void setBool(const char* key, bool value) override { set(key, value ? 1.0 : 0.0); }
    void setNumber(const char* key, double value) override { set(key, value); }
    std::map<std::string, double> values;

private:
    void set(const char* key, double value)
    {
        // A null key is dropped, since a std::string cannot be made from it. A key given twice
        // keeps its last value.
        if (key)
            values[key] = value;
    }
};

// The principal API object has no Role of its own, so it is stored in _apiObjects under -1, next
// to the objects keyed by their Role value.
enum ObjectSlot : int { kPrincipal = -1 };

} // namespace

// Plug-ins whose absence is not reported: isExtendaPluginMissing() answers false for them unless
// the plug-in is blocked. A row matches by its exact name or, when the instance's name is a UUID,
// by UUID without regard to case.
const QVExtendaSharedBase::KilledPlugin QVExtendaSharedBase::killedPlugins[7] = {
    {"CIEdgeWork", "A417EA22-7BF3-44E4-BA42-D091E3355BBB"},
    {"Swirly", "D8FE4FA1-F495-47BC-8C43-1B257BA4842C"},
    {"OpticalFlow", "B7F71E12-4E10-11D9-A0DA-000A95AFC10A"},
    {"VectorizeColor", "8CB75514-C0FE-4418-B38D-93393EF651AF"},
    {"CIRingLens", "9302994C-DDF4-4C33-AE10-A109894AB84A"},
    {"SetMatte", "BFE68F8A-64F1-11D9-BCCC-000A95AF90F2"},
    {"Simple3d", "7B3C336C-10B8-42B7-8114-FB87FECE240B"},
};

// Bundle identifiers already warned about, shared by all instances in the process. Read or change
// it only while holding warnMutex().
std::vector<std::string> QVExtendaSharedBase::_warnList;

// Orders two UUID texts without regard to case and returns -1, 0 or 1. When one text is the start
// of the other, the shorter comes first: "ab" and "AB" give 0, "A" and "AB" give -1.
int QVExtendaSharedBase::KilledPlugin::compareUUIDs(const std::string& a, const std::string& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The cast matters: toupper is undefined for negative values, which a plain char can hold
        // for bytes above 127.
        const int x = std::toupper(static_cast<unsigned char>(a[i]));
        const int y = std::toupper(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// A version of -1 asks construct() to take the version from the plug-in; other values are kept as
// given. The handler starts as the newer generation and construct() replaces it once the plug-in
// turns out to need the older one.
QVExtendaSharedBase::QVExtendaSharedBase(const KWString& identifier, QVChannelFolder* folder, int pluginVersion,
                                         bool dynamicParams)
    : _identifier(identifier), _name(identifier), _pluginVersion(pluginVersion), _dynamicParams(dynamicParams),
      _plexaEffect(HostBridge::current()->plexaEffectFor(folder)),
      _handler(std::make_unique<QVExtendaParameterHandler_v4>(folder))
{
    // The handler must know its instance before construct() runs, because the plug-in declares its
    // parameters through the handler in there.
    _handler->setSharedBase(this);
    try {
        construct(nullptr);
    } catch (const std::bad_alloc&) {
        // A constructor that throws does not get its destructor run, so the plug-in object and API
        // objects made so far have to be let go here before the exception leaves.
        release();
        throw;
    } catch (const std::exception& failure) {
        // Standard error: standard output may carry a command's JSON.
        KWDiagnostics::write("no installed plug-in has the class '" + identifier.toUTF8() +
                                 "': its effect draws nothing of it",
                             "couldn't find plugin class for '" + identifier.toUTF8() + "'");
        rt::Log::debug(std::string(failure.what()));
        release();
        // The failure may have come before construct() settled the version. Zero replaces the -1
        // so that later readers do not meet the placeholder.
        if (_pluginVersion == -1)
            _pluginVersion = 0;
    }
}

// Copies an instance onto another folder. What the source learned about its plug-in (name,
// version, external, blocked, generation) is taken over, because construct() works these out only
// when it has no source. The handler's type follows the source's generation for the same reason.
QVExtendaSharedBase::QVExtendaSharedBase(const QVExtendaSharedBase& source, QVChannelFolder* folder, int skip)
    : _identifier(source._identifier), _name(source._name), _pluginVersion(source._pluginVersion),
      _dynamicParams(source.getUsesDynamicParams()), _plexaEffect(HostBridge::current()->plexaEffectFor(folder)),
      _handler(source._modern ? std::make_unique<QVExtendaParameterHandler_v4>(folder)
                              : std::make_unique<QVExtendaParameterHandler>(folder))
{
    _external = source._external;
    _blocked = source._blocked;
    _modern = source._modern;
    // The copy is not observing yet; the other flags, and the file version
    // whose point conventions its channels follow, are the source's.
    _blendModeSet = source._blendModeSet;
    _filteredEdges.store(source.filteredEdges(), std::memory_order_relaxed);
    _hasOSC = source._hasOSC;
    _oscIsPoint = source._oscIsPoint;
    _documentVersion = source._documentVersion;
    _handler->setSharedBase(this);
    // A copy's plug-in is not asked to declare its parameters again, so the handler takes them
    // over from the source's handler here, before construct() registers the handler with the new
    // API manager.
    _handler->rebind(folder, source._handler.get(), skip);
    _handler->setDoneAddingParams(source._handler->doneAddingParams());
    // A source without a plug-in gives a copy without one. No new lookup is made, even if the
    // plug-in has become available since.
    if (!source._plugIn)
        return;
    try {
        // The copy shares the source's plug-in description but gets a plug-in object and an API
        // manager of its own.
        construct(&source);
    } catch (const std::bad_alloc&) {
        release();
        throw;
    } catch (const std::exception& failure) {
        rt::Log::debug(std::string(failure.what()));
        release();
    }
}

// Builds the plug-in side of the instance and throws when it cannot. The order is fixed by
// dependencies: find the plug-in, settle the handler's generation, make the API manager, make the
// object with it, register the parameter APIs, let the plug-in declare its parameters, then
// register the remaining APIs. With a source, the lookup, the blocking check and the declaring are
// left out.
void QVExtendaSharedBase::construct(const QVExtendaSharedBase* source)
{
    ADNAddonry& addonry = ADNAddonry::sharedAddonry();
    _plugIn = source ? source->_plugIn : findPlugIn(_identifier);
    if (!_plugIn)
        throw Failure(source ? "Unable to create ADNPlugIn in QVExtendaSharedBase(src)."
                             : "Unable to create ADNPlugIn in QVExtendaSharedBase().");
    const auto* bundle = dynamic_cast<const QVExtendaBundlePlugIn*>(_plugIn.get());
    if (!source) {
        // The check comes before the plug-in's class is fetched or its process contacted, so a
        // blocked bundle does not get as far as making an object. The lookup key keeps a bundle
        // used by several effects from being added to the document's list again.
        if (bundle && addonry.isBlocked(bundle->record())) {
            _blocked = true;
            if (!addonry.blockedDocumentPlugins().count(bundle->record().blockedLookupKey()))
                addonry.addDocumentBlockedPlugin(bundle->record());
            throw Failure("Plugin blocked from loading due to known issues in QVExtendaSharedBase().");
        }
        const std::string className = _plugIn->className();
        if (className.empty())
            throw Failure("Unable to get plugin class from _quellix in QVExtendaSharedBase().");
        _name = KWString(className);
        // Plug-ins added in process are the host's own.
        _external = bundle && !isInHouseBundle(bundle->record().bundleIdentifier);
        if (_external)
            warnIfNecessary(bundle->record().displayName, bundle->record().bundleIdentifier);
        // In-house and in-process plug-ins use the newer interface, and so do external ones that
        // run as a service. What remains for the older interface is an external bundle loaded into
        // this process.
        _modern = !_external || (bundle && bundle->record().service);
        // The handler has to be replaced before registerRows() runs, since the registry and
        // ExtendaAPIHandler are given its raw pointer. The old handler's folder is read before the
        // assignment destroys that handler.
        if (!_modern && !source) {
            // The plug-in has declared nothing yet: it gets the handler of
            // the older interface.
            _handler = std::make_unique<QVExtendaParameterHandler>(_handler->baseChannel());
            _handler->setSharedBase(this);
        }
    }

    // A plug-in may make GL objects while it is made: the thread's shared
    // context is current meanwhile (none on a machine without GL).
    const qvx::ThreadContextScope context;
    // This has to exist before the object is made: both the in-process create() and the service
    // connection are handed a pointer to it.
    _apiManager = std::make_unique<QVExtendaAPIManager>();
    setupPrincipalHandler();
    _apiManager->registerObject("FxHostPropertiesAPI", &QVExtendaHostPropertiesAPI::sharedHostPropertiesAPI());

    if (_pluginVersion == -1) {
        const std::string property = _plugIn->versionProperty();
        // atoi reads the leading whole number only: "2.3" gives 2, and a text that starts with no
        // number gives 0.
        _pluginVersion = property.empty() ? 0 : std::atoi(property.c_str());
    }

    if (bundle && bundle->record().service) {
        // Out of process: the object is made in the plug-in's process,
        // which this instance starts when it does not run; every new
        // process is told the host's capabilities.
        if (!FxHostCapabilities::getRemoteHostCapabilities())
            setupRemoteHostCapabilities(_apiManager.get());
        std::string reason;
        if (!setupPluginConnection(&reason))
            throw Failure(source ? "Plugin instantiation failed in QVExtendaSharedBase(src)."
                                 : "Error creating plugin: " + reason);
        // Times cross the process boundary as frame numbers.
        _handler->setUsesRationalTime(false);
    } else if (bundle || _plugIn->inProcessClass()) {
        std::string reason;
        _class = bundle ? addonry.plugInClass(bundle->record(), &reason) : _plugIn->inProcessClass();
        if (!_class)
            throw Failure(source ? "Plugin instantiation failed in QVExtendaSharedBase(src)." : reason);
        // The plug-in object sees only the principal and host-properties
        // APIs while it is made.
        _object = _class->create(_apiManager.get());
        if (!_object)
            throw Failure("Plugin instantiation failed in QVExtendaSharedBase().");
        // In-house and in-process plug-ins start on rational time, external ones on frame numbers.
        // The end of this method can still switch an external one over.
        _handler->setUsesRationalTime(!_external);
    }
    // A plug-in that is neither a bundle nor has an in-process class leaves _object null, and its
    // description answers in the object's place: it adds the parameters below and serves property
    // requests. The three flags stay as they were for it.
    if (_object) {
        const std::uint64_t capabilities = _object->capabilities();
        _implementsGetEdgeMode = (capabilities & kFxCapability_EdgeMode) != 0;
        _implementsFilteredEdges = (capabilities & kFxCapability_FilteredEdges) != 0;
        _implementsDynamicProperties = (capabilities & kFxCapability_DynamicProperties) != 0;
    }
    // The parameter APIs are registered before addParameters() is called, because the plug-in
    // reaches the handler through them.
    allocateAndRegisterParameterHandlers(_modern, _handler->baseChannel(), source ? source->_handler.get() : nullptr);
    if (!source) {
        // Plug-ins with dynamic parameters declare nothing at this point. Theirs can come from the
        // project file through parseDynamicParamElement().
        if (!getUsesDynamicParams()) {
            if (_object) {
                if (!_object->addParameters())
                    throw Failure("Plugin was unable to add its parameters in QVExtendaSharedBase()");
            } else {
                _plugIn->addParameters(*_handler);
            }
        }
        _handler->setDoneAddingParams(true);
        _handler->saveParameterFlags();
    }
    allocateAndRegisterRemainingHandlers(_modern);
    if (!source && _pluginVersion >= 1 &&
        KilledPlugin::compareUUIDs(_plugIn->uuid(), "FB917FD2-68DF-4BE7-A313-82124F6DE776") == 0)
        _handler->setIsNewGradientColorize(true);
    // An external plug-in in this process works on rational time when it
    // says so (out-of-process plug-ins get frame numbers across the process
    // boundary whatever they say).
    if (_external && _object && !isXPCBasedPlugin() && getStaticProperty("UsesRationalTime").value_or(0.0) != 0.0)
        _handler->setUsesRationalTime(true);
}

// The map owns the principal and the registry gets only its raw pointer, so release() must
// withdraw the registrations before it clears the map. This runs before the object is made because
// the principal API is one of those a plug-in may ask for while it is created.
void QVExtendaSharedBase::setupPrincipalHandler()
{
    auto principal = std::make_unique<FxPrincipalAPIHandler>(std::make_unique<QVFxPrincipalDelegate>(*this));
    _apiManager->registerObject("FxPrincipalAPI", principal.get());
    _apiObjects[kPrincipal] = std::move(principal);
}

// Registers the API objects a plug-in needs in order to declare parameters, then marks the handler
// for certain plug-ins. The arguments are not used.
void QVExtendaSharedBase::allocateAndRegisterParameterHandlers(bool, QVChannelFolder*,
                                                               const QVExtendaParameterHandler*)
{
    // The handler itself is made with the instance (the copy's over the
    // source's channels), of the generation the plug-in was found to be.
    registerRows(false);
    static const char* const kColorCorrectionUUIDs[] = {
        "52A68C6D-B49C-41AA-B3EA-03945D0C8EB4",
        "920273EF-948C-4556-8EB8-8EFEF7A34111",
        "23723AD7-62C4-4ED0-A8C6-FA5A2D7162E4",
    };
    // The comparison ignores case. Without a plug-in, getPluginUUID() would give the instance's
    // identifier, but construct() comes here only after one was found.
    const std::string uuid = getPluginUUID().toUTF8();
    for (const char* colorCorrection : kColorCorrectionUUIDs)
        if (KilledPlugin::compareUUIDs(uuid, colorCorrection) == 0)
            _handler->setColorCorrection(true);
}

void QVExtendaSharedBase::allocateAndRegisterRemainingHandlers(bool) { registerRows(true); }

// Fills the registry from one of two row lists: those needed while parameters are declared, or the
// rest. API objects are made the first time a row asks for their role and kept in _apiObjects, so
// rows that name the same role share one object, across both passes too.
void QVExtendaSharedBase::registerRows(bool remaining)
{
    using Role = QVExtendaAPIManager::Role;
    auto objectFor = [this](Role role) -> QVExtendaAPIObject* {
        // The handler is owned by _handler and not by the map, so it is answered before a slot is
        // looked up.
        if (role == Role::parameterHandler)
            return _handler.get();
        std::unique_ptr<QVExtendaAPIObject>& slot = _apiObjects[static_cast<int>(role)];
        if (!slot) {
            switch (role) {
            case Role::versioning: slot = std::make_unique<QVExtendaVersioningAPI>(*this); break;
            // It keeps a raw pointer to the handler. Replacing _handler after this point would
            // leave that pointer dangling.
            case Role::dynamicParameter: slot = std::make_unique<ExtendaAPIHandler>(_handler.get()); break;
            case Role::timing: slot = std::make_unique<QVExtendaTimingAPI>(this); break;
            case Role::threeD: slot = std::make_unique<QVExtenda3DAPI>(); break;
            case Role::pixelTransforms: slot = std::make_unique<QVFxPixelTransformsHandler>(); break;
            case Role::hostPrivate: slot = std::make_unique<QVExtendaHostPrivateAPI>(this); break;
            case Role::colorGamut: slot = std::make_unique<QVExtendaColorGamutHandler>(this); break;
            case Role::temporalImage: slot = std::make_unique<QVExtendaTemporalImageHandler>(this); break;
            case Role::customParameterAction: slot = std::make_unique<QVExtendaCustomParameterActionAPI>(this); break;
            case Role::lighting: slot = std::make_unique<QVFxLightingAPIHandler>(this); break;
            case Role::path: slot = std::make_unique<QVExtendaPathHandler>(this); break;
            case Role::appearance: slot = std::make_unique<QVFxAppearanceAPI>(); break;
            case Role::parameterHandler: break;
            }
        }
        return slot.get();
    };
    _apiManager->registerRows(remaining ? QVExtendaAPIManager::remainingHandlerRows()
                                        : QVExtendaAPIManager::parameterHandlerRows(),
                              _modern, objectFor);
}

// Takes the plug-in side down in the reverse of its making. The plug-in object goes first, while
// the API manager it was created with still exists; then the registrations, the API objects they
// point to, the manager, and at last the plug-in description that _class may have come from. It
// works on a half-built instance and can run twice, since each pointer is tested or already empty.
void QVExtendaSharedBase::release()
{
    if (_object && _class)
        _class->destroy(_object);
    _object = nullptr;
    _class = nullptr;
    _sessionID = 0;
    if (_apiManager)
        _apiManager->unregisterInstanceProtocols();
    _apiObjects.clear();
    _apiManager.reset();
    _plugIn.reset();
    // The cached property map is a plain heap object owned by this instance. References handed out
    // by staticProperties() end here.
    delete _properties.exchange(nullptr);
}

QVExtendaSharedBase::~QVExtendaSharedBase()
{
    // Work that setConnectionInvalid() has posted may still be waiting in the main loop. It holds
    // its own reference to this flag and returns without touching the instance once the flag is
    // false, so the flag has to change before anything is taken apart.
    _alive->store(false);
    // The plug-in may let go of GL objects as it goes.
    std::optional<qvx::ThreadContextScope> context;
    // The GL context is entered only when there is an object to destroy. Being declared outside
    // the test, it stays current until release() has finished.
    if (_object)
        context.emplace();
    release();
}

// The role is a Role value as an integer, or -1 for the principal. Null means that no such object
// was made. The parameter handler is not found this way, because it lives in _handler.
QVExtendaAPIObject* QVExtendaSharedBase::getAPIObject(int role) const
{
    auto it = _apiObjects.find(role);
    return it == _apiObjects.end() ? nullptr : it->second.get();
}

QVExtendaTemporalImageHandler* QVExtendaSharedBase::getTemporalImageHandler() const
{
    auto it = _apiObjects.find(static_cast<int>(QVExtendaAPIManager::Role::temporalImage));
    return it == _apiObjects.end() ? nullptr : dynamic_cast<QVExtendaTemporalImageHandler*>(it->second.get());
}

// Answers true at once for plug-ins without a service, so callers can ask before a call into the
// plug-in without testing its kind. For a service it starts the process if needed and tells
// whether it runs.
bool QVExtendaSharedBase::restartPluginXPCIfNecessary() const
{
    const auto* bundle = dynamic_cast<const QVExtendaBundlePlugIn*>(_plugIn.get());
    if (!bundle || !bundle->record().service)
        return true;
    return ADNPlugInService::forPlugIn(bundle->record()).ensureRunning();
}

// The capabilities are kept for the whole process and not per instance. construct() fills them
// only while none are set, so the first out-of-process plug-in to be made supplies the registry
// they are read from.
void QVExtendaSharedBase::setupRemoteHostCapabilities(const ADNAPIAccessing* registry)
{
    FxHostCapabilities capabilities = FxHostCapabilities::initWithAPIManager(registry);
    std::shared_ptr<rt::Bundle> main = rt::Bundle::mainBundle();
    capabilities.hostID = FxHostCapabilities::hostIDForBundleIdentifier(main ? main->identifier() : std::string());
    capabilities.hostVersion = QVExtendaHostPropertiesAPI::kHostVersion;
    capabilities.hostVersion = capabilities.hostVersionNumber();
    // The properties of the registry's host-properties object (the shared
    // one every instance registers).
    const auto* properties =
        registry ? dynamic_cast<const QVExtendaHostPropertiesAPI*>(fxAPI<FxHostPropertiesAPI>(registry)) : nullptr;
    capabilities.hostProperties = (properties ? *properties : QVExtendaHostPropertiesAPI::sharedHostPropertiesAPI())
                                      .hostProperties();
    capabilities.apiManager = nullptr; // the registry goes with its instance
    FxHostCapabilities::setRemoteHostCapabilities(std::move(capabilities));
}

// Makes the object in the plug-in's process and fills _sessionID. The callback holds a bare
// pointer to this instance and leads to setConnectionInvalid(). A plug-in without a service gives
// false and leaves the reason untouched.
bool QVExtendaSharedBase::setupPluginConnection(std::string* reason)
{
    const auto* bundle = dynamic_cast<const QVExtendaBundlePlugIn*>(_plugIn.get());
    if (!bundle || !bundle->record().service)
        return false;
    _object = ADNPlugInService::forPlugIn(bundle->record())
                  .createPlugIn(_apiManager.get(), &_sessionID, reason,
                                [this](bool tellUser) { setConnectionInvalid(tellUser); });
    if (!_object)
        return false;
    // With a class entry for remote objects, release() and destroyPluginInstance() can destroy
    // them by the same call as objects made in this process.
    _class = &ADNPlugInService::remoteClassEntry(ADNPlugInService::isGeneratorOnly(bundle->record()));
    return true;
}

// A session of zero means no remote connection is held, and that counts as valid. Otherwise the
// service is asked by the plug-in's UUID rather than by session.
bool QVExtendaSharedBase::isConnectionValid() const
{
    if (_sessionID == 0)
        return true;
    return ADNPlugInService::connectionIsStillValid(getPluginUUID().toUTF8());
}

void QVExtendaSharedBase::disableRootChannel()
{
    _handler->softDisableAllChannels();
}

// The window a sheet can hang on, or null when the application has no interface, the effect is in
// no scene or document, or no window hook is installed. Callers have to handle null.
const void* QVExtendaSharedBase::documentWindow() const
{
    if (theApp && theApp->noUI)
        return nullptr;
    const QVScene* scene = _handler->scene();
    const QVDocument* document = scene ? scene->getDocument() : nullptr;
    const QVObjCDocument* windowDocument = document ? document->getObjCDocument() : nullptr;
    const rt::DocumentWindowHooks& windows = rt::Document::windowHooks();
    return windowDocument && windows.windowForSheet ? windows.windowForSheet(*windowDocument) : nullptr;
}

// Deals with a plug-in process that has failed: the effect and its channels are disabled, the
// scene is marked, and the user is told if asked for. It may be called from any thread; the work
// itself goes to the main loop when there is one and the caller is on another thread.
void QVExtendaSharedBase::setConnectionInvalid(bool tellUser)
{
    // The exchange is atomic, so when several threads notice the failure together one of them goes
    // on and the others return. The flag is not cleared here, which makes it one report per
    // instance.
    if (_connectionInvalidReported.exchange(true))
        return;
    const auto* bundle = dynamic_cast<const QVExtendaBundlePlugIn*>(_plugIn.get());
    // The name is taken now and copied into the work, which may run later, when the plug-in
    // description could be gone.
    const std::string name = bundle ? bundle->record().displayName : _name.toUTF8();
    auto work = [this, alive = _alive, tellUser, name] {
        if (!alive->load())
            return;
        if (RBPlexaEffect* effect = getPlexaEffect()) {
            // The effect is locked while it is disabled. The lock ends with this block, before
            // channels and scene are touched and before an alert is built.
            const RBPlexaEffectLock lock(effect, true);
            effect->disableMisbehavingPlugin(name);
        }
        disableRootChannel();
        // The scene's frame scheduling answers its abort token from now on.
        if (QVScene* scene = _handler->scene())
            scene->setHasMisbehavingPlugins(true);
        if (!tellUser)
            return;
        // The application itself and the host editing application name the
        // plug-in's failure; any other host (an export) gets the texts that
        // say its work goes on.
        const std::shared_ptr<HostBridge> host = HostBridge::current();
        const bool hosted = host && host->isHosted();
        const bool hostEditor = hosted && host->isEditingApp();
        const std::string title =
            QVLocalizedString(!hosted || hostEditor ? "Extenda Misbehaving Message Text"
                                                    : "Extenda Misbehaving Message Text Share")
                .toUTF8();
        std::string text = QVLocalizedString(!hosted ? "Extenda Misbehaving Informative Text"
                                                     : "Extenda Misbehaving Infomative Text Share")
                               .toUTF8();
        // Only the first placeholder is replaced; a text without one is shown as it stands.
        if (const auto at = text.find("%@"); at != std::string::npos)
            text.replace(at, 2, name);
        rt::Alert alert;
        alert.title = title;
        alert.message = title;
        alert.informativeText = text;
        if (!documentWindow() && !hostEditor) {
            // A process without a window to show it on tells the user
            // through the system log.
            rt::Log::warning(title + " " + text);
            return;
        }
        // Shown from the main loop, outside the render or edit that found
        // the plug-in misbehaving: as a sheet on the document's window, or
        // modally in the host editing application without one.
        auto show = [this, alive, alert = std::move(alert)] {
            // This runs in a later turn of the loop, so the instance is tested again. If it has
            // gone meanwhile, the alert still appears, modally, because its texts were moved into
            // the closure.
            const void* window = alive->load() ? documentWindow() : nullptr;
            if (window)
                rt::Interaction::current().beginSheet(alert, window, {});
            else
                rt::Interaction::current().runAlert(alert);
        };
        if (rt::MainLoop* loop = rt::MainLoop::main())
            loop->post(std::move(show));
        else
            show();
    };
    // On the main thread, or without a main loop, the work is done before this method returns.
    // From any other thread it is only queued, and the caller cannot count on the effect being
    // disabled yet.
    rt::MainLoop* loop = rt::MainLoop::main();
    if (loop && !rt::MainLoop::isMainThread())
        loop->post(std::move(work));
    else
        work();
}

// The application's registry wins over the shared default. The static_cast is not checked, so
// whatever is stored there has to be a QVEffectPlugInManager.
QVEffectPlugInManager& QVExtendaSharedBase::plugInManager()
{
    if (theApp && theApp->effectPlugInRegistry)
        return *static_cast<QVEffectPlugInManager*>(theApp->effectPlugInRegistry);
    return QVDefaultEffectPlugInManager::shared();
}

// Turns a legacy filter name into a class name through the table, or else by putting "KOL" in
// front: "Smear" gives "KOLScrape", while a name missing from the table such as "Foo" gives
// "KOLFoo". It does not check that such a class exists; findPlugIn() does that by looking it up.
KWString QVExtendaSharedBase::getNewFilterName(const KWString& name)
{
    const std::string text = name.toUTF8();
    for (const auto& [legacy, className] : kTranslationTable)
        if (text == legacy)
            return KWString(className);
    return KWString("KOL") + name;
}

// Whole identifiers are compared, not prefixes. An identifier that merely starts like an in-house
// one counts as external and is then met by warnIfNecessary().
bool QVExtendaSharedBase::isInHouseBundle(const std::string& bundleIdentifier)
{
    for (const char* identifier : qvextenda::kInHouseBundleIdentifiers)
        if (bundleIdentifier == identifier)
            return true;
    return false;
}

std::mutex& QVExtendaSharedBase::warnMutex()
{
    // A static inside the function is made on first use, under the language's own guard, so the
    // mutex is ready even when the first caller runs during start-up.
    static std::mutex mutex;
    return mutex;
}

void QVExtendaSharedBase::forgetWarnings()
{
    std::lock_guard<std::mutex> lock(warnMutex());
    _warnList.clear();
}

// Warns once per bundle identifier about an external plug-in whose identifier starts with the
// maker's prefix. True means that this call logged the warning. It only logs: the plug-in goes on
// loading.
bool QVExtendaSharedBase::warnIfNecessary(const std::string& displayName, const std::string& bundleIdentifier)
{
    std::lock_guard<std::mutex> lock(warnMutex());
    // Looking backwards from position 0 can match only at the very start, which makes this a test
    // for the prefix.
    if (bundleIdentifier.rfind(qvextenda::kMakerPrefix, 0) != 0)
        return false;
    if (std::find(_warnList.begin(), _warnList.end(), bundleIdentifier) != _warnList.end())
        return false;
    rt::Log::warning("WARNING! 3rd Party Extenda \"" + displayName + "\" with invalid CFBundleIdentifier: " +
                     bundleIdentifier + ". This plug-in will be blocked in the future.");
    // The lock is held from the search to this line, so two threads that load the same bundle
    // cannot both warn.
    _warnList.push_back(bundleIdentifier);
    return true;
}

// Tries the most exact meaning first: UUID, class name, the two replacement tables, then the
// legacy name. A text shaped like a UUID that matches no plug-in still goes through the later
// steps. "Glint", if no class and neither replacement table has it, ends up as a search for
// "KOLDazzle". Null means nothing was found.
std::shared_ptr<const QVEffectPlugIn> QVExtendaSharedBase::findPlugIn(const KWString& identifier)
{
    if (identifier.empty())
        return nullptr;
    const QVEffectPlugInManager& manager = plugInManager();
    const std::string text = identifier.toUTF8();
    if (ADNPlugIn::isUUIDText(text))
        if (auto found = manager.findPlugInWithUUID(text))
            return found;
    if (auto found = manager.findPlugInWithClassName(text))
        return found;
    const char* replacement = QVCrystineReplacementEffect::CIClassNameToExtendaClassName(identifier);
    if (!replacement)
        replacement = QVCrystineReplacementGenerator::CIClassNameToExtendaClassName(identifier);
    // A name either table knows is served by its replacement or by nothing.
    if (replacement)
        return manager.findPlugInWithClassName(replacement);
    return manager.findPlugInWithClassName(getNewFilterName(identifier).toUTF8());
}

// Without a plug-in this is the identifier the instance was made with, which may be a class name
// instead of a UUID.
KWString QVExtendaSharedBase::getPluginUUID() const
{
    return _plugIn ? KWString(_plugIn->uuid()) : _identifier;
}

KWString QVExtendaSharedBase::getDisplayName() const
{
    const auto* bundle = dynamic_cast<const QVExtendaBundlePlugIn*>(_plugIn.get());
    return bundle ? KWString(bundle->record().displayName) : KWString();
}

KWString QVExtendaSharedBase::getPluginVersion() const
{
    if (!_plugIn)
        return KWString();
    const auto* bundle = dynamic_cast<const QVExtendaBundlePlugIn*>(_plugIn.get());
    return KWString(bundle ? bundle->record().version : _plugIn->versionProperty());
}

bool QVExtendaSharedBase::isPKPlugIn() const
{
    const auto* bundle = dynamic_cast<const QVExtendaBundlePlugIn*>(_plugIn.get());
    return bundle && bundle->record().service;
}

// One lock for the whole process, made on first use and shared by all instances.
QVExtendaRenderLock& QVExtendaSharedBase::serialRenderLock()
{
    static QVExtendaRenderLock lock;
    return lock;
}

// Destroys just the plug-in's object. Unlike release() it keeps the API manager, the plug-in
// description and the cached properties. From then on isExtendaPluginMissing() reports the plug-in
// as missing unless it is on the killed list.
void QVExtendaSharedBase::destroyPluginInstance()
{
    // The plug-in object is not released under a render of it: the lock its
    // renders hold when it cannot render thread-safely is taken first. Lock
    // order: the serial render lock before any instance lock. Every render
    // of a plug-in that cannot render thread-safely holds the serial lock,
    // a generator's its instance lock under it too; a render that pulls
    // another (a filter its input, a plug-in an image parameter's layer)
    // takes the serial lock again on its thread and the pulled generator's
    // instance lock under it. So instance locks are only taken under the
    // serial lock, and here too: the serial lock, then the instance lock.
    // Nothing is rendered while they are held.
    std::unique_lock<QVExtendaRenderLock> render(renderLock(), std::defer_lock);
    // Asked while the object still exists, because the answer depends on it and on the properties
    // it gives. The lock is created unlocked above so that it can be held to the end of the method
    // only where it is needed.
    if (!canRenderThreadSafely())
        render.lock();
    std::lock_guard<QVExtendaRenderLock> lock(_instanceLock);
    // The result is not used: the object is destroyed and the pointer cleared whether or not the
    // process could be started.
    restartPluginXPCIfNecessary();
    if (_object && _class)
        _class->destroy(_object);
    _object = nullptr;
    _pluginDestroyed = true;
}

// Does nothing when the object does not announce selector support or its process cannot be
// started; the caller is not told.
void QVExtendaSharedBase::setSelectorNameForParameterID(const std::string& selectorName, std::uint32_t parmId)
{
    if (!_object || !(_object->capabilities() & kFxCapability_PushButtonSelectors))
        return;
    if (restartPluginXPCIfNecessary())
        _object->addPushButtonSelector(selectorName.c_str(), parmId);
}

// Works from _name, which is the class name once the plug-in was found and the original identifier
// otherwise. Missing plug-ins can therefore match by the UUID or the name the project holds.
bool QVExtendaSharedBase::isPluginKilled() const
{
    const std::string name = _name.toUTF8();
    const bool isUUID = ADNPlugIn::isUUIDText(name);
    for (const KilledPlugin& row : killedPlugins)
        if ((isUUID && KilledPlugin::compareUUIDs(row.uuid, name) == 0) || name == row.name)
            return true;
    return false;
}

// Finishes an instance after construction: finds out whether it has on-screen controls, adds the
// publish checkbox where it applies, and completes the setup. It runs once; further calls return
// at the top.
void QVExtendaSharedBase::doPostConstructionActions()
{
    if (_postConstructionDone)
        return;
    _postConstructionDone = true;
    // Worked out afresh, also for a copy that took the source's value. A separate control plug-in
    // counts when its list of supported plug-ins names this one's UUID.
    _hasOSC = false;
    const std::string uuid = _plugIn ? _plugIn->uuid() : std::string();
    if (!uuid.empty()) {
        for (const auto& control : ADNAddonry::sharedAddonry().plugInsForProtocol("FxOnScreenControl")) {
            if (control->supportedPlugins.empty()) {
                rt::Log::warning("Unable to find any supported plug-ins for OSC: " + control->displayName);
                continue;
            }
            for (const std::string& supported : control->supportedPlugins)
                if (ADNPlugIn::isUUIDText(supported) && KilledPlugin::compareUUIDs(supported, uuid) == 0)
                    _hasOSC = true;
            if (_hasOSC)
                break;
        }
    }
    // Point parameters are enough for an on-screen control when no separate control plug-in was
    // found; _oscIsPoint tells the two cases apart.
    if (_hasOSC || _handler->hasPointParameters()) {
        if (!_hasOSC)
            _oscIsPoint = true;
        // Publishing is allowed unless the plug-in can be asked and says no. A plug-in that lacks
        // the capability, or whose process does not start, keeps the default.
        bool publishable = true;
        if (_object && (_object->capabilities() & kFxCapability_OSCIsPublishable) && restartPluginXPCIfNecessary())
            publishable = _object->oscIsPublishable();
        if (publishable && !getUsesDynamicParams())
            _handler->addPublishOSCCheckbox(QVExtendaParameterHandler::kPublishOSCID);
    }
    // construct() has saved the flags already for a new instance. They are saved again here
    // because the checkbox may have been added since.
    _handler->setDoneAddingParams(true);
    _handler->saveParameterFlags();
    completeConstruction();
}

// Lets the plug-in finish its initial setup and shows an error dialog when it reports failure.
void QVExtendaSharedBase::finishPluginSetup()
{
    if (_setupFinished || !_object || !(_object->capabilities() & kFxCapability_FinishInitialSetup))
        return;
    // Set before the call, so a setup that fails is not tried again and a call that comes back in
    // meanwhile returns at once.
    _setupFinished = true;
    FxError error{};
    bool finished = false;
    {
        // Values the plug-in sets while it finishes are its defaults, not keys.
        QVCoreGlobals::Scoped notRecording(&QVCoreGlobals::getAnimateFlag, &QVCoreGlobals::setAnimateFlag, false);
        restartPluginXPCIfNecessary();
        finished = _object->finishInitialSetup(&error);
    }
    // The block above has ended, so key recording is back to its former state before a dialog can
    // run.
    if (finished)
        return;
    std::string base = QVLocalizedString("Extenda::Error Base").toUTF8();
    if (const auto at = base.find("%@"); at != std::string::npos)
        base.replace(at, 2, getDisplayName().toUTF8());
    // A plug-in's error carries one text and its code: the code stands
    // where a reason would.
    const std::string message =
        error.description && *error.description
            ? base + "\n" + error.description + "\n" + "ExtendaErrorDomain " + std::to_string(error.code)
            : base + "\n" + QVLocalizedString("Extenda::No Error Reason").toUTF8();
    QVShowErrorDialog(QVLocalizedString("Extenda::Error Title"), KWString(message), false, nullptr);
}

// Passes parameter changes on to the plug-in and returns what the handler's sendNotifications()
// gives. At least one bit of 0xE must be set and 0x20000000 clear: 0x2 goes through, 0x1 and
// 0x20000002 return an empty list. The document must be ready and the plug-in must announce
// interest in changes.
std::vector<std::uint32_t> QVExtendaSharedBase::notify(std::uint32_t flags, const QVDocument* document)
{
    if (!_object || !(flags & 0xE) || (flags & 0x20000000))
        return {};
    if (!document || !document->isReady() || !(_object->capabilities() & kFxCapability_ParameterChanged))
        return {};
    // Held until the method returns, so the effect stays locked while the plug-in reacts.
    RBPlexaEffectLock lock(getPlexaEffect(), true);
    const bool recording = QVCoreGlobals::getAnimateFlag();
    // With 0x800000 set, values changed by the plug-in are not recorded as keys. Without it the
    // recording state stays what it was. The scope object puts the old state back on every way
    // out.
    QVCoreGlobals::Scoped keys(&QVCoreGlobals::getAnimateFlag, &QVCoreGlobals::setAnimateFlag,
                               (flags & 0x800000) ? false : recording);
    return _handler->sendNotifications(_object, document->getNotificationManager());
}

// Restores saved parameter flags only for documents up to version 5.4: 4.9 and 5.4 are restored,
// 5.5 and 6.0 are left alone. A scene without a document is ignored.
void QVExtendaSharedBase::didChangeChannelState(QVScene* scene, QVChannelBase* channel)
{
    const QVDocument* document = scene ? scene->getDocument() : nullptr;
    if (!document)
        return;
    const std::uint32_t major = document->getMajorVersion();
    if (major < 5 || (major == 5 && document->getMinorVersion() <= 4))
        _handler->restoreParameterFlagsForChannel(channel);
}

// Needs an on-screen control or a point parameter as well as the checkbox channel. Without the
// checkbox the answer is no. The value is read at time zero, so later keys on it do not count.
bool QVExtendaSharedBase::isOSCPublished() const
{
    if (!_hasOSC && !_handler->hasPointParameters())
        return false;
    const QVChannelBool* publish = _handler->publishOSCChannel();
    return publish && publish->getValueAsInt(kCMTimeZero) == 1;
}

// Falls back to square pixels, 1.0, when the plug-in's scene node is not a transform node or there
// is none.
double QVExtendaSharedBase::getExtendaPixelAspectRatio() const
{
    const auto* node = dynamic_cast<const QVTransformNode*>(getPlugInSceneNode());
    return node ? node->getPixelAspectRatio() : 1.0;
}

// A plug-in that was found, is not blocked and has not been destroyed is present. One on the
// killed list counts as not missing even when it was not found. Blocking overrides both. The name
// is written only when the answer is true.
bool QVExtendaSharedBase::isExtendaPluginMissing(KWString* name) const
{
    if ((_plugIn && !_pluginDestroyed && !_blocked) || (!_blocked && isPluginKilled()))
        return false;
    if (name)
        *name = _name;
    return true;
}

// Rebuilds a parameter channel from the project file when no plug-in has declared it, so that its
// values survive loading and saving. False means the element was not taken and nothing was added
// to the folder.
bool QVExtendaSharedBase::readMissingPluginParameter(KWSerializerReadStream& stream, KWStreamElement& element)
{
    QVChannelFolder* folder = _handler->currentFolder();
    if (!folder || element.getScopeTable() != kQVChannelScope || element.getTag() != kQVChannelScopeParameter)
        return false;
    std::uint32_t id = 0;
    std::uint32_t factoryNumber = 0;
    // The ID must be read before the folder is searched for it, which the order of these tests
    // ensures. An ID the folder already holds is refused, so no second channel is made for it.
    if (!stream.getAttributeAsUInt32(element, kQVParameterID, id) || folder->getChildWithID(id) ||
        !stream.getAttributeAsUInt32(element, kQVParameterFactoryID, factoryNumber))
        return false;
    // With dynamic parameters the host's standard channels come from the
    // file too, after the plug-in's.
    const bool standard = QVExtendaParameterHandler::isStandardID(id);
    // Older projects may hold the mix slider under an ID of its own above
    // the plug-in's range; the filter moves it back when the file ends.
    const bool hostRange = id > 9999;
    // With a plug-in present its own declarations rule, and only channels above 9999 are taken,
    // and only for plug-ins with dynamic parameters. Without a plug-in both ranges are taken.
    if (_plugIn && !(hostRange && getUsesDynamicParams()))
        return false;
    auto* factory = dynamic_cast<QVChannelFactory*>(QVFactories::getInstance().lookupFactory(factoryNumber));
    if (!factory)
        return false;
    KWString name;
    stream.getAttributeAsString(element, kQVParameterName, name);
    QVChannelBase* channel = factory->createChannel(name, id);
    if (!channel)
        return false;
    // The plug-in's parameters come before the host's, as when it was made.
    QVChannelBase* firstHostChannel = nullptr;
    for (QVChannelBase* child : folder->getChildren())
        if (child->getID() >= QVExtendaParameterHandler::kMixID &&
            child->getID() <= QVExtendaParameterHandler::kAbsolutePointsID) {
            firstHostChannel = child;
            break;
        }
    // In the file's order: after the parameter written before it, when
    // that one is in the folder (a second reading then keeps the order the
    // first writing made, whatever the plug-in declared in between).
    // The first one the file wrote was the folder's first: it goes first.
    QVChannelBase* previous = _lastParameterRead ? folder->getChildWithID(*_lastParameterRead) : nullptr;
    // Where the new channel goes, for IDs up to 9999: after the parameter read before it; first in
    // the folder if none was read yet; before the first host channel if the previous one is not in
    // this folder; otherwise at the end. IDs above 9999 go straight to the end.
    if (previous && !hostRange)
        folder->insertDescendantAfter(channel, previous);
    else if (!_lastParameterRead && !hostRange)
        folder->insertDescendantBefore(channel, nullptr);
    else if (firstHostChannel && !hostRange)
        folder->insertDescendantBefore(channel, firstHostChannel);
    else
        folder->push_back(channel);
    // Host channels are also made known to the handler, which would otherwise not know of a
    // channel added to the folder behind its back.
    if (standard)
        _handler->addHostChannel(id, channel);
    channel->parse(stream, element);
    return true;
}

// Gives the ID of a parameter element without consuming it or making a channel, and nothing for
// other elements or one without an ID.
std::optional<std::uint32_t> QVExtendaSharedBase::parameterElementID(KWSerializerReadStream& stream,
                                                                     KWStreamElement& element)
{
    if (element.getScopeTable() != kQVChannelScope || element.getTag() != kQVChannelScopeParameter)
        return std::nullopt;
    std::uint32_t id = 0;
    if (!stream.getAttributeAsUInt32(element, kQVParameterID, id))
        return std::nullopt;
    return id;
}

// --- What the renderer asks of the plug-in ---------------------------------------------------------

const QVExtendaSharedBase::PropertyMap& QVExtendaSharedBase::staticProperties() const
{
    static const PropertyMap empty;
    // The cache is filled once and read without a lock. The acquire here pairs with the release of
    // the exchange below, so a thread that sees the pointer also sees the finished map.
    if (const PropertyMap* cached = _properties.load(std::memory_order_acquire))
        return *cached;
    // The empty answer is not cached. A later call can still fill the cache once an object exists.
    if (!_object)
        return empty;
    PropertyCollector collector;
    _object->properties(collector);
    auto* fresh = new PropertyMap(std::move(collector.values));
    const PropertyMap* expected = nullptr;
    // Two threads may both have asked the plug-in and built a map. The one whose exchange succeeds
    // publishes its map; for the other, the failed exchange has put the winner's pointer into
    // expected.
    if (_properties.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel))
        return *fresh;
    // Another thread filled the cache first: keep its map.
    delete fresh;
    return *expected;
}

// Keeps a property the plug-in did not give apart from one it gave as zero.
std::optional<double> QVExtendaSharedBase::getStaticProperty(const std::string& key) const
{
    const PropertyMap& properties = staticProperties();
    auto found = properties.find(key);
    if (found == properties.end())
        return std::nullopt;
    return found->second;
}

// Looks a property up in a fixed order: the plug-in description if there is no object, then the
// static properties, then the dynamic ones for this time. A static value therefore hides a dynamic
// one of the same name. Dynamic values are not cached, so each such request is a call into the
// plug-in.
std::optional<double> QVExtendaSharedBase::getDynamicPropertyAtTime(const std::string& key, const CMTime& t) const
{
    if (!_plugIn)
        return std::nullopt;
    if (!_object)
        return _plugIn->property(key, t, *this);
    if (std::optional<double> value = getStaticProperty(key))
        return value;
    if (!_implementsDynamicProperties)
        return std::nullopt;
    restartPluginXPCIfNecessary();
    PropertyCollector collector;
    FxTime time{};
    CMTime media = t;
    // Only one form of the time is filled in. The rational one is passed as a pointer to a local
    // copy and is valid just for the call.
    if (_handler->usesRationalTime())
        time.time = &media;
    else
        time.frame = _handler->mediaTimeToFrame(t);
    FxError error{};
    // Failure can be told by the return value or by an error code; either makes the property count
    // as absent.
    if (!_object->dynamicProperties(collector, time, &error) || error.code != 0)
        return std::nullopt;
    auto dynamic = collector.values.find(key);
    if (dynamic == collector.values.end())
        return std::nullopt;
    return dynamic->second;
}

bool QVExtendaSharedBase::GetBooleanProperty(const std::string& key, const CMTime& t) const
{
    return getDynamicPropertyAtTime(key, t).value_or(0.0) != 0.0;
}

int QVExtendaSharedBase::GetIntegerProperty(const std::string& key, const CMTime& t) const
{
    // The fraction is cut off, not rounded: 2.9 gives 2. An absent property gives 0.
    return static_cast<int>(getDynamicPropertyAtTime(key, t).value_or(0.0));
}

bool QVExtendaSharedBase::usesRationalTime() const { return _handler->usesRationalTime(); }

// Reports the plug-in's own static claim only. canRenderThreadSafely() is wider, since it also
// accepts in-house bundles without that claim.
bool QVExtendaSharedBase::isThreadSafe() const { return getStaticProperty("IsThreadSafe").value_or(0.0) != 0.0; }

// Also false when there is no object or its process cannot be started, so false does not prove
// that the picture is constant.
bool QVExtendaSharedBase::variesOverTime() const
{
    if (!_object || !restartPluginXPCIfNecessary())
        return false;
    return _object->variesOverTime();
}

// The value is written only when the property exists, and null may be passed to ask merely whether
// it does.
bool QVExtendaSharedBase::staticProperty(const char* key, double* value) const
{
    const PropertyMap& properties = staticProperties();
    auto found = properties.find(key);
    if (found == properties.end())
        return false;
    if (value)
        *value = found->second;
    return true;
}

// An absent property reads as 0.0 here. The typed questions that follow build on this, so what a
// plug-in does not mention counts as unsupported or zero.
double QVExtendaSharedBase::propertyValue(const char* key, const CMTime& t) const
{
    return getDynamicPropertyAtTime(key, t).value_or(0.0);
}

int QVExtendaSharedBase::getPixelTransformSupport(const CMTime& t) const
{
    return static_cast<int>(propertyValue("PixelTransformSupport", t));
}

bool QVExtendaSharedBase::doesTransformFromLocalToScreenSpace(const CMTime& t) const
{
    return propertyValue("TransformsFromLocalToScreenSpace", t) != 0.0;
}

bool QVExtendaSharedBase::doesSupportLargeRenderScale(const CMTime& t) const
{
    return propertyValue("SupportsLargeRenderScale", t) != 0.0;
}

bool QVExtendaSharedBase::doesSupportStableAnimation(const CMTime& t) const
{
    return propertyValue("SupportsStableAnimation", t) != 0.0;
}

bool QVExtendaSharedBase::doesSupportNimbrelRendering(const CMTime& t) const
{
    return propertyValue("SupportsNimbrelRendering", t) != 0.0;
}

bool QVExtendaSharedBase::supportsInternalMixing(const CMTime& t) const
{
    return propertyValue("SupportsInternalMixing", t) != 0.0;
}

bool QVExtendaSharedBase::doesHaveInputSizeLimit(const CMTime& t) const
{
    return propertyValue("InputSizeLimit", t) != 0.0;
}

int QVExtendaSharedBase::getDesiredColorInfo(const CMTime& t) const
{
    return static_cast<int>(propertyValue("DesiredProcessingColorInfo", t));
}

KWColorSpaceHandle QVExtendaSharedBase::getDesiredColorSpace(const CMTime& t,
                                                             const KWColorSpaceHandle& workingSpace) const
{
    return QVExtenda_ColorInfoToColorSpace(getDesiredColorInfo(t), FxColorPrimariesForPlugIn(t), workingSpace);
}

bool QVExtendaSharedBase::isPixelIndependent(const CMTime& t) const
{
    return propertyValue("PixelIndependent", t) != 0.0;
}

bool QVExtendaSharedBase::isPositionIndependent(const CMTime& t) const
{
    return propertyValue("PositionIndependent", t) != 0.0;
}

// The test is the other way round from its neighbours: a plug-in that says nothing about remapping
// time counts as time independent.
bool QVExtendaSharedBase::isTimeIndependent() const { return propertyValue("MayRemapTime", kCMTimeZero) == 0.0; }

bool QVExtendaSharedBase::canRenderThreadSafely() const
{
    // In-house bundle plug-ins are written for concurrent renders; classes
    // built into the process say so themselves.
    const bool inHouseBundle = _object && !_external && _plugIn && !_plugIn->inProcessClass();
    return inHouseBundle || propertyValue("IsThreadSafe", kCMTimeZero) != 0.0;
}

bool QVExtendaSharedBase::implementsBlendOptions() const
{
    return (_plugIn && _plugIn->implementsBlendOptions()) ||
           (_object && (_object->capabilities() & kFxCapability_BlendOptions));
}

// Leaves the rectangle as the caller passed it.
void QVExtendaSharedBase::getPlugInBounds(KWRect<double>&, const QVRenderState&) {}

// --- Dynamic parameters in the project file ------------------------------------------------------

namespace {

// Tags of the dynamic parameter section, shared by the writer and the parser. The numbers are
// stored in project files, so changing one makes existing projects unreadable in that place. 110,
// 111 and 113 are attributes of a declaration; the others are elements. Red, green and blue must
// stay consecutive because the parser calculates with them.
enum : std::uint32_t {
    kDynamicChannels = 21000,
    kDynamicParameter = 20000,
    kDynamicName = 110,
    kDynamicID = 111,
    kDynamicFactoryID = 113,
    kDynamicMin = 21001,
    kDynamicMax = 21002,
    kDynamicSliderMin = 21003,
    kDynamicSliderMax = 21004,
    kDynamicCoarseDelta = 21005,
    kDynamicFineDelta = 21006,
    kDynamicMenuOption = 21007,
    kDynamicDefault = 21008,
    kDynamicDefaultRed = 21009,
    kDynamicDefaultGreen = 21010,
    kDynamicDefaultBlue = 21011,
    kDynamicDefaultAlpha = 21012,
    kDynamicDefaultX = 21013,
    kDynamicDefaultY = 21014,
    kDynamicGroupEnd = 21015,
};

/// Kinds written as one parameter although they are folders of components.
bool isSingleParameter(const QVChannelBase& channel)
{
    // The writer and the parser both ask this and have to agree. A compound kind left out of the
    // list would be written as a group, and its declaration would be dropped when the file is read
    // again.
    return dynamic_cast<const QVChannelColorNoAlpha*>(&channel) || dynamic_cast<const QVChannelPositionPercent*>(&channel) ||
           dynamic_cast<const QVChannelGradient*>(&channel) || dynamic_cast<const QVChannelHistogram*>(&channel) ||
           dynamic_cast<const QVChannelFontBase*>(&channel);
}

// Kinds that are stored with a range, a slider range, steps and a default. The writer and the
// parser cast to QVChannel on the strength of this test alone, so a kind added here has to derive
// from QVChannel.
bool isPlainValueChannel(const QVChannelBase& channel)
{
    return dynamic_cast<const QVChannelAngle*>(&channel) || dynamic_cast<const QVChannelUint32*>(&channel) ||
           dynamic_cast<const QVChannelPercent*>(&channel) || dynamic_cast<const QVChannelDouble*>(&channel);
}

void writeNumber(KWSerializerWriteStream& stream, std::uint32_t tag, double value)
{
    stream.startElement(tag);
    stream.writeValue(value);
    stream.endElement();
}

// Reads one component's default from inside a compound channel. A channel that is no folder, or
// has no such component, gives 0.0.
double componentDefault(const QVChannelBase& compound, std::uint32_t id)
{
    const auto* folder = dynamic_cast<const QVChannelFolder*>(&compound);
    const auto* component = folder ? dynamic_cast<const QVChannel*>(folder->getChildWithID(id)) : nullptr;
    return component ? component->getDefaultValue() : 0.0;
}

void setComponentDefault(QVChannelBase& compound, std::uint32_t id, double value)
{
    auto* folder = dynamic_cast<QVChannelFolder*>(&compound);
    if (auto* component = folder ? dynamic_cast<QVChannel*>(folder->getChildWithID(id)) : nullptr) {
        component->setDefaultValue(value);
        // The reset comes after the new default is set, so that it works from the new value and
        // not the old one.
        component->reset();
    }
}

} // namespace

// Writes the declarations in a scope of their own, by which the parser recognises them. A null
// root gives an empty section.
void QVExtendaSharedBase::writeDynamicParams(KWSerializerWriteStream& stream, QVChannelFolder* root)
{
    stream.pushScope(QVDynamicChannelsScope);
    stream.startElement(kDynamicChannels);
    if (root)
        writeFolder(stream, *root);
    stream.endElement();
    stream.popScope();
}

// Walks the folder in its own order and calls itself again through writeDynamicParameterGroup()
// for each group, so nested groups are written in place.
void QVExtendaSharedBase::writeFolder(KWSerializerWriteStream& stream, QVChannelFolder& folder)
{
    for (QVChannelBase* child : folder.getChildren()) {
        const std::uint32_t id = child->getID();
        // The host's standard channels are not the plug-in's.
        if (QVExtendaParameterHandler::isStandardID(id))
            continue;
        // Leaves out channels that the handler does not hold under this ID, since no declaration
        // stands behind them.
        if (_handler->channelWithID(id) != child)
            continue;
        auto* folderChild = dynamic_cast<QVChannelFolder*>(child);
        if (folderChild && !isSingleParameter(*child))
            writeDynamicParameterGroup(stream, *folderChild);
        else
            writeDynamicParameterChannel(stream, *child);
    }
}

// Opens the parameter element and leaves it open. The caller adds the details and must end it.
void QVExtendaSharedBase::writeDynamicParameterHeader(KWSerializerWriteStream& stream, QVChannelBase& channel)
{
    stream.startElement(kDynamicParameter);
    stream.writeAttribute(kDynamicName, channel.getName());
    stream.writeAttribute(kDynamicID, channel.getID());
    // The factory number stays out of hash streams, so the hash does not depend on it. In a real
    // file it is required: the parser skips a declaration that lacks it.
    if (!stream.isHashStream()) {
        QVFactory* factory = channel.getFactoryForSerialization(stream, false);
        if (factory && factory->fileRefID() != 0)
            stream.writeAttribute(kDynamicFactoryID, factory->fileRefID());
    }
}

void QVExtendaSharedBase::writeDynamicParameterGroup(KWSerializerWriteStream& stream, QVChannelFolder& folder)
{
    writeDynamicParameterHeader(stream, folder);
    writeFolder(stream, folder);
    // The parser handles elements one at a time and is not told when one closes, so the end of a
    // group is written as an element of its own. Its value is not looked at. A group 5 holding 6
    // is written as 5, then 6, then this marker.
    writeNumber(stream, kDynamicGroupEnd, 0);
    stream.endElement();
}

// Declarations name their factories by number, so the factories of the declared parameters are
// marked as needing to be saved along with the project. Plug-ins with fixed parameters write no
// declarations and are left out.
void QVExtendaSharedBase::markDynamicParameterFactoriesForSerialization()
{
    if (!getUsesDynamicParams())
        return;
    for (std::uint32_t id : _handler->parameterIDs())
        if (QVChannelBase* channel = _handler->channelWithID(id))
            if (QVFactory* factory = channel->getFactory())
                factory->setNeedsSaving(true);
}

// Writes one declaration with the details its kind needs. Gradients, histograms and fonts have no
// branch here, so they are written with the header alone.
void QVExtendaSharedBase::writeDynamicParameterChannel(KWSerializerWriteStream& stream, QVChannelBase& channel)
{
    writeDynamicParameterHeader(stream, channel);
    if (isPlainValueChannel(channel)) {
        const auto& value = static_cast<const QVChannel&>(channel);
        // The bounds go before the default because the parser applies elements as they arrive and
        // holds a default to the bounds of that moment. A default of 300 in a range up to 500
        // needs the 500 to be in place first.
        writeNumber(stream, kDynamicMin, value.getMin());
        writeNumber(stream, kDynamicMax, value.getMax());
        writeNumber(stream, kDynamicSliderMin, value.getSliderMin());
        writeNumber(stream, kDynamicSliderMax, value.getSliderMax());
        writeNumber(stream, kDynamicCoarseDelta, value.getCoarseStep());
        writeNumber(stream, kDynamicFineDelta, value.getFineStep());
        writeNumber(stream, kDynamicDefault, value.getDefaultValue());
    } else if (const auto* toggle = dynamic_cast<const QVChannelBool*>(&channel)) {
        writeNumber(stream, kDynamicDefault, toggle->getDefaultValue());
    } else if (const auto* menu = dynamic_cast<const QVChannelEnum*>(&channel)) {
        const std::string items = menu->getStrings().toUTF8();
        std::size_t start = 0;
        while (!items.empty()) {
            // The menu's items are one text split at semicolons: "A;B;C" gives three option
            // elements. The last item has no semicolon after it, which ends the loop; an empty
            // text writes no option at all.
            const std::size_t end = items.find(';', start);
            stream.startElement(kDynamicMenuOption);
            stream.writeValue(KWString(items.substr(start, end == std::string::npos ? std::string::npos : end - start)));
            stream.endElement();
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        writeNumber(stream, kDynamicDefault, menu->getDefaultValue());
    } else if (dynamic_cast<const QVChannelColorNoAlpha*>(&channel)) {
        writeNumber(stream, kDynamicDefaultRed, componentDefault(channel, QVChannelColorNoAlpha::kRedID));
        writeNumber(stream, kDynamicDefaultGreen, componentDefault(channel, QVChannelColorNoAlpha::kGreenID));
        writeNumber(stream, kDynamicDefaultBlue, componentDefault(channel, QVChannelColorNoAlpha::kBlueID));
        // A colour with alpha passes the outer test too, so the fourth component is written only
        // after this narrower one.
        if (dynamic_cast<const QVChannelColor*>(&channel))
            writeNumber(stream, kDynamicDefaultAlpha, componentDefault(channel, QVChannelColor::kAlphaID));
    } else if (dynamic_cast<const QVChannelPositionPercent*>(&channel)) {
        writeNumber(stream, kDynamicDefaultX, componentDefault(channel, QVChannel2D::kXID));
        writeNumber(stream, kDynamicDefaultY, componentDefault(channel, QVChannel2D::kYID));
    }
    stream.endElement();
}

void QVExtendaSharedBase::pushDynamicParamScope(KWSerializerReadStream& stream)
{
    stream.pushScope(QVDynamicChannelsScope);
}

// Takes one element of the declarations section per call. _currentDynamicChannel carries the state
// between calls: a declaration sets it, and the details that follow apply to it. True means the
// element was used up, also when it was ignored; false means it belongs to another scope.
bool QVExtendaSharedBase::parseDynamicParamElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    if (element.getScopeTable() != QVDynamicChannelsScope) {
        // The descriptions are over: a group they left open ends with them,
        // so the values that follow find their channels where they are.
        _handler->endAllParameterSubGroups();
        return false;
    }
    QVChannelBase* current = _currentDynamicChannel;
    // Null unless the current channel is a plain value, so range and step elements that follow a
    // menu or a colour are ignored.
    auto* plain = current && isPlainValueChannel(*current) ? static_cast<QVChannel*>(current) : nullptr;
    double number = 0.0;
    // An unreadable number leaves the setting concerned as the factory made it.
    const bool isNumber = element.getAsDouble(number);
    switch (element.getTag()) {
    case kDynamicParameter: {
        // Cleared before anything can fail. Otherwise the details of a declaration that is skipped
        // would be applied to the parameter before it.
        _currentDynamicChannel = nullptr;
        std::uint32_t id = 0;
        std::uint32_t factoryNumber = 0;
        KWString name;
        if (!stream.getAttributeAsUInt32(element, kDynamicID, id) ||
            !stream.getAttributeAsUInt32(element, kDynamicFactoryID, factoryNumber))
            return true;
        // The host's own IDs are never declared (they are not written so):
        // a declaration of one would make a second channel of a host ID
        // that the next writing leaves out.
        if (QVExtendaParameterHandler::isStandardID(id))
            return true;
        stream.getAttributeAsString(element, kDynamicName, name);
        auto* factory = dynamic_cast<QVChannelFactory*>(QVFactories::getInstance().lookupFactory(factoryNumber));
        QVChannelBase* channel = factory ? factory->createChannel(name, id) : nullptr;
        if (!channel)
            return true;
        // A plug-in declares groups and the single kinds below, never another
        // compound (a position, a scale): opened as a group, its own members
        // would be taken for declarations.
        if (channel->isCompoundChannel() && !isSingleParameter(*channel)) {
            // The channel is in no folder yet, so nobody else would delete it.
            delete channel;
            return true;
        }
        // A parameter element the file gave before this declaration (one out
        // of place among the declarations) made a channel of this ID that no
        // declaration owns: the declaration replaces it, as a later
        // declaration replaces an earlier one, so the folder never holds two
        // parameters of one ID and every reading declares the same one.
        if (QVChannelFolder* into = _handler->currentFolder())
            if (QVChannelBase* undeclared = into->getChildWithID(id); undeclared && !_handler->holdsChannel(undeclared))
                into->deleteDescendant(undeclared);
        // Compound kinds written as one parameter are read as one: opening
        // them as a group would put the parameters after them inside.
        auto* folder = dynamic_cast<QVChannelFolder*>(channel);
        if (folder && !isSingleParameter(*channel)) {
            // The handler now puts the declarations that follow inside this group until its end
            // marker comes. The current channel stays null, since a group has no details of its
            // own.
            _handler->addExistingGroup(folder);
        } else {
            _handler->addExistingChannel(channel);
            _currentDynamicChannel = channel;
        }
        return true;
    }
    case kDynamicMin:
    case kDynamicMax:
        if (plain && isNumber) {
            if (element.getTag() == kDynamicMin)
                plain->setMin(number);
            else
                plain->setMax(number);
            // The default keeps to the new bounds as a default read from the
            // file would: a parameter whose default is missing or unreadable
            // then writes the same default every time it is read again.
            plain->setDefaultValue(plain->getDefaultValue());
        }
        return true;
    case kDynamicSliderMin:
        if (plain && isNumber)
            plain->setSliderMin(number);
        return true;
    case kDynamicCoarseDelta:
        if (plain && isNumber)
            plain->setCoarseStep(number);
        return true;
    case kDynamicFineDelta:
        if (plain && isNumber)
            plain->setFineStep(number);
        return true;
    case kDynamicSliderMax:
        if (plain && isNumber)
            plain->setSliderMax(number);
        return true;
    case kDynamicMenuOption: {
        KWString text;
        if (auto* menu = dynamic_cast<QVChannelEnum*>(current); menu && element.getAsString(text)) {
            // Options are joined again in the form the writer split: "A" and then "B", added to an
            // empty list, give "A;B".
            const KWString items = menu->getStrings();
            menu->setStrings(items.empty() ? text : items + KWString(";") + text);
        }
        return true;
    }
    case kDynamicDefault:
        if (isNumber) {
            // Only plain values, checkboxes and menus take this element. Colours and positions
            // have elements for each component.
            if (auto* value = dynamic_cast<QVChannel*>(current);
                value && (plain || dynamic_cast<QVChannelBool*>(current) || dynamic_cast<QVChannelEnum*>(current))) {
                value->setDefaultValue(number);
                value->reset();
            }
        }
        return true;
    case kDynamicDefaultRed:
    case kDynamicDefaultGreen:
    case kDynamicDefaultBlue:
        // The component is worked out from the tag: green is 21010 - 21009 = 1, so one above the
        // red component's ID. This relies on the tags and the component IDs following each other
        // in the same order.
        if (current && isNumber && dynamic_cast<QVChannelColorNoAlpha*>(current))
            setComponentDefault(*current, element.getTag() - kDynamicDefaultRed + QVChannelColorNoAlpha::kRedID, number);
        return true;
    case kDynamicDefaultAlpha:
        if (current && isNumber && dynamic_cast<QVChannelColor*>(current))
            setComponentDefault(*current, QVChannelColor::kAlphaID, number);
        return true;
    case kDynamicDefaultX:
    case kDynamicDefaultY:
        if (current && isNumber && dynamic_cast<QVChannelPositionPercent*>(current))
            setComponentDefault(*current, element.getTag() == kDynamicDefaultX ? QVChannel2D::kXID : QVChannel2D::kYID,
                                number);
        return true;
    case kDynamicGroupEnd:
        // Details that come after the end of a group must not reach the last parameter inside it.
        _currentDynamicChannel = nullptr;
        _handler->endParameterSubGroup();
        return true;
    // Unknown tags within the section are used up without effect, so the reading goes on with the
    // next element.
    default:
        return true;
    }
}

