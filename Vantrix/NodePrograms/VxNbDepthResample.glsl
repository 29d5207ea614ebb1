//!SIG 0xffff 52 8 1 15 10 1 8
uniform defaultp sampler2D nb_Texture0;
uniform defaultp sampler2D nb_Texture1;
uniform defaultp sampler2D nb_Texture2;
uniform defaultp sampler2D nb_Texture3;
uniform defaultp sampler2D nb_Texture4;
uniform defaultp sampler2D nb_Texture5;
uniform defaultp sampler2D nb_Texture6;
uniform defaultp sampler2D nb_Texture7;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
uniform highp vec4 nb_ProgramLocal2;
uniform highp vec4 nb_ProgramLocal3;
uniform highp vec4 nb_ProgramLocal4;
uniform highp vec4 nb_ProgramLocal5;
uniform highp vec4 nb_ProgramLocal6;
uniform highp vec4 nb_ProgramLocal7;
uniform highp vec4 nb_ProgramLocal8;
uniform highp vec4 nb_ProgramLocal9;
uniform highp vec4 nb_ProgramLocal10;
uniform highp vec4 nb_ProgramLocal11;
uniform highp vec4 nb_ProgramLocal12;
uniform highp vec4 nb_ProgramLocal13;
uniform highp vec4 nb_ProgramLocal14;
varying highp vec4 nb_TexCoord0;
const highp vec4 c0 = vec4(0.0, 1.0, 0.0, 0.0);
//!INCLUDE VxNbDepthFocus
highp float vxLevel(highp float b, highp float t0, highp float t1)
{
    return clamp((b - t0) / (t1 - t0), c0.x, c0.y);
}
void main()
{
    highp vec4 p = vec4(nb_TexCoord0.xy, c0.x, c0.y);
    highp vec4 e = vxTransform(nb_ProgramLocal3, nb_ProgramLocal4, nb_ProgramLocal5, nb_ProgramLocal6, p);
    highp float d = max(length(e.xyz / e.w), c0.y);
    highp float b = vxFocusBlur(d, nb_ProgramLocal0);
    highp vec4 t0 = nb_ProgramLocal1;
    highp vec4 t1 = nb_ProgramLocal2;
    highp vec4 r0 = texture2D(nb_Texture0, (p.xy + nb_ProgramLocal9.xy) * nb_ProgramLocal9.zw);
    highp vec4 r1 = texture2D(nb_Texture1, (p.xy + nb_ProgramLocal7.xy) * nb_ProgramLocal7.zw);
    highp vec4 r2 = texture2D(nb_Texture2, (p.xy + nb_ProgramLocal8.xy) * nb_ProgramLocal8.zw);
    highp vec4 r3 = texture2D(nb_Texture3, (p.xy + nb_ProgramLocal10.xy) * nb_ProgramLocal10.zw);
    highp vec4 r4 = texture2D(nb_Texture4, (p.xy + nb_ProgramLocal11.xy) * nb_ProgramLocal11.zw);
    highp vec4 r5 = texture2D(nb_Texture5, (p.xy + nb_ProgramLocal12.xy) * nb_ProgramLocal12.zw);
    highp vec4 r6 = texture2D(nb_Texture6, (p.xy + nb_ProgramLocal13.xy) * nb_ProgramLocal13.zw);
    highp vec4 r7 = texture2D(nb_Texture7, (p.xy + nb_ProgramLocal14.xy) * nb_ProgramLocal14.zw);
    highp vec4 o;
    if (b >= t1.w)
        o = r7;
    else if (b >= t1.z)
        o = mix(r6, r7, vxLevel(b, t1.z, t1.w));
    else if (b >= t1.y)
        o = mix(r5, r6, vxLevel(b, t1.y, t1.z));
    else if (b >= t1.x)
        o = mix(r4, r5, vxLevel(b, t1.x, t1.y));
    else if (b >= t0.w)
        o = mix(r3, r4, vxLevel(b, t0.w, t1.x));
    else if (b >= t0.z)
        o = mix(r2, r3, vxLevel(b, t0.z, t0.w));
    else if (b >= t0.y)
        o = mix(r1, r2, vxLevel(b, t0.y, t0.z));
    else
        o = mix(r0, r1, vxLevel(b, t0.x, t0.y));
    gl_FragColor = o;
}
