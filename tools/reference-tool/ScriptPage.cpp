#include <angelscript.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "MarkdownTable.h"
#include "ReferenceNotes.h"
#include "ReferencePages.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptEngine.h"
#include "Scripting/ScriptSystem.h"

namespace Orvek::Reference {

namespace {

/// How much of each kind the engine holds, to tell what one module added.
struct Registered {
    asUINT functions = 0;
    asUINT types = 0;
    asUINT enums = 0;
    asUINT properties = 0;
    asUINT funcdefs = 0;
    asUINT typedefs = 0;
    std::map<const asITypeInfo*, asUINT> methods; ///< per object type
};

Registered Count(const asIScriptEngine& engine)
{
    Registered counts{engine.GetGlobalFunctionCount(),
                      engine.GetObjectTypeCount(),
                      engine.GetEnumCount(),
                      engine.GetGlobalPropertyCount(),
                      engine.GetFuncdefCount(),
                      engine.GetTypedefCount(),
                      {}};
    for (asUINT i = 0; i < counts.types; ++i) {
        const asITypeInfo* type = engine.GetObjectTypeByIndex(i);
        counts.methods[type] = type->GetMethodCount();
    }
    return counts;
}

std::string Qualified(const char* nameSpace, const char* name)
{
    return (nameSpace != nullptr && *nameSpace != '\0') ? std::string(nameSpace) + "::" + name : std::string(name);
}

/// The declarations one module added, as a code block per kind; names collects every global name it took.
std::string Added(const asIScriptEngine& engine, const Registered& before, const Registered& after,
                  std::set<std::string>& names)
{
    std::string text;
    const auto block = [&text](const std::string& heading, const std::vector<std::string>& lines) {
        if (lines.empty()) {
            return;
        }
        text += heading + ":\n\n```cpp\n";
        for (const std::string& line : lines) {
            text += line + "\n";
        }
        text += "```\n\n";
    };

    std::vector<std::string> lines;
    for (asUINT i = before.typedefs; i < after.typedefs; ++i) {
        const asITypeInfo* type = engine.GetTypedefByIndex(i);
        lines.push_back("typedef " + std::string(engine.GetTypeDeclaration(type->GetTypedefTypeId())) + " " +
                        type->GetName() + ";");
        names.insert(Qualified(type->GetNamespace(), type->GetName()));
    }
    for (asUINT i = before.funcdefs; i < after.funcdefs; ++i) {
        const asITypeInfo* type = engine.GetFuncdefByIndex(i);
        lines.push_back("funcdef " + std::string(type->GetFuncdefSignature()->GetDeclaration(true, true, true)) + ";");
        names.insert(Qualified(type->GetNamespace(), type->GetName()));
    }
    for (asUINT i = before.enums; i < after.enums; ++i) {
        const asITypeInfo* type = engine.GetEnumByIndex(i);
        std::string line = "enum " + Qualified(type->GetNamespace(), type->GetName()) + " { ";
        for (asUINT v = 0; v < type->GetEnumValueCount(); ++v) {
            int value = 0;
            const char* name = type->GetEnumValueByIndex(v, &value);
            line += std::string(v == 0 ? "" : ", ") + name + " = " + std::to_string(value);
        }
        lines.push_back(line + " }");
        names.insert(Qualified(type->GetNamespace(), type->GetName()));
    }
    block("Types and enums", lines);

    for (asUINT i = 0; i < after.types; ++i) {
        const asITypeInfo* type = engine.GetObjectTypeByIndex(i);
        const bool isNew = i >= before.types;
        const auto known = before.methods.find(type);
        const asUINT firstMethod = isNew || known == before.methods.end() ? 0 : known->second;
        if (!isNew && firstMethod == type->GetMethodCount()) {
            continue;
        }
        lines.clear();
        const std::string name = Qualified(type->GetNamespace(), type->GetName());
        if (isNew) {
            names.insert(name);
            for (asUINT f = 0; f < type->GetFactoryCount(); ++f) {
                lines.push_back(type->GetFactoryByIndex(f)->GetDeclaration(true, true, true));
            }
            for (asUINT b = 0; b < type->GetBehaviourCount(); ++b) {
                asEBehaviours behaviour = asBEHAVE_CONSTRUCT;
                const asIScriptFunction* function = type->GetBehaviourByIndex(b, &behaviour);
                if (behaviour == asBEHAVE_CONSTRUCT || behaviour == asBEHAVE_LIST_CONSTRUCT) {
                    lines.push_back(function->GetDeclaration(true, true, true));
                }
            }
            for (asUINT p = 0; p < type->GetPropertyCount(); ++p) {
                lines.push_back(std::string(type->GetPropertyDeclaration(p, true)) + ";");
            }
        }
        for (asUINT m = firstMethod; m < type->GetMethodCount(); ++m) {
            lines.push_back(type->GetMethodByIndex(m)->GetDeclaration(true, true, true));
        }
        const bool value = (type->GetFlags() & asOBJ_VALUE) != 0;
        block(isNew ? (std::string(value ? "Value type " : "Reference type ") + Code(name))
                    : ("More methods of " + Code(name)),
              lines);
    }

    lines.clear();
    for (asUINT i = before.properties; i < after.properties; ++i) {
        const char* name = nullptr;
        const char* nameSpace = nullptr;
        int typeId = 0;
        bool isConst = false;
        engine.GetGlobalPropertyByIndex(i, &name, &nameSpace, &typeId, &isConst);
        lines.push_back(std::string(isConst ? "const " : "") + engine.GetTypeDeclaration(typeId, true) + " " +
                        Qualified(nameSpace, name) + ";");
        names.insert(Qualified(nameSpace, name));
    }
    block("Global values", lines);

    lines.clear();
    for (asUINT i = before.functions; i < after.functions; ++i) {
        const asIScriptFunction* function = engine.GetGlobalFunctionByIndex(i);
        lines.push_back(function->GetDeclaration(true, true, true));
        names.insert(Qualified(function->GetNamespace(), function->GetName()));
    }
    block("Functions", lines);
    return text;
}

/// "Orvek::Scripting::RegisterPhysics2DBindings" as "Physics2D".
std::string ModuleName(std::string_view qualified)
{
    std::string_view name = qualified.substr(qualified.rfind(':') + 1);
    if (name.starts_with("Register")) {
        name.remove_prefix(8);
    }
    for (const std::string_view suffix : {"Bindings", "Types"}) {
        if (name.ends_with(suffix)) {
            name.remove_suffix(suffix.size());
        }
    }
    return std::string(name);
}

std::string LifecycleSection(Faults& faults)
{
    std::map<std::string, const char*> notes;
    for (const LifecycleNote& note : LifecycleNotes()) {
        notes[note.declaration] = note.when;
    }
    MarkdownTable table({"method", "called"});
    std::set<std::string> declared;
    for (const char* declaration : Scripting::LifecycleDeclarations()) {
        declared.insert(declaration);
        const auto found = notes.find(declaration);
        if (found == notes.end()) {
            faults.push_back(std::string("lifecycle method ") + declaration + " has no note in ReferenceNotes.cpp");
        }
        table.Row({Code(declaration), found != notes.end() ? found->second : "?"});
    }
    for (const LifecycleNote& note : LifecycleNotes()) {
        if (declared.count(note.declaration) == 0) {
            faults.push_back(std::string("lifecycle note ") + note.declaration +
                             ": the script system looks up no such method");
        }
    }
    return "## A script class\n\n"
           "A scene attaches a class to an entity (\"scriptComponent\": {\"scripts\": [{\"path\", \"class\"}]}). "
           "The class needs no base class. A member `uint64 _entityId` is set to the entity before anything is "
           "called. The script system looks for these methods by their exact declaration; a class may have any of "
           "them:\n\n" +
           table.Text();
}

} // namespace

std::string ScriptFunctionsPage(Faults& faults)
{
    Scripting::ScriptEngine host;
    if (!host.Initialize()) {
        faults.push_back("the script engine did not start");
        return {};
    }
    asIScriptEngine& engine = *host.GetEngine();
    std::set<std::string> names;

    std::string modules;
    std::string contents;
    // What the engine holds before the first module: the library's own add-ons.
    Registered before{};
    Registered after = Count(engine);
    modules += "## Built in\n\nAngelScript's own string, array, dictionary, handle and math add-ons.\n\n" +
               Added(engine, before, after, names);
    for (const Scripting::BindingModule& module : Scripting::GetBindingModules()) {
        before = after;
        module.registerModule(&engine);
        after = Count(engine);
        const std::string name = ModuleName(module.qualifiedName);
        contents += (contents.empty() ? "" : ", ") + std::string("[") + name + "](#" + Anchor(name) + ")";
        modules += "## " + name + "\n\n" + std::string(module.purpose) + ".\n\n" + Added(engine, before, after, names);
        if (after.functions == before.functions && after.types == before.types && after.enums == before.enums) {
            faults.push_back("module " + name + " registers nothing");
        }
    }
    host.Shutdown();

    std::string reserved;
    for (const std::string& name : names) {
        reserved += (reserved.empty() ? "" : ", ") + Code(name);
    }
    return "# Script functions\n\n"
           "<!-- Written by orvek-reference from the engine's tables: do not edit. -->\n\n"
           "Every declaration the player registers for AngelScript, by module in registration order. A function "
           "whose service the player lacks returns its default (0, false, \"\") and does nothing.\n\n" +
           LifecycleSection(faults) +
           "## Names a script may not take\n\n"
           "A class, function or global of a game's own scripts may not take a name registered here (the compiler "
           "says \"Name conflict. 'Floor' is a global function.\"); prefix the game's own names instead:\n\n" +
           reserved + ".\n\n## Modules\n\n" + contents + ".\n\n" + modules;
}

} // namespace Orvek::Reference
