/*
 * Runs Dear ImGui frames with no window or renderer and reads back what they drew. Frame makes
 * this object's context current, runs the caller's drawing between NewFrame and Render, then
 * settles the texture requests. The input methods queue events and run frames so that they take
 * effect. The draw list queries read the current context, so they belong after one Frame and
 * before the next.
 */
#include "Support/HeadlessGui.h"

#include <imgui_internal.h>

#include <algorithm>

namespace Orvek::Testing {

namespace {

// All matching vertices share one box, so separate shapes of one colour merge: x from 10 to 20 and
// from 50 to 60 gives 10 to 60.
std::optional<DrawnBox> BoundsOf(const ImDrawList* list, ImU32 colour)
{
    std::optional<DrawnBox> box;
    for (const ImDrawVert& vertex : list->VtxBuffer) {
        if (vertex.col != colour) {
            continue;
        }
        // Seeding with the first match keeps DrawnBox's zeros out of the minimum.
        if (!box) {
            box = DrawnBox{vertex.pos.x, vertex.pos.y, vertex.pos.x, vertex.pos.y};
        }
        box->x0 = std::min(box->x0, vertex.pos.x);
        box->y0 = std::min(box->y0, vertex.pos.y);
        box->x1 = std::max(box->x1, vertex.pos.x);
        box->y1 = std::max(box->y1, vertex.pos.y);
    }
    return box;
}

} // namespace

HeadlessGui::HeadlessGui(float width, float height, float dt)
{
    m_Previous = ImGui::GetCurrentContext();
    m_Context = ImGui::CreateContext();
    ImGui::SetCurrentContext(m_Context);
    ImGuiIO& io = ImGui::GetIO();
    // Without a settings file, window state does not carry over between runs.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(width, height);
    io.DeltaTime = dt;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    ImFontConfig font;
    font.SizePixels = 15.0f;
    io.Fonts->AddFontDefault(&font);
    // Without anti-aliasing a filled shape's vertices lie on its edges, so its bounds read back exactly.
    ImGui::GetStyle().AntiAliasedFill = false;
    ImGui::GetStyle().AntiAliasedLines = false;
}

HeadlessGui::~HeadlessGui()
{
    // Instances that overlap must end in reverse order, since each restores the context it found.
    ImGui::DestroyContext(m_Context);
    ImGui::SetCurrentContext(m_Previous);
}

void HeadlessGui::Frame(const std::function<void()>& draw)
{
    ImGui::SetCurrentContext(m_Context);
    ImGui::NewFrame();
    if (draw) {
        draw();
    }
    ImGui::Render();
    AnswerTextureRequests();
}

void HeadlessGui::AnswerTextureRequests()
{
    for (ImTextureData* texture : ImGui::GetPlatformIO().Textures) {
        if (texture->Status == ImTextureStatus_WantCreate) {
            // The + 1 keeps a UniqueID of 0 from giving texture id 0, the library's default
            // invalid value.
            texture->SetTexID(static_cast<ImTextureID>(texture->UniqueID + 1));
            texture->SetStatus(ImTextureStatus_OK);
        } else if (texture->Status == ImTextureStatus_WantUpdates) {
            texture->SetStatus(ImTextureStatus_OK);
        } else if (texture->Status == ImTextureStatus_WantDestroy) {
            texture->SetTexID(ImTextureID_Invalid);
            texture->SetStatus(ImTextureStatus_Destroyed);
        }
    }
}

void HeadlessGui::PressKey(ImGuiKey key, const std::function<void()>& draw)
{
    ImGui::GetIO().AddKeyEvent(key, true);
    Frame(draw);
    ImGui::GetIO().AddKeyEvent(key, false);
    Frame(draw);
}

void HeadlessGui::Click(float x, float y, const std::function<void()>& draw)
{
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(x, y);
    Frame(draw); // hover first, as a real pointer would
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
    Frame(draw);
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
    Frame(draw);
}

void HeadlessGui::Type(const char* text, const std::function<void()>& draw)
{
    ImGui::GetIO().AddInputCharactersUTF8(text);
    Frame(draw);
}

void HeadlessGui::Activate(const char* windowName, const char* label, const std::function<void()>& draw)
{
    // The window must have been drawn once before it can be found by name.
    Frame(draw);
    ImGuiWindow* window = ImGui::FindWindowByName(windowName);
    if (window == nullptr) {
        return;
    }
    // The label is hashed with the window's own id as seed, so the item must be submitted at the
    // window's top level, outside any PushID.
    const ImGuiID id = window->GetID(label);
    Frame([&]() {
        ImGui::ActivateItemByID(id);
        draw();
    });
    // The activation queued during the second frame reaches the item in this one.
    Frame(draw);
}

std::optional<DrawnBox> HeadlessGui::Foreground(ImU32 colour)
{
    return BoundsOf(ImGui::GetForegroundDrawList(), colour);
}

std::optional<DrawnBox> HeadlessGui::Background(ImU32 colour)
{
    return BoundsOf(ImGui::GetBackgroundDrawList(), colour);
}

int HeadlessGui::ForegroundVertexCount() { return ImGui::GetForegroundDrawList()->VtxBuffer.Size; }

} // namespace Orvek::Testing
