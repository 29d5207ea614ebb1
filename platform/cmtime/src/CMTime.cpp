// placeholder; replaced by the time library sources
