/*
 * Checks that an effect list starts, records and releases its passes in the order its rows call
 * for. Rows get starters whose passes write their names into vectors reached through two
 * file-scope pointers. A test points these at its own vectors, runs Start, Dispatch and Release,
 * and compares the names gathered. The pointers have to be set before the first dispatch and
 * cleared before the vectors die, or a later pass would write through a dangling pointer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ECS/Systems/Passes/RTEffectList.h"
#include "Renderer/RayTracing/RTEffectPass.h"

namespace {

using namespace Orvek;

// A row holds the address of a starter that receives nothing but the start data, so the passes
// find the running test's vector through this pointer.
std::vector<std::string>* sDispatched = nullptr;
std::vector<std::string>* sReleased = nullptr;

/// A traced effect that only notes that it was recorded and destroyed; it never touches a device.
class NotingPass : public Renderer::RTEffectPass {
public:
    explicit NotingPass(const char* name) : RTEffectPass(nullptr, Renderer::RTEffectPassDesc{}), m_Name(name) {}
    ~NotingPass() override
    {
        // A test that looks at dispatches alone leaves sReleased null. Dispatch has no such check
        // and needs sDispatched set.
        if (sReleased != nullptr) {
            sReleased->push_back(m_Name);
        }
    }
    void Dispatch(VkCommandBuffer, VkDescriptorSet, const Renderer::RTFrameParams&) override
    {
        sDispatched->push_back(m_Name);
    }

private:
    std::string m_Name;
};

// The name is a template argument so that every name gets a plain function of its own. Such an
// argument must point to an object with static storage, hence the arrays below instead of string
// literals.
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
        {"first", ECS::RTEffectGroup::BeforeCaches, 0, &StartNoting<kFirst>},
        {"second", ECS::RTEffectGroup::BeforeCaches, 1, &FailToStart},
        {"third", ECS::RTEffectGroup::BeforeCaches, 2, &StartNoting<kThird>},
        {"fourth", ECS::RTEffectGroup::BeforeCaches, 3, &StartNoting<kFourth>},
    };
    // The second of the four starters returns null, so three passes remain and the later ones keep
    // their order.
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

// The real rows, each noting its name: the radiance caches are recorded after global illumination and before
// translucency and caustics; the lighting effects go global illumination first, before the acceleration
// structures, translucency and caustics after them.
template <size_t Row>
std::unique_ptr<Renderer::RTEffectPass> StartAsRow(const ECS::RTEffectStart&)
{
    // The name comes from the real table, while the test replaces the starters in a copy of it.
    return std::make_unique<NotingPass>(ECS::RTEffectRows()[Row].name);
}

TEST(RTEffectList, TheCachesComeBetweenTheLightingAndTheSurfacesAndGlobalIlluminationGoesFirst)
{
    std::vector<ECS::RTEffectRow> rows(ECS::RTEffectRows().begin(), ECS::RTEffectRows().end());
    // Rows 0 to 5 are indexed below, so another count must stop the test here.
    ASSERT_EQ(rows.size(), 6u);
    rows[0].start = &StartAsRow<0>;
    rows[1].start = &StartAsRow<1>;
    rows[2].start = &StartAsRow<2>;
    rows[3].start = &StartAsRow<3>;
    rows[4].start = &StartAsRow<4>;
    rows[5].start = &StartAsRow<5>;
    std::vector<std::string> dispatched;
    std::vector<std::string> released;
    sDispatched = &dispatched;
    sReleased = &released;
    {
        // The inner scope ends the list while sReleased still points to a living vector, so the
        // destructor's releases are noted too.
        ECS::RTEffectList list;
        list.Start({}, rows);
        list.Dispatch(VK_NULL_HANDLE, VK_NULL_HANDLE, {}, [&] { dispatched.push_back("caches"); });
        EXPECT_EQ(dispatched, (std::vector<std::string>{"shadows", "reflections", "ambient occlusion",
                                                        "global illumination", "caches", "translucency", "caustics"}));
        // Rows 3, 2, 1, 0 go first, in reverse; then the callback runs, and rows 4 and 5 follow in
        // forward order.
        list.Release([&] { released.push_back("structures"); });
        EXPECT_EQ(released, (std::vector<std::string>{"global illumination", "ambient occlusion", "reflections",
                                                      "shadows", "structures", "translucency", "caustics"}));
        EXPECT_TRUE(list.Ordered().empty());
        // Without callbacks the groups keep their orders.
        list.Start({}, rows);
        dispatched.clear();
        released.clear();
        list.Dispatch(VK_NULL_HANDLE, VK_NULL_HANDLE, {});
        EXPECT_EQ(dispatched.size(), 6u);
        EXPECT_EQ(dispatched[3], "global illumination");
        EXPECT_EQ(dispatched[4], "translucency");
    }
    EXPECT_EQ(released, (std::vector<std::string>{"global illumination", "ambient occlusion", "reflections", "shadows",
                                                  "translucency", "caustics"}))
        << "the list's end releases as Release does";
    sDispatched = nullptr;
    sReleased = nullptr;
}

} // namespace
