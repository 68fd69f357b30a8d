#pragma once

// Every component kind a World can store, in one list. X(Type) is expanded with Type named relative to
// Orvek::ECS (Assets::PrefabInstanceComponent, GUI::UICanvasComponent, ...). The World instantiates its
// storing operations for exactly these kinds; serializers walk the same list. Add a kind here and
// include its family header below.

#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/HierarchyComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/Components/RenderingComponents.h"

#define ORVEK_FOR_EACH_COMPONENT(X) \
    X(TransformComponent)           \
    X(MeshComponent)                \
    X(MaterialComponent)            \
    X(TagComponent)                 \
    X(NameComponent)                \
    X(ParentComponent)              \
    X(ChildrenComponent)            \
    X(CameraComponent)              \
    X(AnimatorComponent)
