#version 330 core

in vec3 worldPosition;
in vec3 color;
flat in float index;

uniform vec4 overwriteColor;

out vec4 fragColor;

void main()
{
    if (index < 0.0)
        discard;

    // Round points: drop the corners of the point sprite.
    vec2 q = 2.0 * gl_PointCoord - 1.0;
    if (dot(q, q) > 1.0)
        discard;

    vec3 c = color;
    if (any(notEqual(overwriteColor.rgb, vec3(0.0))))
        c = overwriteColor.rgb;
    fragColor = vec4(c, 1.0);
}
