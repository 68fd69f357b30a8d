/*
 * Walks a graph of nodes and links to turn events and parameter changes into sounds. A trigger
 * executes a node, which follows its links until they reach clip nodes; each clip node is
 * evaluated into a clip with volume, pitch and delay, then played at once or queued. Update counts
 * the queue down and forgets finished voices, while StopAll and Reset use the same voice list to
 * silence what was started. Attach clears the graph along with the rest of the state, so a graph
 * has to be set after it.
 */
#include "Audio/AudioGraphRuntime.h"

#include <algorithm>
#include <random>

#include "Audio/SimpleAudio.h"
#include "ECS/Components/AudioComponents.h"

namespace Orvek::Audio {

namespace {

// Nested ExecuteNode calls on this thread, counted across the runtimes that run on it.
thread_local int tDepth = 0;

/// Keeps the nesting depth exact whichever way an execution leaves.
class DepthGuard {
public:
    DepthGuard() { ++tDepth; }
    ~DepthGuard() { --tDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

/// Random clip picks: one generator per thread, shared by the runtimes on it, seeded from the system once.
std::mt19937& ThreadRandom()
{
    thread_local std::mt19937 generator{std::random_device{}()};
    return generator;
}

bool IsClipKind(AudioGraphNodeKind kind)
{
    return kind == AudioGraphNodeKind::SingleClip || kind == AudioGraphNodeKind::RandomClip ||
           kind == AudioGraphNodeKind::RoundRobinClip;
}

} // namespace

// Reseeds the calling thread's generator only, which changes the picks of the other runtimes on
// that thread too.
void AudioGraphRuntime::SeedRandom(uint32_t seed) { ThreadRandom().seed(seed); }

void AudioGraphRuntime::Attach(SimpleAudio* audio)
{
    m_Audio = audio;
    m_Graph = nullptr;
    m_Parameters.clear();
    m_DelayedPlays.clear();
    m_RoundRobin.clear();
    // Voices are forgotten here without being stopped; Reset stops them first.
    m_Voices.clear();
}

const AudioGraphNode* AudioGraphRuntime::FindNode(uint32_t id) const
{
    if (m_Graph == nullptr) {
        return nullptr;
    }
    // With duplicate ids the first node in order wins. The pointer refers into the graph's own
    // node list.
    const auto found = std::find_if(m_Graph->nodes.begin(), m_Graph->nodes.end(),
                                    [id](const AudioGraphNode& node) { return node.id == id; });
    return found == m_Graph->nodes.end() ? nullptr : &*found;
}

std::vector<uint32_t> AudioGraphRuntime::GetLinkedNodes(uint32_t id) const
{
    // Targets keep link order, and a link listed twice gives its target twice, so a clip linked
    // that way plays twice.
    std::vector<uint32_t> targets;
    if (m_Graph != nullptr) {
        for (const AudioGraphLink& link : m_Graph->links) {
            if (link.from == id) {
                targets.push_back(link.to);
            }
        }
    }
    return targets;
}

void AudioGraphRuntime::TriggerEvent(const std::string& name)
{
    if (m_Graph == nullptr || m_Audio == nullptr) {
        return;
    }
    for (const AudioGraphNode& node : m_Graph->nodes) {
        if (node.kind == AudioGraphNodeKind::Event && node.name == name) {
            ExecuteNode(node.id);
        }
    }
}

void AudioGraphRuntime::SetParameter(const std::string& name, float value)
{
    if (m_Graph == nullptr || m_Audio == nullptr) {
        return;
    }
    // A parameter not set before starts at 0, so the first value can already cross. With a
    // threshold of 0.5, setting 0.7 fires, 0.9 after it does not, and a drop to 0.2 lets the next
    // rise fire again.
    float& stored = m_Parameters[name];
    const float old = stored;
    stored = value;
    for (const AudioGraphNode& node : m_Graph->nodes) {
        if (node.kind == AudioGraphNodeKind::ParameterThreshold && node.name == name && old < node.value &&
            value >= node.value) {
            ExecuteNode(node.id);
        }
    }
}

float AudioGraphRuntime::GetParameter(const std::string& name) const
{
    const auto found = m_Parameters.find(name);
    return found == m_Parameters.end() ? 0.0f : found->second;
}

void AudioGraphRuntime::PlayNow(uint32_t clip, float volume, float pitch)
{
    // Plays do not loop, so each voice ends by itself and Update can drop it. Handle 0 means
    // nothing started and is not tracked.
    const uint32_t handle = m_Audio->Play(clip, volume, pitch, false, ECS::AudioChannel::SFX);
    if (handle != 0) {
        m_Voices.push_back(handle);
    }
}

void AudioGraphRuntime::ExecuteNode(uint32_t id)
{
    // The depth limit is what ends a cycle of links between nodes that are not clips.
    if (m_Graph == nullptr || m_Audio == nullptr || tDepth >= kMaxDepth) {
        return;
    }
    DepthGuard depth;
    for (const uint32_t target : GetLinkedNodes(id)) {
        const AudioGraphNode* node = FindNode(target);
        if (node == nullptr) {
            continue;
        }
        // Other kinds are passed through to their own links. A volume factor placed between an
        // event and a clip therefore changes nothing; modifiers count only when linked from the
        // clip node.
        if (!IsClipKind(node->kind)) {
            ExecuteNode(target);
            continue;
        }
        const AudioClipResult result = EvaluateClipNode(target);
        if (result.clip == 0) {
            continue;
        }
        if (result.delay > 0.0f) {
            m_DelayedPlays.push_back({result.clip, result.volume, result.pitch, result.extraValue, result.delay});
        } else {
            PlayNow(result.clip, result.volume, result.pitch);
        }
    }
}

void AudioGraphRuntime::ApplyModifier(const AudioGraphNode& node, AudioClipResult& result) const
{
    // Factors multiply and delays add, so several stack: two volume factors of 0.5 leave a quarter
    // of the volume. Extra value and text overwrite, so the last one applied wins.
    switch (node.kind) {
    case AudioGraphNodeKind::VolumeFactor: result.volume *= node.value; break;
    case AudioGraphNodeKind::PitchFactor: result.pitch *= node.value; break;
    case AudioGraphNodeKind::ExtraValue: result.extraValue = node.value; break;
    case AudioGraphNodeKind::AddedDelay: result.delay += node.value; break;
    case AudioGraphNodeKind::Text: result.text = node.text; break;
    default: break;
    }
}

AudioClipResult AudioGraphRuntime::EvaluateClipNode(uint32_t id)
{
    AudioClipResult result;
    const AudioGraphNode* node = FindNode(id);
    if (node == nullptr || m_Audio == nullptr) {
        return result;
    }
    switch (node->kind) {
    case AudioGraphNodeKind::SingleClip:
        if (!node->clipPath.empty()) {
            result.clip = m_Audio->LoadClip(node->clipPath);
        }
        break;
    case AudioGraphNodeKind::RandomClip:
        if (!node->clipList.empty()) {
            // Both bounds are inclusive, hence size - 1; the check for an empty list keeps that
            // from wrapping around.
            std::uniform_int_distribution<std::size_t> pick(0, node->clipList.size() - 1);
            result.clip = m_Audio->LoadClip(node->clipList[pick(ThreadRandom())]);
        }
        break;
    case AudioGraphNodeKind::RoundRobinClip:
        if (!node->clipList.empty()) {
            std::size_t& position = m_RoundRobin[node->id];
            // The position is left one past the clip just used and wraps on the next evaluation:
            // three clips give 0, 1, 2, then 3 becomes 0.
            if (position >= node->clipList.size()) {
                position = 0;
            }
            result.clip = m_Audio->LoadClip(node->clipList[position]);
            ++position;
        }
        break;
    default: return result;
    }
    for (const uint32_t target : GetLinkedNodes(id)) {
        const AudioGraphNode* modifier = FindNode(target);
        if (modifier == nullptr) {
            continue;
        }
        ApplyModifier(*modifier, result);
        // These two end their branch: a text is applied itself, but what it links to is not.
        if (modifier->kind == AudioGraphNodeKind::ChainStop || modifier->kind == AudioGraphNodeKind::Text) {
            continue;
        }
        // One level further only: a modifier's own links apply, theirs are not followed.
        for (const uint32_t next : GetLinkedNodes(target)) {
            if (const AudioGraphNode* chained = FindNode(next)) {
                ApplyModifier(*chained, result);
            }
        }
    }
    return result;
}

void AudioGraphRuntime::Update(float dt)
{
    if (m_Audio == nullptr) {
        return;
    }
    std::vector<DelayedPlay> due;
    for (auto it = m_DelayedPlays.begin(); it != m_DelayedPlays.end();) {
        // A delay of 0.05 with steps of 0.016 falls to 0.034, 0.018, 0.002 and then below zero, so
        // the sound starts on the fourth update.
        it->delay -= dt;
        if (it->delay <= 0.0f) {
            due.push_back(*it);
            it = m_DelayedPlays.erase(it);
        } else {
            ++it;
        }
    }
    for (const DelayedPlay& play : due) {
        PlayNow(play.clip, play.volume, play.pitch);
    }
    std::erase_if(m_Voices, [this](uint32_t handle) { return !m_Audio->IsPlaying(handle); });
}

void AudioGraphRuntime::StopAll()
{
    if (m_Audio == nullptr) {
        return;
    }
    for (const uint32_t handle : m_Voices) {
        m_Audio->Stop(handle);
    }
    m_Voices.clear();
    // Queued plays go too, or they would still start after the stop. Parameters and round-robin
    // positions stay.
    m_DelayedPlays.clear();
}

void AudioGraphRuntime::Reset()
{
    // The voices must be stopped before the service pointer is cleared below.
    if (m_Audio != nullptr) {
        for (const uint32_t handle : m_Voices) {
            m_Audio->Stop(handle);
        }
    }
    m_Audio = nullptr;
    m_Graph = nullptr;
    m_Parameters.clear();
    m_DelayedPlays.clear();
    m_RoundRobin.clear();
    m_Voices.clear();
}

} // namespace Orvek::Audio
