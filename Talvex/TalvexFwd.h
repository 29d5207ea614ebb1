/*
 * Names the core framework's classes and the struct QVFactoryRow without defining them, so headers
 * can use pointers and references to them without their full headers.
 */
#pragma once

// Forward declarations of the core framework's types.

class QVApplication;
class QVDocument;
class QVObjectManipulator;
class QVSceneNode;
class QVTransformNode;
class QVElement;
class QVGroup;
class QVLayer;
class QVBehavior;
class QVChannelBehavior;
class QVEffect;
class QVStyle;
class QVMaterialBase;

class QVSceneNodeFactory;
class QVBehaviorFactory;
class QVChannelBehaviorFactory;
class QVEffectFactory;
class QVStyleFactory;
class QVMaterialFactory;
struct QVFactoryRow;
