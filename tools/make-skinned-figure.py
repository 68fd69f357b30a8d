#!/usr/bin/env python3
"""Writes a small skinned figure into a scene file: legs, torso and head, each a box bound to one bone of a
three-bone skeleton, and one clip that bends the figure sideways at the waist (and a little at the neck).

The entity (mesh, material, skeleton and animator records) replaces the scene's entity of the same name, or is
appended with the next free id; the scene's entity count follows.

  tools/make-skinned-figure.py SCENE [--name NAME] [--position X Y Z] [--bend DEGREES] [--seconds S]
                                     [--mode loop|pingpong|clamp] [--color R G B] [--glow]
"""

import argparse
import json
import math
import sys

# Bones stand on the figure's local y axis: hips at the feet, waist, neck.
BONES = [("hips", -1, 0.0), ("waist", 0, 0.9), ("neck", 1, 1.6)]
# (bone, half width, bottom, top, half depth) of each box.
SEGMENTS = [(0, 0.25, 0.0, 0.9, 0.15), (1, 0.3, 0.9, 1.6, 0.18), (2, 0.18, 1.6, 1.96, 0.18)]
PLAY_MODES = {"loop": 1, "pingpong": 2, "clamp": 3}

# Faces of a unit box: normal, then the two in-plane axes (u, v) so that u x v = normal.
FACES = [
    ((0, 0, 1), (1, 0, 0), (0, 1, 0)),
    ((0, 0, -1), (-1, 0, 0), (0, 1, 0)),
    ((1, 0, 0), (0, 0, -1), (0, 1, 0)),
    ((-1, 0, 0), (0, 0, 1), (0, 1, 0)),
    ((0, 1, 0), (1, 0, 0), (0, 0, -1)),
    ((0, -1, 0), (1, 0, 0), (0, 0, 1)),
]


def box_vertices(bone, half_width, bottom, top, half_depth, color):
    centre = (0.0, (bottom + top) / 2.0, 0.0)
    half = (half_width, (top - bottom) / 2.0, half_depth)
    vertices, indices = [], []
    for normal, u, v in FACES:
        base = len(vertices)
        for su, sv, uv in ((-1, -1, (0, 0)), (1, -1, (1, 0)), (1, 1, (1, 1)), (-1, 1, (0, 1))):
            position = [round(centre[i] + half[i] * (normal[i] + su * u[i] + sv * v[i]), 4) for i in range(3)]
            vertices.append({
                "position": position, "normal": list(normal), "uv": list(uv), "color": color + [1],
                "tangent": list(u) + [1], "boneWeights": [1, 0, 0, 0], "boneIndices": [bone, 0, 0, 0],
            })
        indices += [base, base + 1, base + 2, base, base + 2, base + 3]
    return vertices, indices


def z_turn(degrees):
    half = math.radians(degrees) / 2.0
    return [0, 0, round(math.sin(half), 7), round(math.cos(half), 7)]


def figure_records(bend, seconds, mode, color, glow):
    vertices, indices = [], []
    for bone, half_width, bottom, top, half_depth in SEGMENTS:
        v, i = box_vertices(bone, half_width, bottom, top, half_depth, color)
        indices += [index + len(vertices) for index in i]
        vertices += v
    mesh = {"vertices": vertices, "indices": indices,
            "subMeshes": [{"indexOffset": 0, "indexCount": len(indices), "materialSlot": 0, "name": "figure"}]}
    material = {"baseColor": color, "roughness": 0.7, "metallic": 0.0}
    if glow:
        material.update({"emissiveColor": color, "emissiveStrength": 1.0})
    bones = []
    for name, parent, height in BONES:
        parent_height = BONES[parent][2] if parent >= 0 else 0.0
        bones.append({"name": name, "parentIndex": parent, "bindPosition": [0, round(height - parent_height, 4), 0],
                      "bindRotation": [0, 0, 0, 1], "bindScale": [1, 1, 1],
                      "inverseBindMatrix": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -height, 0, 1]})
    skeleton = {"sourceAssetPath": "", "name": "figure", "bones": bones}
    times = [0, round(seconds, 4)]
    tracks = [{"boneName": "waist", "rotationTimes": times, "rotations": [z_turn(0), z_turn(bend)]},
              {"boneName": "neck", "rotationTimes": times, "rotations": [z_turn(0), z_turn(bend / 4.0)]}]
    animator = {"speed": 1, "currentAnimation": "bend",
                "animations": {"bend": {"duration": round(seconds, 4), "playMode": PLAY_MODES[mode],
                                        "tracks": tracks}}}
    return mesh, material, skeleton, animator


def dump_scene(scene):
    """The scene as the sample scenes are laid out (one space a level), the mesh one vertex a line."""
    placeholders = {}
    for entity in scene["entities"]:
        mesh = entity.get("mesh")
        if isinstance(mesh, dict) and isinstance(mesh.get("vertices"), list) and mesh["vertices"] and \
                "boneWeights" in mesh["vertices"][0]:
            key = "@@vertices-%d@@" % len(placeholders)
            placeholders[key] = mesh["vertices"]
            mesh["vertices"] = key
    text = json.dumps(scene, indent=1, ensure_ascii=False)
    for key, vertices in placeholders.items():
        lines = ",\n".join("     " + json.dumps(v, separators=(", ", ": ")) for v in vertices)
        text = text.replace('"%s"' % key, "[\n" + lines + "\n    ]")
    return text + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scene")
    parser.add_argument("--name", default="Bending Figure")
    parser.add_argument("--position", type=float, nargs=3, default=[0.0, 0.0, 0.0])
    parser.add_argument("--bend", type=float, default=60.0, help="waist turn about the figure's z axis, degrees")
    parser.add_argument("--seconds", type=float, default=1.5, help="clip length")
    parser.add_argument("--mode", choices=sorted(PLAY_MODES), default="pingpong")
    parser.add_argument("--color", type=float, nargs=3, default=[0.95, 0.55, 0.15])
    parser.add_argument("--glow", action="store_true", help="emissive in its own colour")
    args = parser.parse_args()

    with open(args.scene, encoding="utf-8") as f:
        scene = json.load(f)
    mesh, material, skeleton, animator = figure_records(args.bend, args.seconds, args.mode, args.color, args.glow)
    entities = scene.setdefault("entities", [])
    existing = [e for e in entities if e.get("name", {}).get("name") == args.name]
    entity = existing[0] if existing else {"id": max([e.get("id", 0) for e in entities] + [0]) + 1}
    entity.update({"name": {"name": args.name},
                   "transform": {"position": args.position, "rotation": [0, 0, 0, 1], "scale": [1, 1, 1]},
                   "mesh": mesh, "material": material, "skeleton": skeleton, "animator": animator})
    if not existing:
        entities.append(entity)
    scene["entityCount"] = len(entities)
    with open(args.scene, "w", encoding="utf-8") as f:
        f.write(dump_scene(scene))
    return 0


if __name__ == "__main__":
    sys.exit(main())
