/*
 * Checks that six image files become one cube map's faces, or are refused with a log message
 * naming the face at fault. The fixture writes good and bad images to a temporary folder, and the
 * tests swap entries of its path list before loading through a content source rooted there.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "Build/ContentSource.h"
#include "ECS/Systems/Passes/SkyPass.h"
#include "Renderer/SkyboxFaces.h"
#include "Support/LogCapture.h"
#include "Support/SkyFaceFiles.h"
#include "Support/TempFolder.h"

namespace {

using namespace Orvek;
using Testing::SolidHdr;
using Testing::SolidPpm;

class SkyFaceLoadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 6; ++i) {
            // The red value is 40 times the index, at most 200, so it fits a byte and tells which
            // file a loaded face came from.
            folder.WriteFile("sky/" + std::to_string(i) + ".ppm", SolidPpm(4, 4, static_cast<uint8_t>(40 * i), 7, 9));
            paths[i] = "sky/" + std::to_string(i) + ".ppm";
        }
        folder.WriteFile("sky/wide.ppm", SolidPpm(8, 4, 1, 2, 3));
        folder.WriteFile("sky/big.ppm", SolidPpm(8, 8, 1, 2, 3));
        folder.WriteFile("sky/broken.ppm", "not an image at all");
        folder.WriteFile("sky/one.hdr", SolidHdr(4, 128, 129));
    }

    Testing::TempFolder folder;
    // Must stay declared after the folder: members are initialised in declaration order, and this
    // one needs the folder's path.
    Build::ContentSource content = Build::ContentSource::FromFolder(folder.Path());
    std::array<std::string, 6> paths;
};

TEST_F(SkyFaceLoadingTest, SixMatchingFacesLoadInOrder)
{
    Renderer::CubeFaces faces;
    ASSERT_TRUE(ECS::LoadSkyFaces(paths, &content, faces));
    EXPECT_EQ(faces.size, 4u);
    for (int i = 0; i < 6; ++i) {
        // 4 by 4 pixels at four bytes each; the PPM has no alpha, so the loader fills in 255.
        ASSERT_EQ(faces.faces[i].size(), 64u);
        EXPECT_EQ(faces.faces[i][0], 40 * i) << "face " << i;
        EXPECT_EQ(faces.faces[i][3], 255);
    }
}

TEST_F(SkyFaceLoadingTest, HdrFacesAreToneMapped)
{
    // One file may serve all six faces.
    for (std::string& path : paths) {
        path = "sky/one.hdr";
    }
    Renderer::CubeFaces faces;
    ASSERT_TRUE(ECS::LoadSkyFaces(paths, &content, faces));
    EXPECT_EQ(faces.faces[5][0], 127);
    EXPECT_EQ(faces.faces[5][3], 255);
}

TEST_F(SkyFaceLoadingTest, BadFacesAreRefusedNamingTheFace)
{
    struct Case {
        int face;
        std::string path;
        std::string message;
    } cases[] = {
        {2, "", "Cubemap face +Y (Top) has empty path"},
        {3, "sky/missing.ppm", "Failed to load cubemap face -Y (Bottom): sky/missing.ppm"},
        {4, "sky/broken.ppm", "Failed to load cubemap face +Z (Front): sky/broken.ppm"},
        {0, "sky/wide.ppm", "Cubemap face +X (Right) is 8x4, not square"},
        {5, "sky/big.ppm", "Cubemap face -Z (Back) size 8x8 differs from first face 4x4"},
        {1, "../outside.ppm", "Failed to load cubemap face -X (Left): ../outside.ppm"},
        {1, "sky/one.ppm", "Failed to load cubemap face -X (Left)"},
    };
    for (const Case& c : cases) {
        // Only one entry of a fresh copy is spoiled, so the other five faces cannot cause the
        // refusal.
        std::array<std::string, 6> bad = paths;
        bad[c.face] = c.path;
        // A new capture for each case keeps an earlier case's message from satisfying this one.
        Testing::LogCapture log;
        Renderer::CubeFaces faces;
        EXPECT_FALSE(ECS::LoadSkyFaces(bad, &content, faces)) << c.path;
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
    }
    Testing::LogCapture log;
    Renderer::CubeFaces faces;
    // The paths are the good ones here, so the null content source alone makes the load fail.
    EXPECT_FALSE(ECS::LoadSkyFaces(paths, nullptr, faces));
}

} // namespace
