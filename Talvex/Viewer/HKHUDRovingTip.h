#pragma once

#include <Talvex/UI/QVHUDRovingTip.h>

/// The canvas controls' roving tip under the control kit's name: the very
/// same shared HUD tip the rest of the interface shows (one class, one
/// shared tip and owner), so a control's tip and an overlay's never stand
/// side by side.
using HKHUDRovingTip = QVHUDRovingTip;
