/*
 * Supplies the default answers, so an implementer overrides just the menu queries it needs.
 */
#include <Talvex/Behaviors/QVAddRemoveChanIF.h>

QVAddRemoveChanIF::~QVAddRemoveChanIF() = default;

bool QVAddRemoveChanIF::arHideChannel(QVChannelBase*) { return false; }

bool QVAddRemoveChanIF::arDisableChannel(QVChannelBase*) { return false; }

bool QVAddRemoveChanIF::arAddSeparatorAfterChannel(QVChannelBase*) { return false; }
