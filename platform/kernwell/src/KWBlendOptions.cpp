#include <kernwell/KWBlendOptions.h>

KWBlendOptions::~KWBlendOptions() = default;
