#pragma once

#include <paneline/PanelineExport.h>

#include <functional>
#include <memory>
#include <string>

class QVChanLabelController;
class QVChannelBase;
class QVViewController;
class YNBuildContext;

/// How the kit finds the controller of a channel's row.
///
/// 1. A channel may name its controller class (the application answers the
///    name through the namer it installs; "" for none); the class is made
///    through the name → factory table that libraries fill at start-up.
/// 2. Else the application's component maker (the channel parameter,
///    channel inspector and label components up the channel's factory
///    chain), else the build context's own row maker.
/// 3. Else the kit's row for the channel's kind (makeKitRow).
///
/// Start-up fills the tables on the main thread; lookups run there too.
class PN_EXPORT QVControllerClasses {
public:
    using Factory = std::function<std::unique_ptr<QVViewController>(QVChannelBase* channel, YNBuildContext* context)>;
    using Namer = std::function<std::string(const QVChannelBase* channel)>;

    /// Registers (or replaces) the factory of the class `name`.
    static void registerClass(const std::string& name, Factory factory);
    static bool hasClass(const std::string& name);
    /// A new controller of the class `name`; null for an unknown name or a
    /// factory that makes nothing.
    static std::unique_ptr<QVViewController> create(const std::string& name, QVChannelBase* channel,
                                                    YNBuildContext* context);
    static void setNamer(Namer namer);
    /// The namer installed now (empty when none), so that a library can
    /// answer for its channels and hand the others on.
    static Namer namer();
    /// The class the channel names: its own parameter controller class once
    /// registered, else the namer's answer ("" for none).
    static std::string classNameForChannel(const QVChannelBase* channel);
    static void setComponentMaker(Factory maker);
    /// The row of step 2 (null when nothing makes one).
    static std::unique_ptr<QVViewController> makeComponentRow(QVChannelBase* channel, YNBuildContext* context);
    /// The label of a channel's row: the application's label maker may make
    /// it (null, or a controller that is no single channel's label: the
    /// kit's label).
    static void setLabelMaker(Factory maker);
    static std::unique_ptr<QVChanLabelController> makeLabel(QVChannelBase* channel, YNBuildContext* context);
    /// The heading of a folder row: the application's heading maker may
    /// make the folder's label (null: the kit's folder label).
    static void setHeadingMaker(Factory maker);
    static std::unique_ptr<QVViewController> makeHeading(QVChannelBase* folder, YNBuildContext* context);
    /// The heading row of a folder: makeHeading's, else the kit's folder
    /// label, one label column and one value column wide.
    static std::unique_ptr<QVViewController> makeFolderHeading(QVChannelBase* folder, YNBuildContext* context);
    /// The kit's own row for the channel's kind: a folder, a compound row, a
    /// slider, a check box, a colour well, a pop-up, a text field, a button;
    /// null for a channel of no kind the kit knows.
    static std::unique_ptr<QVViewController> makeKitRow(QVChannelBase* channel, YNBuildContext* context);
    /// Steps 1 to 3, then a plain labelled row.
    static std::unique_ptr<QVViewController> controllerForChan(QVChannelBase* channel, YNBuildContext* context);
};
