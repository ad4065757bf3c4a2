#version 330 core

// Widens each line segment into a screen-space band of "linewidth" pixels
// (measured across a vertical line) made of two triangles.
layout(lines) in;
layout(triangle_strip, max_vertices = 6) out;

uniform mat4 viewportMatrix;
uniform float linewidth;

void main()
{
    vec4 left = viewportMatrix * vec4(-1.0, 0.0, 1.0, 1.0);
    vec4 right = viewportMatrix * vec4(1.0, 0.0, 1.0, 1.0);
    float screenWidth = abs(right.x / right.w - left.x / left.w);

    vec4 p0 = gl_in[0].gl_Position / gl_in[0].gl_Position.w;
    vec4 p2 = gl_in[1].gl_Position / gl_in[1].gl_Position.w;

    vec2 d = p2.xy - p0.xy;
    vec4 n = vec4(normalize(vec2(-d.y, d.x)) * linewidth / screenWidth, 0.0, 0.0);

    gl_Position = p0 - n;
    EmitVertex();
    gl_Position = p0 + n;
    EmitVertex();
    gl_Position = p2 - n;
    EmitVertex();
    EndPrimitive();

    gl_Position = p0 + n;
    EmitVertex();
    gl_Position = p2 + n;
    EmitVertex();
    gl_Position = p2 - n;
    EmitVertex();
    EndPrimitive();
}
