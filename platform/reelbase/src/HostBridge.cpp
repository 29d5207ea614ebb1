// placeholder; replaced by the host-application layer sources
