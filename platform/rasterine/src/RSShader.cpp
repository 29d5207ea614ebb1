// placeholder; replaced by the GL wrapper sources
