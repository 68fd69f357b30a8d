#pragma once

// The 2D drawables: sprites and their animations, tile maps, parallax backgrounds and rendered text.

#include "ECS/Components/ComponentValueTypes.h"

namespace Orvek::ECS {

/// A textured quad cut from a source rectangle of its image (in pixels), with an optional drop shadow.
struct Sprite2DComponent {
    std::string texturePath;
    std::string normalMapPath;
    float srcX = 0.0f;
    float srcY = 0.0f;
    float srcWidth = 0.0f;
    float srcHeight = 0.0f;
    Vector2 size{1.0f, 1.0f};
    Vector2 pivot{0.5f, 0.5f};
    Vector3 tint{1.0f, 1.0f, 1.0f};
    float alpha = 1.0f;
    int32_t sortingLayer = 0;
    int32_t orderInLayer = 0;
    bool flipX = false;
    bool flipY = false;
    bool visible = true;
    bool sourceDirty = true;   ///< the source rectangle changed since the render system last read it
    float textureWidth = 0.0f; ///< of the loaded image, filled by the render system
    float textureHeight = 0.0f;
    bool dropShadow = false;
    Vector2 shadowOffset{3.0f, -3.0f};
    Vector4 shadowColor{0.0f, 0.0f, 0.0f, 0.4f};
    float shadowScale = 1.0f;
};

/// One frame of an animated sprite: where it sits in the sprite's image and how long it shows.
struct SpriteFrame {
    float srcX = 0.0f;
    float srcY = 0.0f;
    float duration = 0.1f; ///< seconds
};

/// Steps the source rectangle of the same entity's Sprite2DComponent through its frames.
struct AnimatedSprite2DComponent {
    std::vector<SpriteFrame> frames;
    uint32_t currentFrame = 0;
    float frameTimer = 0.0f; ///< seconds on the current frame
    bool playing = true;
    bool loop = true;
    float playbackSpeed = 1.0f;
    bool frameChanged = false; ///< the frame advanced in this update
    bool finished = false;     ///< a non-looping animation reached its last frame
};

/// A grid of tile numbers over a tile-set image, with an optional per-cell collision mask.
struct TilemapComponent {
    std::vector<int32_t> tiles;
    uint32_t width = 0;  ///< tiles per row, at most 4096
    uint32_t height = 0; ///< rows, at most 4096
    std::string tilesetPath;
    float tileWidth = 16.0f; ///< in the tile-set image
    float tileHeight = 16.0f;
    uint32_t tilesetColumns = 16;
    float worldTileWidth = 1.0f;
    float worldTileHeight = 1.0f;
    bool hasCollision = false;
    std::vector<bool> collisionMask; ///< one flag per cell
    bool dirty = true;               ///< the render system rebuilds the mesh while set
};

struct ParallaxLayer {
    std::string texturePath;
    float distance = 1.0f;
    float speedMultiplier = 1.0f;
    Vector2 offset;
    Vector2 scale{1.0f, 1.0f};
    Vector3 tint{1.0f, 1.0f, 1.0f};
    float alpha = 1.0f;
    bool repeatX = true;
    bool repeatY = false;
    bool visible = true;
    int32_t sortOrder = 0;
};

/// Scrolling background layers.
struct ParallaxMachineComponent {
    std::vector<ParallaxLayer> layers;
    Vector2 origin;
    float globalSpeed = 1.0f;
    Vector2 autoScrollSpeed;
    bool enabled = true;
};

/// A string rendered with a font into a texture of its own.
struct TextComponent {
    std::string text;
    std::string fontPath;
    float fontSize = 32.0f;
    float wrapWidth = 512.0f;
    uint32_t textureWidth = 512;
    uint32_t textureHeight = 512;
    Vector3 textColor{1.0f, 1.0f, 1.0f};
    Vector3 bgColor{0.0f, 0.0f, 0.0f};
    float bgOpacity = 1.0f;
    int32_t horizontalAlign = 0; ///< 0 left, 1 centred, 2 right
    float paddingX = 16.0f;
    float paddingY = 16.0f;
    bool dirty = true; ///< the text must be rendered again
};

} // namespace Orvek::ECS
