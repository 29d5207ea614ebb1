#pragma once

#include <paramlink/QVChannelGradientPositioned.h>

/// The fill gradient of the text attributes: a positioned gradient whose
/// start and end points give its angle. It is the positioned gradient
/// itself, so files keep the positioned gradient's factory and elements.
using QVChannelGradientWithAngle = QVChannelGradientPositioned;
