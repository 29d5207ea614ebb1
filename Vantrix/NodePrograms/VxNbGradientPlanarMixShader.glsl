//!SIG 0x303 20 3 1 8 5 3 3
uniform defaultp sampler2D nb_Texture0;
uniform defaultp sampler2D nb_Texture1;
uniform defaultp sampler2D nb_Texture2;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
uniform highp vec4 nb_ProgramLocal2;
uniform highp vec4 nb_ProgramLocal3;
uniform highp vec4 nb_ProgramLocal4;
uniform highp vec4 nb_ProgramLocal5;
uniform highp vec4 nb_ProgramLocal6;
uniform highp vec4 nb_ProgramLocal7;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
varying highp vec4 nb_TexCoord2;
const highp vec4 c0 = vec4(0.0, 1.0, 0.5, 0.0);
//!INCLUDE VxNbDepthFocus
void main()
{
    highp vec4 p = vec4(nb_TexCoord2.xy, c0.x, c0.y);
    highp vec4 e = vxTransform(nb_ProgramLocal2, nb_ProgramLocal3, nb_ProgramLocal4, nb_ProgramLocal5, p);
    highp float d = e.y > c0.x ? abs(e.x / e.y) : c0.x;
    highp float blur = d > c0.x ? vxFocusBlur(d, nb_ProgramLocal6) : c0.x;
    highp float W = blur + nb_ProgramLocal1.w;
    highp float u = dot(nb_ProgramLocal0, p) / W + c0.z;
    highp float v = max(min(u * nb_ProgramLocal1.z + nb_ProgramLocal1.x, nb_ProgramLocal1.y), nb_ProgramLocal1.x);
    highp float f = texture2D(nb_Texture2, (vec2(v, nb_ProgramLocal1.y) + nb_ProgramLocal7.xy) * nb_ProgramLocal7.zw).x;
    highp vec4 a = texture2D(nb_Texture0, nb_TexCoord0.xy);
    highp vec4 b = texture2D(nb_Texture1, nb_TexCoord1.xy);
    gl_FragColor = a + f * (b - a);
}
