/*
 * Registers the visual-script nodes that change UI canvases, keyboard focus, subtitles,
 * announcements, the colorblind filter and the HUD, or read a few of those states back. Nodes with
 * an exec pin end their builder chain in Execute, the others in Evaluate. An exec pin takes no
 * slot in the value list, so index 0 in a body is the first data pin. Bodies find components
 * through an entity and engine services through pointers on the context. Both kinds of pointer are
 * tested first, and with nothing to act on the node changes nothing or returns a neutral value.
 */
#include <algorithm>
#include <string>

#include "ECS/Components/PostProcessSettings.h"
#include "ECS/Components/UIComponents.h"
#include "GUI/Localization.h"
#include "Scripting/ScriptBindingsAccessibility.h"
#include "Scripting/ScriptBindingsHUD.h"
#include "Scripting/ScriptBindingsRender.h"
#include "Scripting/ScriptServices.h"
#include "VisualScript/NodeRegistry.h"
#include "VisualScript/Nodes/BuiltinNodeFamilies.h"
#include "VisualScript/Nodes/NodeFamilyBasics.h"
#include "VisualScript/Nodes/NodeTargets.h"

namespace Orvek::VisualScript {

namespace {

using Inputs = std::vector<Value>;
using Outputs = std::vector<Value>;
using ECS::HUDWidgetComponent;
using GUI::UICanvasComponent;
using GUI::UIElement;

constexpr NodeLook kUI{NodeCategory::Gameplay, {0.2f, 0.5f, 0.7f}};
// Look of the two nodes that switch or query the whole overlay. The nodes that change one entity's
// widget use kUI, like the canvas nodes.
constexpr NodeLook kHudSwitch{NodeCategory::Gameplay, {0.6f, 0.7f, 0.3f}};
constexpr NodeLook kLoc{NodeCategory::Gameplay, {0.4f, 0.6f, 0.5f}};
constexpr NodeLook kAccessibility{NodeCategory::Gameplay, {0.3f, 0.7f, 0.7f}};
// Highest mode Colorblind_SetMode lets through. That node's description lists the same modes, 0 to
// 7, so a new mode needs both changed.
constexpr int32_t kLastColorblindMode = 7;

/// The canvas "Canvas Entity" names as given: 0, or a value of another kind, names none.
UICanvasComponent* Canvas(const ExecutionContext& context, const Inputs& in)
{
    // The result can be null, so each caller tests it before touching the canvas.
    return ComponentOf<UICanvasComponent>(context, EntityInput(in, 0));
}

/// The element nodes: the canvas's element "Element ID" names, when the input list is whole.
template <typename Change>
ExecuteFunction OnElement(std::size_t dataInputs, Change change)
{
    // Captured by value, because the returned function is called after this one has ended.
    // dataInputs leaves out the exec pin: canvas, element and one value make 3.
    return ThenContinue([dataInputs, change](ExecutionContext& context, const Inputs& in, Outputs&) {
        // A list that is too short leaves canvas null, so the whole change is skipped. Without
        // this test a UI_SetText call that lacks its text would go on and overwrite the element
        // with the fallback.
        UICanvasComponent* canvas = in.size() >= dataInputs ? Canvas(context, in) : nullptr;
        // The fallback ID here is 0, while the pin itself starts at 1. An ID for which FindElement
        // returns null leaves the canvas as it was.
        if (UIElement* element = canvas != nullptr ? canvas->FindElement(InputOr<int32_t>(in, 1, 0)) : nullptr) {
            change(*element, in);
        }
    });
}

/// The HUD widget nodes: the widget of the named entity, or of the graph's own.
template <typename Change>
ExecuteFunction OnWidget(Change change)
{
    // Unlike OnElement, this does not check the length of the list. Each change relies on the
    // fallback it passes to InputOr, so a missing value is written as that fallback instead of
    // being skipped.
    return ThenContinue([change](ExecutionContext& context, const Inputs& in, Outputs&) {
        if (auto* widget = ComponentOf<HUDWidgetComponent>(context, SelfOr(context, in, 0))) {
            change(*widget, in);
        }
    });
}

// Has to stay the first data pin of a canvas node, because Canvas reads the entity from index 0.
PinDefinition CanvasPin() { return MakeEntityPin("Canvas Entity", In); }
// Has to come right after the canvas pin, because the element lookup and UI_SetFocus both read the
// ID from index 1.
PinDefinition ElementPin() { return MakeIntPin("Element ID", In, 1); }

} // namespace

// The indices used in a body follow the order of the data pins listed above it, and the compiler
// does not check that they agree. Swapping Text and Speaker in Subtitle_Show, for instance, would
// also need indices 0 and 1 swapped in its body.
void RegisterInterfaceNodes(NodeRegistry& registry)
{
    NodeBuilder("UI_SetText", "UI Set Text", "Set the text of a UI element by entity and element ID")
        .Look(kUI)
        .Inputs({MakeExecInputPin(""), CanvasPin(), ElementPin(), MakeStringPin("Text", In, "")})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"ui", "text", "label", "set", "canvas"})
        .Execute(registry, OnElement(3, [](UIElement& element, const Inputs& in) {
                     // Replaces the whole text. The fallback is the pin's own default, so the two
                     // should be changed together.
                     element.text = InputOr<std::string>(in, 2, "");
                 }));
    NodeBuilder("UI_SetProgress", "UI Set Progress", "Set the fill value of a progress bar element (0-1)")
        .Look(kUI)
        .Inputs({MakeExecInputPin(""), CanvasPin(), ElementPin(), MakeFloatPin("Value", In, 0.5f)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"ui", "progress", "bar", "fill", "health"})
        .Execute(registry, OnElement(3, [](UIElement& element, const Inputs& in) {
                     // Written so that NaN reads as empty rather than passing a plain clamp.
                     const float value = InputOr(in, 2, 0.5f);
                     // Keeps the stored fill within 0 to 1: 1.7 is stored as 1 and -0.2 as 0.
                     element.progressValue = value >= 0.0f ? std::min(value, 1.0f) : 0.0f;
                 }));
    // Only the visible flag is written, so hiding an element and showing it again does not touch
    // the text or progress set by the nodes above.
    NodeBuilder("UI_SetElementVisible", "UI Set Visible", "Show or hide a UI element")
        .Look(kUI)
        .Inputs({MakeExecInputPin(""), CanvasPin(), ElementPin(), MakeBoolPin("Visible", In, true)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"ui", "visible", "show", "hide", "element"})
        .Execute(registry,
                 OnElement(3, [](UIElement& element, const Inputs& in) { element.visible = InputOr(in, 2, true); }));
    // The id is stored as given, even one no element has: the canvas's navigation starts over from it.
    NodeBuilder("UI_SetFocus", "UI Set Focus", "Set keyboard/gamepad focus to a UI element")
        .Look(kUI)
        .Inputs({MakeExecInputPin(""), CanvasPin(), ElementPin()})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"ui", "focus", "keyboard", "gamepad", "navigation"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     // Does not go through OnElement, because focus is stored on the canvas and
                     // the element need not exist. Two values are required, so a list without the
                     // ID leaves the present focus alone.
                     if (UICanvasComponent* canvas = in.size() >= 2 ? Canvas(context, in) : nullptr) {
                         // An ID of 0 stores the same value as UI_ClearFocus does.
                         canvas->focusedElementId = InputOr<int32_t>(in, 1, 0);
                     }
                 }));
    NodeBuilder("UI_ClearFocus", "UI Clear Focus", "Clear keyboard/gamepad focus from a UI canvas")
        .Look(kUI)
        .Inputs({MakeExecInputPin(""), CanvasPin()})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"ui", "focus", "clear", "unfocus"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     if (UICanvasComponent* canvas = Canvas(context, in)) {
                         // 0 stands for no focus, which is why UI_GetFocusedElement also falls
                         // back to it.
                         canvas->focusedElementId = 0;
                     }
                 }));
    NodeBuilder("UI_GetFocusedElement", "UI Get Focused Element", "Get the currently focused element ID in a UI canvas")
        .Look(kUI)
        .Flags(kPure)
        .Inputs({CanvasPin()})
        .Outputs({MakeIntPin("Element ID", Out, 0)})
        .Keywords({"ui", "focus", "get", "focused", "element"})
        .Evaluate(registry, [](const ExecutionContext& context, const Inputs& in) {
            const UICanvasComponent* canvas = Canvas(context, in);
            // A graph gets 0 both from a canvas whose focus is cleared and from an entity without
            // a canvas, and cannot tell the two apart by this output.
            return Value(canvas != nullptr ? canvas->focusedElementId : int32_t{0});
        });

    NodeBuilder("Loc_Get", "Get Localized String", "Look up a localized string by key")
        .Look(kLoc)
        .Flags(kPure)
        .Inputs({MakeStringPin("Key", In, "")})
        .Outputs({MakeStringPin("Text", Out, "")})
        .Keywords({"localization", "string", "translate", "i18n", "text"})
        .Evaluate(registry, [](const ExecutionContext&, const Inputs& in) {
            const std::string key = InputOr<std::string>(in, 0, "");
            // An empty key gives an empty string without asking the manager. Other keys go to the
            // manager's single shared instance rather than to a service on the context, so this
            // node works the same whichever services the context has.
            return Value(key.empty() ? std::string() : GUI::LocalizationManager::Instance().GetString(key));
        });
    NodeBuilder("Subtitle_Show", "Show Subtitle", "Display a subtitle or closed caption on screen")
        .Look(kAccessibility)
        .Inputs({MakeExecInputPin(""), MakeStringPin("Text", In, ""), MakeStringPin("Speaker", In, ""),
                 MakeFloatPin("Duration", In, 3.0f)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"subtitle", "caption", "text", "accessibility", "display"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     const std::string text = InputOr<std::string>(in, 0, "");
                     // Both the service and some text are needed. An empty text makes no call at
                     // all, so this node cannot be used to blank a subtitle that is already
                     // showing.
                     if (Scripting::ScriptSubtitles* subtitles = context.Services().subtitles;
                         subtitles && !text.empty()) {
                         // The vector is fixed and has no pin, so it is the same for each subtitle
                         // a graph shows. Duration is passed on as given, with 3 as the fallback
                         // to match its pin.
                         subtitles->Show(text, InputOr<std::string>(in, 1, ""), Math::Vector3{1.0f, 1.0f, 1.0f},
                                         InputOr(in, 2, 3.0f));
                     }
                 }));
    NodeBuilder("Announcer_Announce", "Announce", "Queue an accessibility announcement for screen readers")
        .Look(kAccessibility)
        .Inputs({MakeExecInputPin(""), MakeStringPin("Text", In, "")})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"announce", "screen reader", "accessibility", "tts"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     const std::string text = InputOr<std::string>(in, 0, "");
                     // The pointer is tested before the call because a context may have no
                     // announcer. Empty text is dropped here, so it never reaches the queue.
                     if (Scripting::ScriptAnnouncer* announcer = context.Services().announcer;
                         announcer && !text.empty()) {
                         // The second argument is fixed at false and has no pin, so a graph cannot
                         // choose otherwise.
                         announcer->Announce(text, false);
                     }
                 }));
    // The graph's mode is drawn until the player's own choice changes; that choice, which is saved, is left as it is.
    NodeBuilder("Colorblind_SetMode", "Set Colorblind Mode",
                "Set the colorblind filter mode (0=Off, 1=Protanopia, 2=Deuteranopia, 3=Tritanopia, 4-6=anomaly, "
                "7=Achromatopsia)")
        .Look(kAccessibility)
        .Inputs({MakeExecInputPin(""), MakeIntPin("Mode", In, 0)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"colorblind", "accessibility", "filter", "vision", "color"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     Scripting::IPostProcessControl* postProcess = context.Services().postProcess;
                     // Both writes below go through this one service, so without it there is
                     // nothing to set.
                     if (postProcess == nullptr) {
                         return;
                     }
                     // The clamp runs on the signed value, before the cast. Mode -1 becomes 0 and
                     // mode 9 becomes 7; cast first, -1 would turn into 4294967295 and end up as
                     // 7.
                     const auto mode =
                         static_cast<uint32_t>(std::clamp(InputOr<int32_t>(in, 0, 0), 0, kLastColorblindMode));
                     // The scene settings and the control's chosen mode get the same clamped
                     // number, so the two agree after the node has run.
                     postProcess->SceneSettings().colorblindMode = mode;
                     postProcess->ChooseColorblindMode(mode);
                 }));

    NodeBuilder("HUD_SetEnabled", "Set HUD Enabled", "Enable or disable the HUD overlay")
        .Look(kHudSwitch)
        .Inputs({MakeExecInputPin(""), MakeBoolPin("Enabled", In, true)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"hud", "enable", "disable", "overlay", "ui"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     if (Scripting::IHudControl* hud = context.Services().hud) {
                         // The fallback is true, so running the node without a usable value turns
                         // the overlay on.
                         hud->SetEnabled(InputOr(in, 0, true));
                     }
                 }));
    NodeBuilder("HUD_IsEnabled", "Is HUD Enabled", "Check if the HUD overlay is currently enabled")
        .Look(kHudSwitch)
        .Flags(kPure)
        .Outputs({MakeBoolPin("Enabled", Out, false)})
        .Keywords({"hud", "enabled", "active", "check"})
        .Evaluate(registry, [](const ExecutionContext& context, const Inputs&) {
            const Scripting::IHudControl* hud = context.Services().hud;
            // The null test has to come first, since && stops there when no HUD service exists.
            // The answer is then false, the same as for a HUD that is switched off.
            return Value(hud != nullptr && hud->IsEnabled());
        });
    // Acts on the widget of one entity and leaves the overlay's own switch alone. The entity takes
    // index 0, so the values of the three widget nodes start at index 1.
    NodeBuilder("HUD_SetVisible", "HUD Set Visible", "Show or hide a HUD widget on an entity")
        .Look(kUI)
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In), MakeBoolPin("Visible", In, true)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"hud", "widget", "visible", "show", "hide"})
        .Execute(registry,
                 OnWidget([](HUDWidgetComponent& widget, const Inputs& in) { widget.visible = InputOr(in, 1, true); }));
    NodeBuilder("HUD_SetText", "HUD Set Text", "Set the display text of a HUD widget")
        .Look(kUI)
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In), MakeStringPin("Text", In, "")})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"hud", "widget", "text", "label", "set"})
        .Execute(registry, OnWidget([](HUDWidgetComponent& widget, const Inputs& in) {
                     // Writes the fallback, an empty text, when no text was given, because
                     // OnWidget does not stop at a short list.
                     widget.text = InputOr<std::string>(in, 1, "");
                 }));
    // Stored as given: the bar divides by at least 0.001 and clamps its fill when it draws.
    NodeBuilder("HUD_SetValue", "HUD Set Value", "Set the current and max values of a HUD widget (for bars)")
        .Look(kUI)
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In), MakeFloatPin("Current", In, 1.0f),
                 MakeFloatPin("Max", In, 1.0f)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"hud", "widget", "value", "health", "bar", "progress"})
        .Execute(registry, OnWidget([](HUDWidgetComponent& widget, const Inputs& in) {
                     // Current and Max are always written together. Setting Current to 50 on a
                     // widget whose maximum was 100, with Max left at its default, stores 50 out
                     // of 1, which draws as a full bar.
                     widget.currentValue = InputOr(in, 1, 1.0f);
                     widget.maxValue = InputOr(in, 2, 1.0f);
                 }));
}

} // namespace Orvek::VisualScript
