/*
 * Lets a test check which calls a system received and in what order, because each call appends one
 * line to a shared log, such as "physics update 0.016000".
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ECS/System.h"

namespace Orvek::ECS::Testing {

/// Writes every call it receives into a shared log, and runs an optional hook on each notification.
class RecordingSystem : public ISystem {
public:
    RecordingSystem(std::vector<std::string>& inLog, std::string inName) : log(inLog), name(std::move(inName)) {}
    ~RecordingSystem() override { log.push_back(name + " destroyed"); }

    void Update(float dt) override { log.push_back(name + " update " + std::to_string(dt)); }
    void OnComponentAdded(Entity entity) override
    {
        log.push_back(name + " added " + std::to_string(entity));
        // The line is logged before the hook runs, so whatever the hook triggers is logged after
        // it.
        if (onAdded) {
            onAdded(entity);
        }
    }
    void OnComponentRemoved(Entity entity) override
    {
        log.push_back(name + " removed " + std::to_string(entity));
        if (onRemoved) {
            onRemoved(entity);
        }
    }

    std::function<void(Entity)> onAdded;
    std::function<void(Entity)> onRemoved;

private:
    // Held by reference: the vector must outlive this object, whose destructor still appends to
    // it.
    std::vector<std::string>& log;
    std::string name;
};

} // namespace Orvek::ECS::Testing
