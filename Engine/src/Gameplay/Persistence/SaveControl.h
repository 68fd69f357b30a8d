#pragma once

#include <cstdint>
#include <string>

namespace Orvek::ECS {
class World;
}

namespace Orvek::Gameplay {

/// The game's saves as game code drives them: numbered slots, checkpoints, the auto-save switch and the meta
/// values. Its owner keeps the save store, the frame update and the scene blocks to itself.
class ISaveControl {
public:
    static constexpr uint32_t kSlotCount = 20;

    virtual ~ISaveControl() = default;

    /// Writes slot's document; false for a null World, a slot of kSlotCount or more, or a failed write.
    virtual bool SaveToSlot(uint32_t slot, ECS::World* world, const std::string& sceneName) = 0;
    /// Replaces the World's content with the slot's scene, only when all of the slot is sound.
    virtual bool LoadFromSlot(uint32_t slot, ECS::World* world) = 0;
    /// Whether LoadFromSlot(slot) would succeed now; nothing is changed.
    virtual bool CanLoadSlot(uint32_t slot) = 0;
    virtual bool DeleteSlot(uint32_t slot) = 0;
    /// Saves into the next automatic slot.
    virtual void Checkpoint(ECS::World* world, const std::string& sceneName) = 0;
    virtual void SetAutoSaveEnabled(bool on) = 0;
    /// An interval above 0 switches timed saving on (with SetAutoSaveEnabled); any other value off.
    virtual void SetAutoSaveInterval(float seconds) = 0;
    /// The scene the saves name, as the last update or slot load left it.
    virtual const std::string& GetCurrentSceneName() const = 0;

    virtual float GetMetaFloat(const std::string& key, float fallback) const = 0;
    virtual int32_t GetMetaInt(const std::string& key, int32_t fallback) const = 0;
    virtual bool GetMetaBool(const std::string& key, bool fallback) const = 0;
    virtual std::string GetMetaString(const std::string& key, const std::string& fallback) const = 0;
    /// Setters only change memory; SaveMeta stores. A key or string that is not UTF-8 is refused, with false.
    virtual bool SetMetaFloat(const std::string& key, float value) = 0;
    virtual bool SetMetaInt(const std::string& key, int32_t value) = 0;
    virtual bool SetMetaBool(const std::string& key, bool value) = 0;
    virtual bool SetMetaString(const std::string& key, const std::string& value) = 0;
    /// Writes the meta values; false when nothing could be written.
    virtual bool SaveMeta() = 0;
};

} // namespace Orvek::Gameplay
