#pragma once

// Quests, record and rewind, and what goes into save files.

#include <span>

#include "Core/CodeName.h"
#include "ECS/Components/ComponentValueTypes.h"
#include "ECS/Data/NodeGraph.h"
#include "ECS/Data/RewindFrame.h"

namespace Orvek::ECS {

enum class QuestStatus : uint8_t { Inactive = 0, Active = 1, Completed = 2, Failed = 3 };

inline constexpr CodeName<QuestStatus> kQuestStatusNames[] = {
    {QuestStatus::Inactive, "inactive"},
    {QuestStatus::Active, "active"},
    {QuestStatus::Completed, "completed"},
    {QuestStatus::Failed, "failed"},
};
constexpr std::span<const CodeName<QuestStatus>> CodeNames(QuestStatus) { return kQuestStatusNames; }

struct QuestNodeMeta {
    uint8_t nodeType = 0;                          ///< node kind, 0 to 7
    std::map<std::string, std::string> properties; ///< the node's settings, all as text
    bool reached = false;                          ///< the flow got here this run (state)
};

/// A quest told as a node graph.
struct QuestFlowComponent {
    VisualScript::NodeGraph graph;
    std::unordered_map<uint32_t, QuestNodeMeta> nodeMeta;
    int32_t startNodeId = 0; ///< 0 none
    std::string questId;
    std::string questTitle;
    std::string questDescription;
    bool enabled = true;
    QuestStatus status = QuestStatus::Inactive;
    std::set<uint32_t> activeNodes;           ///< waiting to complete
    std::set<uint32_t> completedNodes;        ///< already handled
    std::map<uint32_t, float> nodeTimers;     ///< seconds spent in each timer node
    std::map<uint32_t, int32_t> nodeCounters; ///< count reached by each counter node
};

struct QuestObjective {
    std::string name;
    bool complete = false;
};

/// A quest told as a list of objectives.
struct QuestStateComponent {
    std::string questId;
    QuestStatus status = QuestStatus::Inactive;
    int32_t currentObjective = 0; ///< index of the next objective
    std::vector<QuestObjective> objectiveFlags;
    float timeElapsed = 0.0f; ///< seconds active
};

/// Records one entity and rewinds it while a key is held.
struct RecordRewindComponent {
    float maxDuration = 5.0f;     ///< seconds of history kept
    float recordInterval = 0.05f; ///< seconds between frames
    float rewindSpeed = 2.0f;     ///< rewound seconds per real second
    float cooldown = 3.0f;
    int32_t rewindKey = 82; ///< window-library key code; 82 is R
    uint32_t channels = 7;  ///< Gameplay::RewindChannel bits
    bool enabled = true;
    float vignetteStrength = 0.3f;
    Vector3 rewindTint{0.4f, 0.6f, 1.0f};
    // Ring of recorded frames and the rewind state, kept by the record-and-rewind system.
    std::vector<Gameplay::RewindFrame> frames;
    uint32_t frameCapacity = 0;
    uint32_t frameHead = 0;  ///< slot the next frame goes to
    uint32_t frameCount = 0; ///< frames held
    float recordTimer = 0.0f;
    float cooldownTimer = 0.0f;
    bool isRewinding = false;
    float rewindElapsed = 0.0f; ///< how far the playback lies behind recordedTime
    float recordedTime = 0.0f;  ///< time of the newest frame
};

/// Records and rewinds every entity of the scene.
struct SceneRewindComponent {
    float maxDuration = 10.0f;
    float recordInterval = 1.0f / 15.0f;
    float rewindSpeed = 1.5f;
    float cooldown = 5.0f;
    int32_t charges = 0;    ///< rewinds allowed; 0 no limit
    int32_t rewindKey = 84; ///< 84 is T
    uint32_t channels = 7;
    uint32_t keyframeInterval = 30; ///< delta snapshots between two keyframes
    bool enabled = true;
    bool deltaCompression = true;
    float vignetteStrength = 0.5f;
    Vector3 rewindTint{0.8f, 0.6f, 0.2f};
    // Ring of snapshots and the rewind state, kept by the record-and-rewind system.
    std::vector<Gameplay::RewindSnapshot> snapshots;
    uint32_t snapshotCapacity = 0;
    uint32_t snapshotHead = 0;
    uint32_t snapshotCount = 0;
    float recordTimer = 0.0f;
    float cooldownTimer = 0.0f;
    int32_t chargesUsed = 0; ///< never reset while the component lives
    bool isRewinding = false;
    float rewindElapsed = 0.0f;
    float recordedTime = 0.0f; ///< only grows
    uint32_t snapshotsSinceKeyframe = 0;
    std::unordered_map<Entity, Gameplay::RewindFrame> lastStates; ///< every entity at the previous snapshot
};

/// Which part of a save an entity's state goes into (the tiered save system gathers the first two).
enum class SaveTier : uint8_t {
    SceneState = 0, ///< the state kept per scene name
    RunState = 1,   ///< the run state of a save slot
    Unsaved = 2,    ///< neither
};

/// Marks an entity whose state goes into save files.
struct SaveDataComponent {
    bool savePosition = true;
    bool saveRotation = true;
    bool saveScale = false;
    bool saveEnabled = true;
    SaveTier tier = SaveTier::RunState;
    std::vector<std::string> tags;
    std::vector<std::pair<std::string, std::string>> customData; ///< key-value pairs in insertion order
};

/// Settings of a save and load screen.
struct SaveLoadMenuComponent {
    bool showOnPause = true;
    bool allowManualSave = true;
    bool allowManualLoad = true;
    bool allowDelete = true;
    bool showAutoSaves = true;
    int32_t columnsPerRow = 4;
    std::string headerText = "Save / Load Game";
};

} // namespace Orvek::ECS
