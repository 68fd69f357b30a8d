// The main of the one Windows test executable, which holds the test files of every folder that runs under Wine.
// "--folder=<name>" runs only the tests written in tests/<name>/, so each folder's tests share a process with
// each other and no other folder's, as each folder had an executable of its own; without it every test runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

/// The names of the tests written in the folder, as a filter; empty when there are none.
std::string FolderFilter(std::string_view folder)
{
    const std::string part = "/tests/" + std::string(folder) + "/";
    std::string filter;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo& test = *suite.GetTestInfo(t);
            if (std::string_view(test.file()).find(part) != std::string_view::npos) {
                filter += (filter.empty() ? "" : ":") + std::string(suite.name()) + "." + test.name();
            }
        }
    }
    return filter;
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    constexpr std::string_view kFolder = "--folder=";
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument.substr(0, kFolder.size()) == kFolder) {
            const std::string filter = FolderFilter(argument.substr(kFolder.size()));
            if (filter.empty()) {
                std::fprintf(stderr, "no tests in the folder %s\n", argv[i] + kFolder.size());
                return 1;
            }
            GTEST_FLAG_SET(filter, filter);
        }
    }
    return RUN_ALL_TESTS();
}
