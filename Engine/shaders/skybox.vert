#version 450
// The sky cube around the camera: the push block's viewProj has the view's translation removed, and the clip
// depth equals w, so the sky lies on the far plane.
layout(location = 0) in vec3 inPosition;
layout(location = 0) out vec3 fragTexCoord;

layout(push_constant) uniform SkyPush {
    mat4 viewProj;
} sky;

void main()
{
    fragTexCoord = inPosition;
    vec4 position = sky.viewProj * vec4(inPosition * 1000.0, 1.0);
    gl_Position = position.xyww;
}
