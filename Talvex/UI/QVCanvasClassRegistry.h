#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVUIObject.h>

#include <memory>
#include <string_view>

class HKHostDelegate;
class HKObjectDelegate;
class HKViewDelegate;
class QVChannelBase;
class QVGLViewer;

/// Makes one object of a canvas class (a tool, an onscreen control or an
/// overlay) with the delegates and channel the viewer hands its component.
using QVCanvasClassMaker = std::unique_ptr<QVUIObject> (*)(QVGLViewer* viewer, QVChannelBase* channel,
                                                           HKHostDelegate* host, HKViewDelegate* view,
                                                           HKObjectDelegate* object);

/// Registers the maker of a built canvas class under its class name; the
/// registered interface components whose rows make that class use it. A
/// later registration of the same name replaces the earlier one.
QV_EXPORT void QVRegisterCanvasClass(std::string_view className, QVCanvasClassMaker maker);
/// The maker of a class name, or none when the class is not built.
QV_EXPORT QVCanvasClassMaker QVCanvasClassMakerFor(std::string_view className);

/// A control class's own rule of whether it applies to the object owning
/// channel; delegate is a temporary object delegate for that channel (no
/// host, no view) for the classes whose rule asks the object through one,
/// null for the others.
using QVCanvasClassValidator = bool (*)(QVChannelBase* channel, HKObjectDelegate* delegate);

/// Registers a control class's rule under its class name (a later
/// registration replaces the earlier one).
QV_EXPORT void QVRegisterCanvasClassValidator(std::string_view className, QVCanvasClassValidator validator);
/// The rule of a class name, or none.
QV_EXPORT QVCanvasClassValidator QVCanvasClassValidatorFor(std::string_view className);

/// Registers Class, made with (host, view, object, channel), when the
/// framework loads. Use once per class, in the class's source file.
#define QV_REGISTER_CANVAS_CLASS(Class)                                                                          \
    static const bool Class##_canvasClassRegistered = [] {                                                       \
        QVRegisterCanvasClass(#Class, [](QVGLViewer*, QVChannelBase* channel, HKHostDelegate* host,             \
                                         HKViewDelegate* view,                                                  \
                                         HKObjectDelegate* object) -> std::unique_ptr<QVUIObject> {             \
            return std::make_unique<Class>(host, view, object, channel);                                         \
        });                                                                                                      \
        return true;                                                                                             \
    }()

/// Makes the options panel of a tool (the tool it is made for, not kept).
using QVToolOptionsMaker = std::unique_ptr<QVUIObject> (*)(QVUIObject* tool);

/// Registers the maker of a built tool-options class under its class name
/// (a later registration replaces the earlier one).
QV_EXPORT void QVRegisterToolOptionsClass(std::string_view className, QVToolOptionsMaker maker);
/// The maker of a class name, or none when the class is not built.
QV_EXPORT QVToolOptionsMaker QVToolOptionsMakerFor(std::string_view className);

/// Registers the options panel Class, made with the tool, when the
/// framework loads. Use once per class, in the class's source file.
#define QV_REGISTER_TOOL_OPTIONS_CLASS(Class)                                                                    \
    static const bool Class##_toolOptionsRegistered = [] {                                                       \
        QVRegisterToolOptionsClass(#Class, [](QVUIObject* tool) -> std::unique_ptr<QVUIObject> {                 \
            return std::make_unique<Class>(static_cast<void*>(tool));                                            \
        });                                                                                                      \
        return true;                                                                                             \
    }()
