#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ECS/Systems/Passes/RTEffectList.h"
#include "Renderer/RayTracing/RTEffectPass.h"

namespace {

using namespace Orvek;

std::vector<std::string>* sDispatched = nullptr;

/// A traced effect that only notes that it was recorded; it never touches a device.
class NotingPass : public Renderer::RTEffectPass {
public:
    explicit NotingPass(const char* name) : RTEffectPass(nullptr, Renderer::RTEffectPassDesc{}), m_Name(name) {}
    void Dispatch(VkCommandBuffer, VkDescriptorSet, const Renderer::RTFrameParams&) override
    {
        sDispatched->push_back(m_Name);
    }

private:
    std::string m_Name;
};

template <const char* name>
std::unique_ptr<Renderer::RTEffectPass> StartNoting(const ECS::RTEffectStart&)
{
    return std::make_unique<NotingPass>(name);
}
std::unique_ptr<Renderer::RTEffectPass> FailToStart(const ECS::RTEffectStart&) { return nullptr; }

constexpr char kFirst[] = "first";
constexpr char kThird[] = "third";
constexpr char kFourth[] = "fourth";

TEST(RTEffectList, TheEffectsAreRecordedInTheOrderOfTheirRows)
{
    std::vector<std::string> names;
    for (const ECS::RTEffectRow& row : ECS::RTEffectRows()) {
        names.push_back(row.name);
    }
    const std::vector<std::string> want = {"shadows",      "reflections", "ambient occlusion", "global illumination",
                                           "translucency", "caustics"};
    EXPECT_EQ(names, want);
}

TEST(RTEffectList, DispatchesWhatStartedInRowOrderAndLeavesOutWhatFailed)
{
    std::vector<std::string> dispatched;
    sDispatched = &dispatched;
    const ECS::RTEffectRow rows[] = {
        {"first", &StartNoting<kFirst>},
        {"second", &FailToStart},
        {"third", &StartNoting<kThird>},
        {"fourth", &StartNoting<kFourth>},
    };
    ECS::RTEffectList list;
    list.Start({}, rows);
    EXPECT_EQ(list.Ordered().size(), 3u);
    list.Dispatch(VK_NULL_HANDLE, VK_NULL_HANDLE, {});
    EXPECT_EQ(dispatched, (std::vector<std::string>{"first", "third", "fourth"}));
    // None of them is one of the named effects.
    EXPECT_EQ(list.Shadows(), nullptr);
    EXPECT_EQ(list.Passes().reflections, nullptr);
    EXPECT_EQ(list.Outputs().caustics, nullptr);

    list.Release();
    dispatched.clear();
    list.Dispatch(VK_NULL_HANDLE, VK_NULL_HANDLE, {});
    EXPECT_TRUE(dispatched.empty());
    sDispatched = nullptr;
}

} // namespace
