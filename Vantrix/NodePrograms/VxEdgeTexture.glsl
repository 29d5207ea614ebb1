//!SIG 0 40 0 0 16 4 1 0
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
uniform highp vec4 nb_ProgramLocal15;
varying highp vec4 nb_TexCoord0;
// Sample i (0 to 63) of the profile, four to a parameter.
highp float profile(highp float i)
{
    highp float q = floor(i / 4.0);
    highp vec4 r = nb_ProgramLocal0;
    r = q > 1.0 - 0.5 ? nb_ProgramLocal1 : r;
    r = q > 2.0 - 0.5 ? nb_ProgramLocal2 : r;
    r = q > 3.0 - 0.5 ? nb_ProgramLocal3 : r;
    r = q > 4.0 - 0.5 ? nb_ProgramLocal4 : r;
    r = q > 5.0 - 0.5 ? nb_ProgramLocal5 : r;
    r = q > 6.0 - 0.5 ? nb_ProgramLocal6 : r;
    r = q > 7.0 - 0.5 ? nb_ProgramLocal7 : r;
    r = q > 8.0 - 0.5 ? nb_ProgramLocal8 : r;
    r = q > 9.0 - 0.5 ? nb_ProgramLocal9 : r;
    r = q > 10.0 - 0.5 ? nb_ProgramLocal10 : r;
    r = q > 11.0 - 0.5 ? nb_ProgramLocal11 : r;
    r = q > 12.0 - 0.5 ? nb_ProgramLocal12 : r;
    r = q > 13.0 - 0.5 ? nb_ProgramLocal13 : r;
    r = q > 14.0 - 0.5 ? nb_ProgramLocal14 : r;
    r = q > 15.0 - 0.5 ? nb_ProgramLocal15 : r;
    highp float k = i - 4.0 * q;
    return k < 0.5 ? r.x : k < 1.5 ? r.y : k < 2.5 ? r.z : r.w;
}
void main()
{
    highp vec2 p = floor(nb_TexCoord0.xy);
    highp float v = clamp(profile(p.x) * profile(p.y), 0.0, 1.0);
    bool inside = p.x >= 0.0 && p.y >= 0.0 && p.x < 64.0 && p.y < 64.0;
    gl_FragColor = vec4(inside ? v : 0.0);
}
