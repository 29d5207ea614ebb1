//!SIG 0x0 60 4 0 10 10 1 1
#define VX_DEPTH_Z 0
#define VX_BILINEAR 1
#define VX_STATIC 1
//!INCLUDE VxDepthDefocusDisk
