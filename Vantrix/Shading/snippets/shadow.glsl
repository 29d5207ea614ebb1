// Shadow and depth-peel functions of the renderer's lights and materials.

// The fragment position in window coordinates over the viewport.
vec2 screenFragCoord()
{
    return gl_FragCoord.xy;
}

// 0.0 when the fragment lies behind the peeled layer, 1.0 otherwise.
float depthPeel(vec3 screenNDC, sampler2D depthMap)
{
    vec3 p = screenNDC * 0.5 + 0.5;
    float peeled = texture2D(depthMap, p.xy).r;
    return p.z > peeled + 0.00001 ? 1.0 : 0.0;
}

// The fragment's depth where it is kept by the peel, else the far plane,
// which the cleared depth buffer refuses: a peeled fragment writes neither
// colour nor depth.
float depthPeelDepth(float keep)
{
    return keep > 0.5 ? gl_FragCoord.z : 1.0;
}

// A 3x3 jittered percentage-closer lookup of a 2-D shadow map; the noise
// map rotates the kernel per pixel.
float sampleShadowJitter(vec3 shadowCoord, vec2 texPerPixel, sampler2D shadowMap, sampler2D noiseMap)
{
    vec2 noise = texture2D(noiseMap, gl_FragCoord.xy / 64.0).xy * 2.0 - 1.0;
    float lit = 0.0;
    for (int i = -1; i <= 1; i++) {
        for (int j = -1; j <= 1; j++) {
            vec2 offset = (vec2(float(i), float(j)) + noise * 0.5) * texPerPixel;
            float depth = texture2D(shadowMap, shadowCoord.xy + offset).r;
            lit += shadowCoord.z <= depth ? 1.0 : 0.0;
        }
    }
    return lit / 9.0;
}

// The same for a cube shadow map: the light-space direction is jittered
// within blurRadius and its depth projected through the light's matrix.
float sampleCubeShadowJitter(vec3 shadowCoord, vec2 blurRadius, mat4 lightProjectionMatrix,
                             samplerCubeShadow shadowMap, sampler2D noiseMap)
{
    vec2 noise = texture2D(noiseMap, gl_FragCoord.xy / 64.0).xy * 2.0 - 1.0;
    vec3 a = abs(shadowCoord);
    float major = max(a.x, max(a.y, a.z));
    vec4 clip = lightProjectionMatrix * vec4(0.0, 0.0, -major, 1.0);
    float depth = (clip.z / clip.w) * 0.5 + 0.5;
    vec3 side = normalize(cross(shadowCoord, abs(shadowCoord.y) < 0.99 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0)));
    vec3 up = normalize(cross(side, shadowCoord));
    float lit = 0.0;
    for (int i = -1; i <= 1; i++) {
        for (int j = -1; j <= 1; j++) {
            vec2 o = (vec2(float(i), float(j)) + noise * 0.5) * blurRadius * major;
            vec3 d = shadowCoord + side * o.x + up * o.y;
            lit += shadowCube(shadowMap, vec4(d, depth)).r;
        }
    }
    return lit / 9.0;
}
