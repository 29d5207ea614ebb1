/*
 * Lookup tables that pair names from the project document with numbers, one table for each context
 * such as scene, layer or viewer. A row with a zero third value is a parent row that gives a name
 * its number; a row with a nonzero third value is a child row, which repeats the number of the
 * parent row above it. Within one table a pair of numbers belongs to one name, except for the two
 * spellings of 42 in QVSceneSettingsScope. Across tables the same number can mean different
 * things, so a number is meaningful only with its table. No row count is stored, so the null-name
 * row marks each table's end and must stay last.
 */
#include <Talvex/Document/QVProjectFileScopes.h>

// The name "version" occurs twice here, as 91/116 under qvml and as 94/0 in its own right, so a
// name alone does not settle which row applies; the parent does. The numbers for viewer, canvas,
// projectPanel, timeline and inspector come back as the first row of those panels' own state
// tables, so change both places together.
const KWScope QVDocumentScope[] = {
    {"xmeml", 90, 0},
    {"qvml", 91, 0},
    {"version", 91, 116},
    {"factory", 92, 0},
    {"id", 92, 111},
    {"uuid", 92, 117},
    {"scene", 60, 0},
    {"description", 93, 0},
    {"version", 94, 0},
    {"manufacturer", 95, 0},
    {"template", 21, 0},
    {"isEncodraDoc", 22, 0},
    {"build", 24, 0},
    {"displayversion", 36, 0},
    {"viewer", 83, 0},
    {"subview", 83, 9},
    {"canvas", 84, 0},
    {"projectPanel", 80, 0},
    {"timeline", 81, 0},
    {"curveeditor", 500, 0},
    {"inspector", 85, 0},
    {"RLTOriginated", 25, 0},
    {nullptr, 0, 0},
};

// Holds the same rows as QVXMLHelpers::TemplateScope, which is a separate object; an edit to one
// does not reach the other. Here theme is 35, while QVXMLRootScope gives theme 23.
const KWScope TemplateScope[] = {
    {"theme", 35, 0},
    {"flags", 37, 0},
    {nullptr, 0, 0},
};

// These three rows carry the numbers they have in QVDocumentScope, so 93 means description in
// either table. QVXMLRootScope differs, with description at 20.
const KWScope FactoryScope[] = {
    {"description", 93, 0},
    {"version", 94, 0},
    {"manufacturer", 95, 0},
    {nullptr, 0, 0},
};

// The names offset and duration depend on their parent: offset is 4/1 under timeRange and 5/1
// under playRange. Small numbers such as 1 for currentFrame are local to this table, while 60 and
// up for scene, layer and similar rows recur in other tables and must agree with them.
const KWScope QVSceneScope[] = {
    {"scene", 60, 0},
    {"layer", 61, 0},
    {"name", 61, 110},
    {"id", 61, 111},
    {"group", 63, 0},
    {"name", 63, 110},
    {"id", 63, 111},
    {"audio", 64, 0},
    {"name", 64, 110},
    {"id", 64, 111},
    {"footage", 66, 0},
    {"name", 66, 110},
    {"id", 66, 111},
    {"scenenode", 62, 0},
    {"factoryID", 62, 113},
    {"name", 62, 110},
    {"id", 62, 111},
    {"sceneSettings", 74, 0},
    {"exportSettings", 33, 0},
    {"publishSettings", 34, 0},
    {"currentFrame", 1, 0},
    {"currentObject", 2, 0},
    {"activeLayer", 3, 0},
    {"audioTracks", 6, 0},
    {"timeRange", 4, 0},
    {"offset", 4, 1},
    {"duration", 4, 2},
    {"playRange", 5, 0},
    {"offset", 5, 1},
    {"duration", 5, 2},
    {"timemarkerset", 72, 0},
    {"guideset", 75, 0},
    {"curvesets", 600, 0},
    {"selected", 600, 1},
    {"flags", 9, 0},
    {"renderModel", 10, 0},
    {"360ProjectMode", 11, 0},
    {nullptr, 0, 0},
};

// A superset of QVSceneNodeReadScope: it adds the object rows, such as layer, clip, mask and
// scenenode, to the rows found there. Shared rows have equal numbers in both, for example filter
// 68 and linkedobjects 201, and have to be kept equal for what is written under one table to match
// the other.
const KWScope QVSceneNodeWriteScope[] = {
    {"layer", 61, 0},
    {"name", 61, 110},
    {"id", 61, 111},
    {"group", 63, 0},
    {"name", 63, 110},
    {"id", 63, 111},
    {"footage", 66, 0},
    {"name", 66, 110},
    {"id", 66, 111},
    {"clip", 67, 0},
    {"name", 67, 110},
    {"id", 67, 111},
    {"videoClip", 79, 0},
    {"name", 79, 110},
    {"id", 79, 111},
    {"audio", 64, 0},
    {"name", 64, 110},
    {"id", 64, 111},
    {"audioTrack", 65, 0},
    {"name", 65, 110},
    {"id", 65, 111},
    {"audioClip", 80, 0},
    {"name", 80, 110},
    {"id", 80, 111},
    {"mask", 70, 0},
    {"factoryID", 70, 113},
    {"name", 70, 110},
    {"id", 70, 111},
    {"scenenode", 62, 0},
    {"factoryID", 62, 113},
    {"name", 62, 110},
    {"id", 62, 111},
    {"pluginName", 62, 118},
    {"pluginUUID", 62, 7},
    {"version", 62, 116},
    {"pluginVersion", 62, 8},
    {"pluginDynamicParams", 62, 9},
    {"flags", 200, 0},
    {"behavior", 69, 0},
    {"factoryID", 69, 113},
    {"name", 69, 110},
    {"id", 69, 111},
    {"filter", 68, 0},
    {"factoryID", 68, 113},
    {"name", 68, 110},
    {"id", 68, 111},
    {"pluginName", 68, 118},
    {"pluginUUID", 68, 7},
    {"version", 68, 116},
    {"pluginVersion", 68, 8},
    {"pluginDynamicParams", 68, 9},
    {"linkedobjects", 201, 0},
    {nullptr, 0, 0},
};

// Object rows such as scenenode, layer and mask are absent here, although QVSceneNodeWriteScope
// has them; mask is found in QVElementScope, for instance. A new row for node content generally
// needs an entry in both the read and write tables.
const KWScope QVSceneNodeReadScope[] = {
    {"flags", 200, 0},
    {"behavior", 69, 0},
    {"factoryID", 69, 113},
    {"name", 69, 110},
    {"id", 69, 111},
    {"filter", 68, 0},
    {"factoryID", 68, 113},
    {"name", 68, 110},
    {"id", 68, 111},
    {"pluginName", 68, 118},
    {"pluginUUID", 68, 7},
    {"version", 68, 116},
    {"pluginVersion", 68, 8},
    {"pluginDynamicParams", 68, 9},
    {"linkedobjects", 201, 0},
    {nullptr, 0, 0},
};

// The mask rows repeat those of QVSceneNodeWriteScope, with 70 for the parent and 113, 110 and 111
// for factoryID, name and id. The numbers 400 and 401 stay clear of the 200 and 201 used by the
// node tables.
const KWScope QVElementScope[] = {
    {"override", 400, 0},
    {"freezeKey", 401, 0},
    {"mask", 70, 0},
    {"factoryID", 70, 113},
    {"name", 70, 110},
    {"id", 70, 111},
    {nullptr, 0, 0},
};

// Numbers restart at 1 here, so they overlap with other tables: 1 is pathURL here, currentFrame in
// QVSceneScope and footageLayer in QVImageElementScope. Code that handles a number has to know
// which table produced it.
const KWScope QVFootageScope[] = {
    {"pathURL", 1, 0},
    {"relativeURL", 2, 0},
    {"missingWidth", 3, 0},
    {"missingHeight", 4, 0},
    {"missingDuration", 5, 0},
    {"creationDuration", 6, 0},
    {"mediaID", 7, 0},
    {"bookmark", 8, 0},
    {"relativeBookmark", 9, 0},
    {nullptr, 0, 0},
};

const KWScope QVImageElementScope[] = {
    {"footageLayer", 1, 0},
    {"numberOfPages", 2, 0},
    {"validTracks", 3, 0},
    {nullptr, 0, 0},
};

// Lists group, scenenode and layer, the kinds of object that also appear with these numbers in
// QVSceneNodeWriteScope. Row order differs between the two, version standing before pluginUUID
// here, but the numbers and not the positions identify a row.
const KWScope QVGroupScope[] = {
    {"group", 63, 0},
    {"name", 63, 110},
    {"id", 63, 111},
    {"scenenode", 62, 0},
    {"factoryID", 62, 113},
    {"name", 62, 110},
    {"id", 62, 111},
    {"pluginName", 62, 118},
    {"version", 62, 116},
    {"pluginUUID", 62, 7},
    {"pluginVersion", 62, 8},
    {"pluginDynamicParams", 62, 9},
    {"layer", 61, 0},
    {"name", 61, 110},
    {"id", 61, 111},
    {nullptr, 0, 0},
};

// Has version (68/116) but not pluginUUID, pluginVersion or pluginDynamicParams; QVFxFilterScope
// is the reverse. Both use 68 for filter, so the shared child rows mean the same in either.
const KWScope QVEffectScope[] = {
    {"filter", 68, 0},
    {"factoryID", 68, 113},
    {"name", 68, 110},
    {"id", 68, 111},
    {"pluginName", 68, 118},
    {"version", 68, 116},
    {nullptr, 0, 0},
};

const KWScope QVBehaviorScope[] = {
    {"behavior", 69, 0},
    {"factoryID", 69, 113},
    {"name", 69, 110},
    {"id", 69, 111},
    {nullptr, 0, 0},
};

// Pairs the generic scenenode rows with audioTrack. The track rows have no factoryID, unlike
// scenenode, where it is 62/113.
const KWScope QVAudioLayerScope[] = {
    {"scenenode", 62, 0},
    {"factoryID", 62, 113},
    {"name", 62, 110},
    {"id", 62, 111},
    {"audioTrack", 65, 0},
    {"name", 65, 110},
    {"id", 65, 111},
    {nullptr, 0, 0},
};

// Built like QVAudioLayerScope, with clip 67 in place of audioTrack 65.
const KWScope QVFootageLayerScope[] = {
    {"clip", 67, 0},
    {"name", 67, 110},
    {"id", 67, 111},
    {"scenenode", 62, 0},
    {"factoryID", 62, 113},
    {"name", 62, 110},
    {"id", 62, 111},
    {nullptr, 0, 0},
};

// 301 is ignoreBehaviorsBeforeID here but affectedNode in QVTransitiveBehaviorScope, and 300 is
// styleJitterRandomSeed in QVLayeredMaterialScope. These tables cannot be merged without
// renumbering.
const KWScope QVTransformNodeScope[] = {
    {"aspectRatio", 300, 0},
    {"ignoreBehaviorsBeforeID", 301, 0},
    {nullptr, 0, 0},
};

const KWScope QVTransitiveBehaviorScope[] = {
    {"affectedNode", 301, 0},
    {nullptr, 0, 0},
};

// The parent number 73 matches QVTimeMarkerSetScope, which lists the marker itself but none of its
// contents. Those, from inpoint to type, are numbered only in this table.
const KWScope QVTimeMarkerScope[] = {
    {"timemarker", 73, 0},
    {"inpoint", 1, 0},
    {"outpoint", 2, 0},
    {"label", 3, 0},
    {"comment", 4, 0},
    {"color", 5, 0},
    {"type", 6, 0},
    {nullptr, 0, 0},
};

const KWScope QVTimeMarkerSetScope[] = {
    {"timemarkerset", 72, 0},
    {"timemarker", 73, 0},
    {nullptr, 0, 0},
};

// Contains just the set row; the markers inside it are named by QVTimeMarkerSetScope, and their
// fields by QVTimeMarkerScope.
const KWScope QVChannelObjectRootScope[] = {
    {"timemarkerset", 72, 0},
    {nullptr, 0, 0},
};

const KWScope QVStyleScope[] = {
    {"style", 77, 0},
    {"factoryID", 77, 113},
    {"name", 77, 110},
    {"id", 77, 111},
    {nullptr, 0, 0},
};

const KWScope QVFxFilterScope[] = {
    {"filter", 68, 0},
    {"factoryID", 68, 113},
    {"name", 68, 110},
    {"id", 68, 111},
    {"pluginName", 68, 118},
    {"pluginUUID", 68, 7},
    {"pluginVersion", 68, 8},
    {"pluginDynamicParams", 68, 9},
    {nullptr, 0, 0},
};

// Numbers do not follow row order (pixelAspectRatio is 9 and the next row, gamut, is 46), so take
// an unused number for a new row instead of counting on from the last one. The colour parts are
// children of backgroundColor: red is 10/1 and alpha 10/4. A front-to-back search for 42 meets the
// Rlt spelling first, so keep that row ahead of its alias.
const KWScope QVSceneSettingsScope[] = {
    {"sceneSettings", 74, 0},
    {"width", 2, 0},
    {"height", 3, 0},
    {"duration", 4, 0},
    {"shouldOverrideRltDuration", 42, 0},
    // The other spelling of the same flag: read, never written.
    {"shouldOverrideRNDuration", 42, 0},
    {"frameRate", 5, 0},
    {"NTSC", 6, 0},
    {"pixelAspectRatio", 9, 0},
    {"gamut", 46, 0},
    {"workingGamut", 47, 0},
    {"viewGamut", 48, 0},
    {"backgroundColor", 10, 0},
    {"red", 10, 1},
    {"green", 10, 2},
    {"blue", 10, 3},
    {"alpha", 10, 4},
    {"audioChannels", 11, 0},
    {"audioBitsPerSample", 12, 0},
    {"audioSampleRate", 13, 0},
    {"lightingQuality", 28, 0},
    {"fieldRenderingMode", 15, 0},
    {"renderMethod", 19, 0},
    {"motionBlurSamples", 17, 0},
    {"motionBlurDuration", 18, 0},
    {"sharpScaling", 45, 0},
    {"startTimecode", 20, 0},
    {"presetPath", 25, 0},
    {"use3D", 27, 0},
    {"renderBackground", 29, 0},
    {"blendBackground", 36, 0},
    {"reflectionRecursionLimit", 35, 0},
    {"glyphOSCMode", 34, 0},
    {"backgroundMode", 38, 0},
    {"animateFlag", 39, 0},
    {"parameterGamma", 40, 0},
    {"parameterColorSpaceID", 41, 0},
    {"savePreviewMovie", 43, 0},
    {"project360Mode", 49, 0},
    {"introducesAlpha", 44, 0},
    {"antialiasing", 30, 0},
    {nullptr, 0, 0},
};

// Here id is a parent row of its own, 28/0, not the 111 child row used for objects elsewhere. Code
// that looks for 111 will not find it in this table.
const KWScope QVScopePrimaryObjectsScope[] = {
    {"primaryObjects", 27, 0},
    {"id", 28, 0},
    {nullptr, 0, 0},
};

// As in QVScopePrimaryObjectsScope, id and uuid have numbers of their own, 30 and 31, instead of
// the child values 111 and 117 they have under factory.
const KWScope QVScopePrimaryFactoriesScope[] = {
    {"primaryFactories", 29, 0},
    {"id", 30, 0},
    {"uuid", 31, 0},
    {nullptr, 0, 0},
};

// Gathers top-level names with the object kinds, but scenenode, behavior and mask have no row of
// their own. The "*" row, 200, has the same child values as filter, for example pluginUUID at 7,
// and comes after the named parents; keep it last so that a front-to-back search reaches specific
// names first. In the node tables 200 means flags.
const KWScope QVXMLRootScope[] = {
    {"xmeml", 90, 0},
    {"qvml", 91, 0},
    {"version", 91, 116},
    {"description", 20, 0},
    {"factory", 92, 0},
    {"id", 92, 111},
    {"uuid", 92, 117},
    {"sceneSettings", 74, 0},
    {"primaryObjects", 27, 0},
    {"primaryFactories", 29, 0},
    {"template", 21, 0},
    {"isEncodraDoc", 22, 0},
    {"theme", 23, 0},
    {"scene", 60, 0},
    {"layer", 61, 0},
    {"name", 61, 110},
    {"id", 61, 111},
    {"group", 63, 0},
    {"name", 63, 110},
    {"id", 63, 111},
    {"footage", 66, 0},
    {"name", 66, 110},
    {"id", 66, 111},
    {"clip", 67, 0},
    {"name", 67, 110},
    {"id", 67, 111},
    {"audio", 64, 0},
    {"name", 64, 110},
    {"id", 64, 111},
    {"audioTrack", 65, 0},
    {"name", 65, 110},
    {"id", 65, 111},
    {"videoClip", 79, 0},
    {"name", 79, 110},
    {"id", 79, 111},
    {"audioClip", 80, 0},
    {"name", 80, 110},
    {"id", 80, 111},
    {"filter", 68, 0},
    {"factoryID", 68, 113},
    {"name", 68, 110},
    {"id", 68, 111},
    {"pluginName", 68, 118},
    {"pluginUUID", 68, 7},
    {"pluginVersion", 68, 8},
    {"pluginDynamicParams", 68, 9},
    {"*", 200, 0},
    {"factoryID", 200, 113},
    {"name", 200, 110},
    {"id", 200, 111},
    {"pluginName", 200, 118},
    {"pluginUUID", 200, 7},
    {"pluginVersion", 200, 8},
    {"pluginDynamicParams", 200, 9},
    {nullptr, 0, 0},
};

namespace QVXMLHelpers {
// Inside this namespace the unqualified name TemplateScope finds this table and hides the global
// one. Both have equal rows, so a change to theme or flags belongs in both.
const KWScope TemplateScope[] = {
    {"theme", 35, 0},
    {"flags", 37, 0},
    {nullptr, 0, 0},
};
} // namespace QVXMLHelpers

namespace QVXMLHelpers {
// Narrow counterpart of QVSceneScope that knows sceneSettings alone, with the same number, 74.
const KWScope SceneScope[] = {
    {"sceneSettings", 74, 0},
    {nullptr, 0, 0},
};
} // namespace QVXMLHelpers

// The version row is a parent, 100/0, unlike the version child row 91/116 under qvml. Names shared
// with other tables have other numbers: fieldRenderingMode is 19 here and 15 in
// QVSceneSettingsScope.
const KWScope QVExportSettingsScope[] = {
    {"exportSettings", 33, 0},
    {"version", 100, 0},
    {"locationMode", 5, 0},
    {"resolutionMode", 10, 0},
    {"colorMode", 11, 0},
    {"premultiplyAlpha", 12, 0},
    {"renderQuality", 13, 0},
    {"textRenderQuality", 14, 0},
    {"useHighQualityResampling", 15, 0},
    {"useShapeAntialiasing", 16, 0},
    {"use3DIntersectionAntialiasing", 17, 0},
    {"fieldRenderingMode", 19, 0},
    {"motionBlurMode", 20, 0},
    {"frameBlendingMode", 21, 0},
    {"colorSpace", 22, 0},
    {"colorSpaceUserSetting", 23, 0},
    {"camera", 40, 0},
    {"lightingMode", 41, 0},
    {"shadowsMode", 42, 0},
    {"reflectionsMode", 43, 0},
    {"depthOfFieldMode", 44, 0},
    {nullptr, 0, 0},
};

const KWScope QVLayeredMaterialScope[] = {
    {"styleJitterRandomSeed", 300, 0},
    {nullptr, 0, 0},
};

// Child values here mostly continue the same numbering as the parents: position is 33 and its x, y
// and z are 34 to 36, then rotation is 37. Repeated names are told apart by parent, so x is 33/34
// under position and 42/43 under filmback, and zoom is 1/0 alone but 45/47 under panZoom. When
// adding a row, check both columns for numbers already taken.
const KWScope QVViewerStateScope[] = {
    {"viewer", 83, 0},
    {"subview", 83, 9},
    {"zoom", 1, 0},
    {"zoomMode", 2, 0},
    {"resolutionMode", 3, 0},
    {"viewmode", 4, 0},
    {"overlayOptions", 5, 0},
    {"oscOptions", 6, 0},
    {"compensateAspectRatio", 7, 0},
    {"renderFields", 9, 0},
    {"showMotionBlur", 10, 0},
    {"showFrameBlending", 11, 0},
    {"showLighting", 8, 0},
    {"showShadows", 26, 0},
    {"showReflection", 27, 0},
    {"showDepthOfField", 28, 0},
    {"panX", 12, 0},
    {"panY", 13, 0},
    {"keepCentered", 14, 0},
    {"renderFullView", 16, 0},
    {"renderQuality", 17, 0},
    {"dynamicResolution", 52, 0},
    {"textRenderQuality", 20, 0},
    {"showHighQualityResampling", 21, 0},
    {"showShapeAntialiasing", 22, 0},
    {"show3DIntersectionAntialiasing", 23, 0},
    {"cameraType", 29, 0},
    {"cameraName", 30, 0},
    {"camera", 31, 0},
    {"type", 31, 32},
    {"position", 33, 0},
    {"x", 33, 34},
    {"y", 33, 35},
    {"z", 33, 36},
    {"rotation", 37, 0},
    {"s", 37, 38},
    {"vx", 37, 39},
    {"vy", 37, 40},
    {"vz", 37, 41},
    {"filmback", 42, 0},
    {"x", 42, 43},
    {"y", 42, 44},
    {"panZoom", 45, 0},
    {"camera", 45, 46},
    {"zoom", 45, 47},
    {"mode", 45, 48},
    {"panX", 45, 49},
    {"panY", 45, 50},
    {"centered", 45, 51},
    {"mirrorHMD", 53, 0},
    {nullptr, 0, 0},
};

// in and out are children of displayRange, 9/1 and 9/2. The display names shared with
// QVProjectPanelStateScope are numbered differently: displayMasks is 4 here and 1 there.
const KWScope QVTimelineStateScope[] = {
    {"timeline", 81, 0},
    {"displayVideo", 1, 0},
    {"displayAudio", 2, 0},
    {"displayKeyframes", 3, 0},
    {"displayMasks", 4, 0},
    {"displayBehaviors", 5, 0},
    {"displayEffects", 6, 0},
    {"videoVerticalZoom", 7, 0},
    {"audioVerticalZoom", 8, 0},
    {"displayRange", 9, 0},
    {"in", 9, 1},
    {"out", 9, 2},
    {nullptr, 0, 0},
};

const KWScope QVGuideScope[] = {
    {"guide", 76, 0},
    {"location", 1, 0},
    {"vertical", 2, 0},
    {nullptr, 0, 0},
};

// Same split as for time markers: the set lists guide by number, and QVGuideScope numbers what a
// guide contains.
const KWScope QVGuideSetScope[] = {
    {"guideset", 75, 0},
    {"guide", 76, 0},
    {nullptr, 0, 0},
};

// Numbers fall in groups, with layer columns from 10, media columns from 30 and the rest from 1.
// Order is not numeric: mediaInUseColumn, 43, sits between 32 and 33.
const KWScope QVProjectPanelStateScope[] = {
    {"projectPanel", 80, 0},
    {"layersPreviewColumn", 10, 0},
    {"layersOpacityColumn", 11, 0},
    {"layersBlendColumn", 12, 0},
    {"displayMasks", 1, 0},
    {"displayBehaviors", 2, 0},
    {"displayEffects", 3, 0},
    {"layersVerticalZoom", 4, 0},
    {"mediaPreviewColumn", 30, 0},
    {"mediaTypeColumn", 31, 0},
    {"mediaDurationColumn", 32, 0},
    {"mediaInUseColumn", 43, 0},
    {"mediaFrameSizeColumn", 33, 0},
    {"mediaCompressorColumn", 34, 0},
    {"mediaDepthColumn", 35, 0},
    {"mediaFrameRateColumn", 36, 0},
    {"mediaDataRateColumn", 37, 0},
    {"mediaAudioRateColumn", 38, 0},
    {"mediaAudioFormatColumn", 39, 0},
    {"mediaFileSizeColumn", 40, 0},
    {"mediaFileCreatedColumn", 41, 0},
    {"mediaDileModifiedColumn", 42, 0},
    {"mediaVerticalZoom", 5, 0},
    {nullptr, 0, 0},
};

const KWScope QVShapeBehaviorScope[] = {
    {"affectedVertex", 801, 0},
    {nullptr, 0, 0},
};

// The four settings are children of channelBehavior, 71/1 to 71/4, so each has to be read together
// with 71; alone, 1 to 4 are parent numbers in several other tables.
const KWScope QVChannelBehaviorScope[] = {
    {"channelBehavior", 71, 0},
    {"affectingFactory", 71, 1},
    {"affectingChannel", 71, 2},
    {"sliderRange", 71, 3},
    {"excludeCompoundFlags", 71, 4},
    {nullptr, 0, 0},
};

// The value 110 plays two parts: as second value it is parameter, as third value it is name, so
// the name row reads 110/110. Compare the two columns separately. QVMaterialLayerSequenceScope has
// identical rows.
const KWScope QVLayeredMaterialSequenceScope[] = {
    {"parameter", 110, 0},
    {"factoryID", 110, 113},
    {"name", 110, 110},
    {"id", 110, 111},
    {"flags", 110, 112},
    {nullptr, 0, 0},
};

// flags is a child of vertex here, 605/502, next to index at 605/504, whereas the node tables have
// flags as a parent row, 200/0.
const KWScope QVRotoshapeScope[] = {
    {"vertex_folder", 800, 0},
    {"rotoshape", 601, 0},
    {"properties", 602, 0},
    {"curve_X", 603, 0},
    {"curve_Y", 604, 0},
    {"vertex", 605, 0},
    {"index", 605, 504},
    {"flags", 605, 502},
    {"is_rect", 606, 0},
    {"isShapeStyle", 607, 0},
    {"scenenode", 62, 0},
    {"factoryID", 62, 113},
    {"name", 62, 110},
    {"id", 62, 111},
    {nullptr, 0, 0},
};

// name is 170/1 here, not the usual child value 110. QVChannelEnumWithListScope also uses 170, but
// for entry, so only the table tells savedName from entry.
const KWScope QVChannelStringEnumScope[] = {
    {"savedName", 170, 0},
    {"name", 170, 1},
    {nullptr, 0, 0},
};

const KWScope QVCanvasStateScope[] = {
    {"canvas", 84, 0},
    {"layout", 1, 0},
    {"activeView", 2, 0},
    {nullptr, 0, 0},
};

// id is a child of collapseState, 1/1, paired with state at 1/2; the 111 used for object ids does
// not apply.
const KWScope QVInspectorScope[] = {
    {"inspector", 85, 0},
    {"collapseState", 1, 0},
    {"id", 1, 1},
    {"state", 1, 2},
    {nullptr, 0, 0},
};

// dynamicParameter keeps the common child values 110, 111 and 113, while limits, steps and
// defaults are separate parent rows from 21001 up. Colour and point defaults have a row per
// component, such as defaultRed 21009 and defaultX 21013, beside the single default, 21008.
const KWScope QVDynamicChannelsScope[] = {
    {"dynamicChannels", 21000, 0},
    {"dynamicParameter", 20000, 0},
    {"name", 20000, 110},
    {"id", 20000, 111},
    {"factoryID", 20000, 113},
    {"min", 21001, 0},
    {"max", 21002, 0},
    {"slidermin", 21003, 0},
    {"slidermax", 21004, 0},
    {"courseDelta", 21005, 0},
    {"fineDelta", 21006, 0},
    {"menuOption", 21007, 0},
    {"default", 21008, 0},
    {"defaultRed", 21009, 0},
    {"defaultGreen", 21010, 0},
    {"defaultBlue", 21011, 0},
    {"defaultAlpha", 21012, 0},
    {"defaultX", 21013, 0},
    {"defaultY", 21014, 0},
    {"groupEnd", 21015, 0},
    {nullptr, 0, 0},
};

const KWScope QVRigScope[] = {
    {"scenenode", 62, 0},
    {"factoryID", 62, 113},
    {"name", 62, 110},
    {"id", 62, 111},
    {nullptr, 0, 0},
};

const KWScope QVChannelEnumWithListScope[] = {
    {"entry", 170, 0},
    {"name", 170, 1},
    {"tag", 170, 2},
    {nullptr, 0, 0},
};

// The version row is 1/0 here and 100/0 in QVExportSettingsScope. A target is described by its
// children: channel 2/1, object 2/2 and name 2/3.
const KWScope QVPublishSettingsScope[] = {
    {"publishSettings", 34, 0},
    {"version", 1, 0},
    {"target", 2, 0},
    {"channel", 2, 1},
    {"object", 2, 2},
    {"name", 2, 3},
    {nullptr, 0, 0},
};

const KWScope QVMaterialLayerSequenceScope[] = {
    {"parameter", 110, 0},
    {"factoryID", 110, 113},
    {"name", 110, 110},
    {"id", 110, 111},
    {"flags", 110, 112},
    {nullptr, 0, 0},
};

const KWScope QVRigWidgetScope[] = {
    {"affecting", 700, 0},
    {"snapshot", 701, 0},
    {nullptr, 0, 0},
};

// 81 is timeline in QVDocumentScope and 200 is flags in the node tables, so material numbers must
// be resolved against this table.
const KWScope QVMaterialBaseScope[] = {
    {"material", 81, 0},
    {"factoryID", 81, 113},
    {"name", 81, 110},
    {"id", 81, 111},
    {"isNamed", 200, 0},
    {nullptr, 0, 0},
};

// The three ids under dynamicChannelIDSet are children, 1007/1030 to 1007/1032, while the similar
// offset, min and max refs are parents, 1020 to 1022. Mind the column: 1030 never stands as a
// second value here.
const KWScope QVLinkBehaviorScope[] = {
    {"sourceParentChannelRef", 1002, 0},
    {"expressionChannels", 1003, 0},
    {"sourceChannelRef", 1005, 0},
    {"targetChannelID", 1006, 0},
    {"offsetChannelRef", 1020, 0},
    {"minChannelRef", 1021, 0},
    {"maxChannelRef", 1022, 0},
    {"dynamicChannelIDSet", 1007, 0},
    {"offsetChannelID", 1007, 1030},
    {"rangeMinChannelID", 1007, 1031},
    {"rangeMaxChannelID", 1007, 1032},
    {nullptr, 0, 0},
};

const KWScope QVProjectNodeScope[] = {
    {"scenenode", 62, 0},
    {"factoryID", 62, 113},
    {"name", 62, 110},
    {"id", 62, 111},
    {nullptr, 0, 0},
};

// Extends the parameter rows of the sequence tables with font and defaultFont. Their numbers, 114
// and 115, are second values, so they do not clash with child values such as 113 for factoryID.
const KWScope QVChannelFontBaseScope[] = {
    {"parameter", 110, 0},
    {"factoryID", 110, 113},
    {"name", 110, 110},
    {"id", 110, 111},
    {"flags", 110, 112},
    {"font", 114, 0},
    {"defaultFont", 115, 0},
    {nullptr, 0, 0},
};
