#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "Gameplay/Persistence/SaveControl.h"

namespace Orvek::ECS {
class World;
enum class SaveTier : uint8_t;
} // namespace Orvek::ECS
namespace Orvek::Scene {
class SceneSerializer;
}

namespace Orvek::Gameplay {

class ISaveBackend;

/// The game's saves in three tiers over one save store: meta values that outlive runs ("meta.orvsave"), and
/// numbered slots that each hold the whole scene with the run state (SaveDataComponent tier 1) and, per scene
/// name, the scene states (tier 0). Slots 0 to 16 are saved on request; 17 to 19 take checkpoints and timed
/// auto-saves in turn. A slot or meta document that cannot be read whole changes nothing.
class TieredSaveSystem final : public ISaveControl {
public:
    static constexpr uint32_t kFirstAutoSlot = 17;

    /// Saves into the default save folder (LocalSaveBackend).
    TieredSaveSystem();
    /// Saves into backend (tests; may be null, then every stored operation fails).
    explicit TieredSaveSystem(std::shared_ptr<ISaveBackend> backend);
    ~TieredSaveSystem();
    /// Replaces the save store: the player names its game's own folder once it knows the game.
    void SetBackend(std::shared_ptr<ISaveBackend> backend) { m_Backend = std::move(backend); }
    /// Copies the slot and meta documents of older into the store, but only when the store holds none of them yet
    /// (a game's first start after its saves moved to a folder of its own); older keeps its files. Returns how
    /// many documents were copied.
    std::size_t CopyEarlierSaves(ISaveBackend& older);
    TieredSaveSystem(const TieredSaveSystem&) = delete;
    TieredSaveSystem& operator=(const TieredSaveSystem&) = delete;

    /// Writes slot's document; false for a null World, a slot of 20 or more, or a failed write (old file kept).
    bool SaveToSlot(uint32_t slot, ECS::World* world, const std::string& sceneName) override;
    /// Reads slot's document and, only when all of it is sound, replaces the World's content with its scene and
    /// restores play time, scene name and scene states; then the slot-loaded callback runs.
    bool LoadFromSlot(uint32_t slot, ECS::World* world) override;
    /// Whether LoadFromSlot(slot) would succeed now: the document is read and checked whole (its scene loaded
    /// into a scratch World), nothing is changed.
    bool CanLoadSlot(uint32_t slot) override;
    bool DeleteSlot(uint32_t slot) override;
    /// Saves into the next automatic slot (17, 18, 19, 17, ...).
    void Checkpoint(ECS::World* world, const std::string& sceneName) override;
    /// Per game frame: play time, the current scene name and the timed auto-save.
    void Update(float dt, ECS::World* world, const std::string& sceneName);

    void SetAutoSaveEnabled(bool on) override { m_AutoSaveEnabled = on; }
    /// An interval above 0 switches timed saving on (with SetAutoSaveEnabled); any other value (NaN too) off.
    void SetAutoSaveInterval(float seconds) override;

    float GetMetaFloat(const std::string& key, float fallback) const override;
    int32_t GetMetaInt(const std::string& key, int32_t fallback) const override;
    bool GetMetaBool(const std::string& key, bool fallback) const override;
    std::string GetMetaString(const std::string& key, const std::string& fallback) const override;
    /// Setters only change memory; SaveMeta stores. A key or string that is not UTF-8 could never be written,
    /// and would stop every later save: it is refused (logged), with false.
    bool SetMetaFloat(const std::string& key, float value) override;
    bool SetMetaInt(const std::string& key, int32_t value) override;
    bool SetMetaBool(const std::string& key, bool value) override;
    bool SetMetaString(const std::string& key, const std::string& value) override;

    /// Replaces the four meta maps from "meta.orvsave", all or nothing. After a failed load of an existing file
    /// the next SaveMeta first keeps that file as "meta.orvsave.bad".
    bool LoadMeta();
    /// Writes the four meta maps to "meta.orvsave"; false (nothing written) when the old file could not be kept.
    bool SaveMeta() override;

    /// The slot document text; empty when the scene could not be written.
    std::string BuildSaveJson(uint32_t slot, ECS::World* world, const std::string& sceneName);
    /// Applies a slot document: all of it or nothing.
    bool ApplySaveJson(const std::string& text, ECS::World* world);
    /// Keeps the tier-0 records of the World under sceneName (not for an empty name).
    void StoreSceneState(ECS::World* world, const std::string& sceneName);
    /// The records of the entities of tier as a compact JSON array.
    static void SerializeSaveEntities(ECS::World* world, ECS::SaveTier tier, std::string& output);

    static std::string GetSlotFileName(uint32_t slot);
    /// Local time as "%Y-%m-%d %H:%M:%S".
    static std::string FormatTimestamp();

    /// The sky, render settings and content warnings that saves write beside the scene: the scene's, handed over
    /// after each scene load; a slot load replaces them with the slot's, which later saves carry on (a restore
    /// applies none of them).
    void SetSceneBlocks(const Scene::SceneSerializer& scene);
    const Scene::SceneSerializer& GetSceneBlocks() const { return *m_Blocks; }
    /// Runs after each successful LoadFromSlot (the player's holders of entity ids start again).
    void SetSlotLoadedCallback(std::function<void()> callback) { m_OnSlotLoaded = std::move(callback); }

    const std::string& GetCurrentSceneName() const override { return m_CurrentSceneName; }
    float GetPlayTime() const { return m_PlayTime; }
    const std::unordered_map<std::string, std::string>& GetSceneStates() const { return m_SceneStates; }
    ISaveBackend* GetBackend() const { return m_Backend.get(); }

private:
    struct CheckedDocument;

    /// Parses and checks a slot document whole, its scene loaded into a scratch World; false and logged if not.
    bool CheckSaveDocument(const std::string& text, CheckedDocument& out) const;
    uint32_t NextAutoSlot();

    std::shared_ptr<ISaveBackend> m_Backend;
    std::unordered_map<std::string, float> m_MetaFloats;
    std::unordered_map<std::string, int32_t> m_MetaInts;
    std::unordered_map<std::string, bool> m_MetaBools;
    std::unordered_map<std::string, std::string> m_MetaStrings;
    bool m_AutoSaveEnabled = false;
    bool m_TimedAutoSave = false;
    float m_AutoSaveInterval = 300.0f;
    uint32_t m_AutoSlotCount = 3;
    float m_AutoSaveTimer = 0.0f;
    uint32_t m_NextAutoSlot = 0;
    float m_PlayTime = 0.0f;
    std::string m_CurrentSceneName;
    std::unordered_map<std::string, std::string> m_SceneStates; ///< scene name to compact JSON array
    bool m_MetaFileUnreadable = false;                          ///< the last LoadMeta failed on a file that exists
    std::unique_ptr<Scene::SceneSerializer> m_Blocks;
    std::function<void()> m_OnSlotLoaded;
};

} // namespace Orvek::Gameplay
