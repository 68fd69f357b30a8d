#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "Physics/ContactPairHistory.h"

namespace Orvek::Physics {
namespace {

ContactPair P(ECS::Entity a, ECS::Entity b) { return ContactPair::Of(a, b); }

/// One step: the pairs reported in order, the unreported pairs that still touch, and what must come out.
struct StepCase {
    std::vector<ContactPair> reports;
    std::vector<ContactPair> stillTouching;
    std::vector<bool> touchedBefore; ///< one answer per report
    std::vector<ContactPair> gone;   ///< in this order
    std::vector<ContactPair> touching;
};

TEST(ContactPairHistoryTest, StepsReportTouchingNewAndGonePairs)
{
    const std::vector<StepCase> steps = {
        // Reported twice while new: new both times, kept once.
        {{P(5, 6), P(1, 2), P(6, 5)}, {}, {false, false, false}, {}, {P(1, 2), P(5, 6)}},
        // Still reported; a new pair sorts between the old ones.
        {{P(5, 6), P(3, 4), P(2, 1)}, {}, {true, false, true}, {}, {P(1, 2), P(3, 4), P(5, 6)}},
        // The same pairs again, one of them only still touching: the list stands as it was.
        {{P(3, 4), P(1, 2)}, {P(5, 6)}, {true, true}, {}, {P(1, 2), P(3, 4), P(5, 6)}},
        {{P(6, 5), P(2, 1), P(4, 3)}, {}, {true, true, true}, {}, {P(1, 2), P(3, 4), P(5, 6)}},
        // Unreported pairs go in ascending order, except the one that still touches.
        {{P(9, 7)}, {P(3, 4)}, {false}, {P(1, 2), P(5, 6)}, {P(3, 4), P(7, 9)}},
        // A kept pair counts as touching before when it is reported again.
        {{P(4, 3)}, {}, {true}, {P(7, 9)}, {P(3, 4)}},
        // Nothing reported: everything goes.
        {{}, {}, {}, {P(3, 4)}, {}},
    };
    ContactPairHistory history;
    for (size_t s = 0; s < steps.size(); ++s) {
        const StepCase& step = steps[s];
        history.BeginStep();
        std::vector<bool> answers;
        for (const ContactPair& pair : step.reports) {
            answers.push_back(history.Report(pair));
        }
        std::vector<ContactPair> gone;
        history.EndStep(
            [&](const ContactPair& pair) {
                return std::find(step.stillTouching.begin(), step.stillTouching.end(), pair) !=
                       step.stillTouching.end();
            },
            [&](const ContactPair& pair) { gone.push_back(pair); });
        EXPECT_EQ(answers, step.touchedBefore) << "step " << s;
        EXPECT_EQ(gone, step.gone) << "step " << s;
        EXPECT_EQ(history.Touching(), step.touching) << "step " << s;
    }
}

TEST(ContactPairHistoryTest, ClearForgetsTheTouchingPairs)
{
    ContactPairHistory history;
    history.BeginStep();
    history.Report(P(1, 2));
    history.EndStep([](const ContactPair&) { return false; }, [](const ContactPair&) {});
    history.Clear();
    history.BeginStep();
    EXPECT_FALSE(history.Report(P(1, 2)));
}

} // namespace
} // namespace Orvek::Physics
