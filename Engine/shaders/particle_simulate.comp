#version 450
// One pass over the whole particle pool per frame: live particles move under gravity and drag and age;
// the survivors' indices are appended to the alive list, whose count the frame reset to 0.
layout(local_size_x = 256) in;

struct Particle {
    vec4 positionLife; // xyz position, w seconds left (0 or less: dead)
    vec4 velocityAge;  // xyz velocity, w seconds lived
    vec4 color;
    vec4 sizeRotation; // x size, y rotation, z spin, w unused
};

layout(std430, binding = 0) buffer Particles { Particle particles[]; };
layout(std430, binding = 1) buffer AliveList {
    uint aliveCount;
    uint aliveIndices[];
};
layout(std140, binding = 2) uniform Emitter {
    vec4 gravityDeltaTime; // xyz gravity, w time step
    vec4 dragSpin;         // x drag per second
} emitter;

void main()
{
    const uint index = gl_GlobalInvocationID.x;
    if (index >= uint(particles.length())) {
        return;
    }
    Particle particle = particles[index];
    if (!(particle.positionLife.w > 0.0)) {
        return;
    }
    const float dt = max(emitter.gravityDeltaTime.w, 0.0);
    const float drag = clamp(emitter.dragSpin.x * dt, 0.0, 1.0);
    particle.velocityAge.xyz = (particle.velocityAge.xyz + emitter.gravityDeltaTime.xyz * dt) * (1.0 - drag);
    particle.positionLife.xyz += particle.velocityAge.xyz * dt;
    particle.positionLife.w -= dt;
    particle.velocityAge.w += dt;
    particle.sizeRotation.y += particle.sizeRotation.z * dt;
    particles[index] = particle;
    if (particle.positionLife.w > 0.0) {
        aliveIndices[atomicAdd(aliveCount, 1u)] = index;
    }
}
