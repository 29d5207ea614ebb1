highp float lightPower(highp float x, highp float y)
{
    return x > 0.0 ? exp2(y * log2(x)) : (y == 0.0 ? 1.0 : 0.0);
}
highp vec3 safeNormalize(highp vec3 v)
{
    highp float l = length(v);
    return l > 0.0 ? v / l : vec3(0.0);
}
highp vec3 surfacePoint(highp vec4 m0, highp vec4 m1, highp vec4 m3)
{
    highp vec4 h = m0 * nb_TexCoord1.x + m1 * nb_TexCoord1.y + m3;
    highp float w = h.w < 0.0 ? min(h.w, -0.00001) : max(h.w, 0.00001);
    return h.xyz / w;
}
highp vec3 towardsLight(highp vec4 position, highp vec3 P, out highp float d)
{
    highp vec3 Lv = position.xyz - P;
    d = length(Lv);
    return d > 0.0 ? Lv / d : vec3(0.0);
}
highp float attenuation(highp vec4 a, highp float d, highp float start)
{
    highp float t = max(d - start, 0.0);
    return max(a.x + a.y * t + a.z * t * t, 0.00001);
}
highp float specular(highp vec3 N, highp vec3 L, highp float nl, highp vec4 eye, highp vec3 P, highp float shininess)
{
    highp vec3 V = safeNormalize(eye.xyz - P * eye.w);
    highp vec3 H = safeNormalize(V + L);
    highp float nh = max(dot(N, H), 0.0);
    return nl > 0.0001 ? lightPower(nh, shininess) : 0.0;
}
