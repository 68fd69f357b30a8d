/*
 * Opens real windows with an icon file and reads the outcome from the logger's recent entries. The
 * fixture starts the logger in a fresh temporary folder, where each test also writes its image,
 * and skips when DISPLAY is not set. A valid image is given at creation and again through SetIcon;
 * a broken one must leave a working window.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include "Logging/LoggerClass.h"
#include "Platform/Window.h"

namespace {

/// Whether one of the logged lines so far holds the text.
bool Logged(const std::string& text)
{
    uint64_t count = 0;
    uint64_t head = 0;
    const Orvek::LogEntry* ring = Orvek::Logger::Get().GetRecentEntries(count, head);
    // The entries are searched in storage order and head is not used, since only the presence of
    // the text matters.
    for (uint64_t i = 0; i < count; ++i) {
        if (std::string(ring[i].text).find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

class WindowIconTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "needs a display (run under xvfb-run)";
        }
        // mkdtemp writes the final name over the X's, so the pattern must be a writable array.
        char pattern[] = "/tmp/orvek-icon-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        Orvek::Logger::Get().Initialize(folder + "/orvek.log");
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp has skipped; an empty name means the logger was not
        // started.
        if (folder.empty()) {
            return;
        }
        Orvek::Logger::Get().Shutdown();
        // rmdir takes only an empty folder, so a file that a test writes there must be in this
        // list. Names that do not exist are passed over.
        for (const char* name : {"/orvek.log", "/icon.png", "/broken.png"}) {
            std::remove((folder + name).c_str());
        }
        rmdir(folder.c_str());
    }

    std::unique_ptr<Orvek::Window> Open(const std::string& icon)
    {
        Orvek::WindowProps props;
        props.width = 320;
        props.height = 200;
        props.iconPath = icon;
        return std::unique_ptr<Orvek::Window>(Orvek::CreateWindow(props));
    }

    std::string folder;
};

TEST_F(WindowIconTest, DecodableIconIsSetAndReported)
{
    const std::string path = folder + "/icon.png";
    // Red, green, blue and white at three bytes each; a row is 2 * 3 = 6 bytes, the stride given
    // below.
    const unsigned char rgb[2 * 2 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    ASSERT_NE(stbi_write_png(path.c_str(), 2, 2, 3, rgb, 2 * 3), 0);

    auto window = Open(path);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(Logged("Window icon set from: " + path + " (2x2)"));

    window->SetIcon(path.c_str());
    EXPECT_TRUE(Logged("Window icon updated: " + path + " (2x2)"));
}

TEST_F(WindowIconTest, UndecodableIconLeavesTheDefaultIcon)
{
    const std::string path = folder + "/broken.png";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("not an image", file);
    std::fclose(file);

    auto window = Open(path);
    ASSERT_NE(window, nullptr); // the window goes on without it
    EXPECT_TRUE(Logged("Failed to load window icon: " + path));
    EXPECT_FALSE(Logged("Window icon set from: " + path));
}

} // namespace
