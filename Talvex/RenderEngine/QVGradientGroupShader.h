#pragma once

// The gradients live in the shapes framework; this path stays for the core's users.
#include <Contourkit/QVGradientGroupShader.h>
