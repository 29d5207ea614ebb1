// placeholder; replaced by the factory sources
