#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Audio/AudioGraphControl.h"

// Sound events described by an audio graph: event and parameter-threshold nodes lead through links to clip
// nodes (one clip, a random pick or a round-robin sequence) shaped by linked modifier nodes, played through the
// sound service at once or after a delay.
namespace Orvek::Audio {

class SimpleAudio;

enum class AudioGraphNodeKind : uint8_t {
    Event = 0,              ///< name
    ParameterThreshold = 1, ///< name (the parameter), value (the threshold)
    SingleClip = 2,         ///< clipPath
    RandomClip = 3,         ///< clipList
    RoundRobinClip = 4,     ///< clipList
    VolumeFactor = 5,       ///< value
    PitchFactor = 6,        ///< value
    ExtraValue = 7,         ///< value, carried into the result
    AddedDelay = 8,         ///< value, seconds
    ChainStop = 13,
    Text = 14, ///< text, carried into the result
    // Any other kind relays: executing it executes what it links to.
};

struct AudioGraphNode {
    uint32_t id = 0;
    AudioGraphNodeKind kind = AudioGraphNodeKind::Event;
    std::string clipPath;
    std::vector<std::string> clipList;
    float value = 0.0f;
    std::string name;
    std::string text;
};

struct AudioGraphLink {
    uint32_t from = 0;
    uint32_t to = 0;
};

struct AudioGraph {
    std::vector<AudioGraphNode> nodes;
    std::vector<AudioGraphLink> links;
};

/// What evaluating a clip node yields.
struct AudioClipResult {
    uint32_t clip = 0; ///< 0: nothing to play
    float volume = 1.0f;
    float pitch = 1.0f;
    float extraValue = 0.0f;
    float delay = 0.0f; ///< seconds
    std::string text;
};

class AudioGraphRuntime final : public IAudioGraphControl {
public:
    /// Nesting limit of graph execution, per thread.
    static constexpr int kMaxDepth = 16;

    /// Remembers the sound service (not owned) and forgets the graph, parameters, delayed plays and voices.
    void Attach(SimpleAudio* audio);
    /// The graph to run (not owned; null for none). Parameters and positions are kept.
    void SetGraph(const AudioGraph* graph) { m_Graph = graph; }
    /// Executes every event node of that name, in node order.
    void TriggerEvent(const std::string& name) override;
    /// Stores the value and executes the threshold nodes it crosses upward; nothing without a graph.
    void SetParameter(const std::string& name, float value) override;
    /// 0 when unset.
    float GetParameter(const std::string& name) const override;
    /// Stops every voice the graph started and drops the delayed plays.
    void StopAll() override;
    /// Plays delayed sounds that are due and forgets voices that ended.
    void Update(float dt);
    /// Stops the voices and forgets everything, the sound service included.
    void Reset();

    void ExecuteNode(uint32_t id);
    AudioClipResult EvaluateClipNode(uint32_t id);
    /// The targets of the node's links, in link order.
    std::vector<uint32_t> GetLinkedNodes(uint32_t id) const;

    /// Seeds this thread's generator of random clip picks, which every runtime on the thread draws from (seeded
    /// from the system once otherwise).
    static void SeedRandom(uint32_t seed);

    const std::vector<uint32_t>& Voices() const { return m_Voices; }
    std::size_t DelayedPlayCount() const { return m_DelayedPlays.size(); }

private:
    struct DelayedPlay {
        uint32_t clip = 0;
        float volume = 1.0f;
        float pitch = 1.0f;
        float extraValue = 0.0f;
        float delay = 0.0f;
    };

    const AudioGraphNode* FindNode(uint32_t id) const;
    void PlayNow(uint32_t clip, float volume, float pitch);
    void ApplyModifier(const AudioGraphNode& node, AudioClipResult& result) const;

    SimpleAudio* m_Audio = nullptr;
    const AudioGraph* m_Graph = nullptr;
    std::map<std::string, float> m_Parameters;
    std::vector<DelayedPlay> m_DelayedPlays;
    std::map<uint32_t, std::size_t> m_RoundRobin; ///< node id to the next list index
    std::vector<uint32_t> m_Voices;
};

} // namespace Orvek::Audio
