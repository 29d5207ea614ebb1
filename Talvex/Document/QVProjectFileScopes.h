#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWScope.h>

// The vocabulary of the project file and of the XML of copied objects: every
// scope table of the core framework, in one place. Writers and readers push
// the table of what they write or read and then speak in tag numbers; the
// streams turn them into the names below and back.
//
// Names are exactly those of the files, including "courseDelta" and
// "mediaDileModifiedColumn". Tags are local to a table: "description" is 93
// in the document's table and 20 in the root table. Each table ends with an
// entry whose name is null.

/// The document: written by save and writeBody, read by the document.
QV_EXPORT extern const KWScope QVDocumentScope[];

/// The document's "template" element: written by writeBody, read by `DocTemplateParser`.
QV_EXPORT extern const KWScope TemplateScope[];

/// Children of a "factory" element; the readers of this system skip them.
QV_EXPORT extern const KWScope FactoryScope[];

/// The scene.
QV_EXPORT extern const KWScope QVSceneScope[];

/// Scene nodes, writing.
QV_EXPORT extern const KWScope QVSceneNodeWriteScope[];

/// Scene nodes, reading.
QV_EXPORT extern const KWScope QVSceneNodeReadScope[];

/// Elements.
QV_EXPORT extern const KWScope QVElementScope[];

/// Footage items.
QV_EXPORT extern const KWScope QVFootageScope[];

/// Image elements.
QV_EXPORT extern const KWScope QVImageElementScope[];

/// Groups.
QV_EXPORT extern const KWScope QVGroupScope[];

/// Effects.
QV_EXPORT extern const KWScope QVEffectScope[];

/// Behaviours.
QV_EXPORT extern const KWScope QVBehaviorScope[];

/// Audio layers.
QV_EXPORT extern const KWScope QVAudioLayerScope[];

/// Footage layers.
QV_EXPORT extern const KWScope QVFootageLayerScope[];

/// Transform nodes.
QV_EXPORT extern const KWScope QVTransformNodeScope[];

/// Transitive behaviours.
QV_EXPORT extern const KWScope QVTransitiveBehaviorScope[];

/// Time markers.
QV_EXPORT extern const KWScope QVTimeMarkerScope[];

/// Time-marker sets.
QV_EXPORT extern const KWScope QVTimeMarkerSetScope[];

/// Channel object roots.
QV_EXPORT extern const KWScope QVChannelObjectRootScope[];

/// Styles.
QV_EXPORT extern const KWScope QVStyleScope[];

/// Plug-in filters.
QV_EXPORT extern const KWScope QVFxFilterScope[];

/// Scene settings.
QV_EXPORT extern const KWScope QVSceneSettingsScope[];

/// Written by the pasteboard owner and the library's paste-entry writer; read by the primary-objects handler.
QV_EXPORT extern const KWScope QVScopePrimaryObjectsScope[];

/// Written as the row above; read by the primary-factories handler.
QV_EXPORT extern const KWScope QVScopePrimaryFactoriesScope[];

/// Written by the library's paste-entry writer; read by the probes and the paste reader.
QV_EXPORT extern const KWScope QVXMLRootScope[];

/// The probes' template parser.
namespace QVXMLHelpers {
QV_EXPORT extern const KWScope TemplateScope[];
}

/// The probes' scene-info parser.
namespace QVXMLHelpers {
QV_EXPORT extern const KWScope SceneScope[];
}

/// Export settings.
QV_EXPORT extern const KWScope QVExportSettingsScope[];

/// Layered materials.
QV_EXPORT extern const KWScope QVLayeredMaterialScope[];

/// Viewer states.
QV_EXPORT extern const KWScope QVViewerStateScope[];

/// Timeline state.
QV_EXPORT extern const KWScope QVTimelineStateScope[];

/// Guides.
QV_EXPORT extern const KWScope QVGuideScope[];

/// Guide sets.
QV_EXPORT extern const KWScope QVGuideSetScope[];

/// Project-panel state.
QV_EXPORT extern const KWScope QVProjectPanelStateScope[];

/// Shape behaviours.
QV_EXPORT extern const KWScope QVShapeBehaviorScope[];

/// Single-channel behaviours.
QV_EXPORT extern const KWScope QVChannelBehaviorScope[];

/// Layered-material sequence folders, writing.
QV_EXPORT extern const KWScope QVLayeredMaterialSequenceScope[];

/// Rotoshapes.
QV_EXPORT extern const KWScope QVRotoshapeScope[];

/// String enumeration channels.
QV_EXPORT extern const KWScope QVChannelStringEnumScope[];

/// Canvas state.
QV_EXPORT extern const KWScope QVCanvasStateScope[];

/// Inspector state.
QV_EXPORT extern const KWScope QVInspectorScope[];

/// Dynamic parameters of plug-ins.
QV_EXPORT extern const KWScope QVDynamicChannelsScope[];

/// Rigs.
QV_EXPORT extern const KWScope QVRigScope[];

/// Enumeration channels with a list.
QV_EXPORT extern const KWScope QVChannelEnumWithListScope[];

/// Publish settings.
QV_EXPORT extern const KWScope QVPublishSettingsScope[];

/// Material-layer sequence folders, writing.
QV_EXPORT extern const KWScope QVMaterialLayerSequenceScope[];

/// Rig widgets.
QV_EXPORT extern const KWScope QVRigWidgetScope[];

/// Materials.
QV_EXPORT extern const KWScope QVMaterialBaseScope[];

/// Link behaviours.
QV_EXPORT extern const KWScope QVLinkBehaviorScope[];

/// Project nodes.
QV_EXPORT extern const KWScope QVProjectNodeScope[];

/// Font channels.
QV_EXPORT extern const KWScope QVChannelFontBaseScope[];

