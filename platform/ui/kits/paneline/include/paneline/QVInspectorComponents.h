#pragma once

// The inspector kit's own components: the row classes of the kit a channel
// may name as its controller class.

#include <paneline/PanelineExport.h>

#include <string>
#include <vector>

class PN_EXPORT QVInspectorComponents {
public:
    /// Registers the kit's own row classes by name in the controller-class
    /// table (QVControllerClasses): "QVChanLabelController",
    /// "QVFolderLabelController", "QVBlankController",
    /// "QVLabeledParamController" and "QVChanFolderController" (this one only
    /// for a folder: for any other channel it makes nothing, and the lookup
    /// goes on to the component and kit rows). A name already registered,
    /// by the application or an earlier call, is kept. Answers whether this
    /// call registered any. Runs at start-up, before the application's own
    /// components.
    static bool addComponents();
    /// The names addComponents registers, in its order.
    static const std::vector<std::string>& classNames();
};
