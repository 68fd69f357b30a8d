/*
 * Checks the table of shared descriptor bindings against the shaders that use it. One test holds
 * the table to its own rules: row i describes binding i, names are unique, and a row's source fits
 * its type. The other finds each listed shader's embedded SPIR-V, reads its stage and descriptors
 * out of the words, and compares those in set 0 with the rows. The second test picks rows by
 * binding number, so it relies on the order the first one proves.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ECS/Systems/Passes/RTSharedSet.h"
#include "Renderer/RayTracing/RTShaderCode.h"

namespace {

using namespace Orvek;

/// One descriptor a shader declares: set, binding, its Vulkan type.
struct DeclaredBinding {
    uint32_t set;
    uint32_t binding;
    VkDescriptorType type;
};

/// The stage and the descriptors of a SPIR-V module, read off its entry point, decorations and variables.
struct ShaderInterface {
    // Stays zero when no entry point of a known kind is found, which the test treats as a failure.
    VkShaderStageFlags stage = 0;
    std::vector<DeclaredBinding> bindings;
};

// Works in two passes. The first walks the instructions and files what they say under their result
// or target ids; the second follows each variable from its pointer type to the type behind it and
// derives the Vulkan descriptor type. The walk expects a well-formed module: it checks that an
// instruction starts within the words, not that its operands do.
ShaderInterface ReflectSpirv(const Renderer::EmbeddedShader& shader)
{
    enum : uint32_t {
        OpEntryPoint = 15,
        OpTypeImage = 25,
        OpTypeSampledImage = 27,
        OpTypeArray = 28,
        OpTypeRuntimeArray = 29,
        OpTypePointer = 32,
        OpVariable = 59,
        OpDecorate = 71,
        OpTypeAccelerationStructure = 5341,
    };
    const uint32_t* words = shader.words;
    const size_t count = shader.sizeBytes / 4;
    // Apart from variables, these containers are keyed by SPIR-V id: setOf and bindingOf by the
    // variable's id, the others by a type's id.
    std::map<uint32_t, uint32_t> setOf, bindingOf, pointee, storageOf, arrayElement, imageSampled;
    std::set<uint32_t> sampledImages, structures, blocks, bufferBlocks;
    std::vector<std::pair<uint32_t, uint32_t>> variables; // pointer type, id
    ShaderInterface out;
    // A SPIR-V module opens with a header of five words, so the first instruction is at word 5.
    // Its first word packs the length in words into the upper half and the opcode into the lower:
    // 0x0004003B is a four-word OpVariable, as 0x3B is 59.
    for (size_t at = 5; at < count;) {
        const uint32_t length = words[at] >> 16;
        const uint32_t op = words[at] & 0xFFFF;
        const uint32_t* w = words + at;
        // A zero length would never move the walk forward.
        if (length == 0) {
            break;
        }
        switch (op) {
        case OpEntryPoint: {
            const std::map<uint32_t, VkShaderStageFlags> stages = {
                {5, VK_SHADER_STAGE_COMPUTE_BIT},        {5313, VK_SHADER_STAGE_RAYGEN_BIT_KHR},
                {5315, VK_SHADER_STAGE_ANY_HIT_BIT_KHR}, {5316, VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR},
                {5317, VK_SHADER_STAGE_MISS_BIT_KHR},    {5314, VK_SHADER_STAGE_INTERSECTION_BIT_KHR}};
            // With several entry points the last one decides the stage; an execution model not in
            // the map gives zero.
            out.stage = stages.count(w[1]) != 0 ? stages.at(w[1]) : 0;
            break;
        }
        case OpDecorate:
            // Word 1 is the id being decorated and word 2 the decoration; the set and binding
            // decorations carry their number in word 3, while the two block decorations have no
            // operand.
            if (w[2] == 34) {
                setOf[w[1]] = w[3];
            } else if (w[2] == 33) {
                bindingOf[w[1]] = w[3];
            } else if (w[2] == 2) {
                blocks.insert(w[1]);
            } else if (w[2] == 3) {
                bufferBlocks.insert(w[1]);
            }
            break;
        // Word 7 is the image's Sampled operand; the value 2 marks an image used without a
        // sampler, which is what later makes it a storage image.
        case OpTypeImage: imageSampled[w[1]] = w[7]; break;
        case OpTypeSampledImage: sampledImages.insert(w[1]); break;
        case OpTypeArray:
        case OpTypeRuntimeArray: arrayElement[w[1]] = w[2]; break;
        case OpTypePointer:
            storageOf[w[1]] = w[2];
            pointee[w[1]] = w[3];
            break;
        case OpVariable: variables.emplace_back(w[1], w[2]); break;
        case OpTypeAccelerationStructure: structures.insert(w[1]); break;
        default: break;
        }
        at += length;
    }
    for (const auto& [pointer, id] : variables) {
        // Variables without both decorations, such as shader inputs, outputs and ray payloads, are
        // no descriptors.
        if (setOf.count(id) == 0 || bindingOf.count(id) == 0) {
            continue;
        }
        uint32_t type = pointee[pointer];
        // An array of descriptors has the type of its elements, so the loop peels off nested
        // arrays, sized or unsized, until something else is left.
        while (arrayElement.count(type) != 0) {
            type = arrayElement[type];
        }
        // If no case below matches, this value stays and the comparison with the row's type fails
        // instead of passing unnoticed.
        VkDescriptorType descriptor = VK_DESCRIPTOR_TYPE_MAX_ENUM;
        const uint32_t storage = storageOf[pointer];
        // Storage buffers come in two forms: the StorageBuffer class (12), or the older Uniform
        // class (2) with a BufferBlock decoration. A Uniform variable whose type is decorated
        // Block is a uniform buffer.
        if (storage == 12 || (storage == 2 && bufferBlocks.count(type) != 0)) {
            descriptor = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        } else if (storage == 2 && blocks.count(type) != 0) {
            descriptor = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        } else if (structures.count(type) != 0) {
            descriptor = VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR;
        } else if (sampledImages.count(type) != 0) {
            descriptor = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        } else if (imageSampled.count(type) != 0) {
            descriptor = imageSampled[type] == 2 ? VK_DESCRIPTOR_TYPE_STORAGE_IMAGE : VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        }
        out.bindings.push_back({setOf[id], bindingOf[id], descriptor});
    }
    return out;
}

/// Every shader made on the shared set's layout: the traced effects, the path tracer, the reservoir passes,
/// the radiance caches and the compositor.
const char* const kSharedSetShaders[] = {"rt_shadows.rgen",
                                         "rt_shadows.rmiss",
                                         "rt_shadows.rchit",
                                         "rt_reflections.rgen",
                                         "rt_reflections.rmiss",
                                         "rt_reflections.rchit",
                                         "rt_ambient_occlusion.rgen",
                                         "rt_ambient_occlusion.rmiss",
                                         "rt_ambient_occlusion.rchit",
                                         "rt_global_illumination.rgen",
                                         "rt_global_illumination.rmiss",
                                         "rt_global_illumination.rchit",
                                         "rt_translucency.rgen",
                                         "rt_translucency.rmiss",
                                         "rt_translucency.rchit",
                                         "rt_caustics.rgen",
                                         "rt_caustics.rmiss",
                                         "rt_caustics.rchit",
                                         "path_tracer.rgen",
                                         "path_tracer.rmiss",
                                         "path_tracer.rchit",
                                         "restir_initial.comp",
                                         "restir_temporal.comp",
                                         "restir_spatial.comp",
                                         "radiance_cache_update.comp",
                                         "radiance_cache_read.comp",
                                         "surfel_cache_place.comp",
                                         "surfel_cache_update.comp",
                                         "surfel_cache_lookup.comp",
                                         "rt_composite.comp"};

TEST(RTSharedSetRows, OneNamedRowPerBindingInOrder)
{
    const auto rows = ECS::RTBindingRows();
    ASSERT_EQ(rows.size(), 28u);
    std::set<std::string> names;
    for (uint32_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].binding, i) << rows[i].name;
        // The insert reports false when the name is already in the set.
        EXPECT_TRUE(names.insert(rows[i].name).second) << "two rows named " << rows[i].name;
        // An image row is filled from an image, a buffer row from a buffer; never both.
        const bool image = rows[i].type == VK_DESCRIPTOR_TYPE_STORAGE_IMAGE ||
                           rows[i].type == VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        // Both sources may be null, but a row with an image source must have an image type, and
        // one with a buffer source must not.
        EXPECT_FALSE(rows[i].image != nullptr && rows[i].buffer != nullptr) << rows[i].name;
        EXPECT_TRUE(rows[i].image == nullptr || image) << rows[i].name;
        EXPECT_TRUE(rows[i].buffer == nullptr || !image) << rows[i].name;
    }
}

TEST(RTSharedSetRows, EveryBindingAShaderOnTheSetDeclaresHasItsRow)
{
    const auto rows = ECS::RTBindingRows();
    std::set<uint32_t> declared;
    for (const char* name : kSharedSetShaders) {
        const Renderer::EmbeddedShader* shader = Renderer::FindEmbeddedRTShader(name);
        ASSERT_NE(shader, nullptr) << name;
        const ShaderInterface reflected = ReflectSpirv(*shader);
        ASSERT_NE(reflected.stage, 0u) << name;
        for (const DeclaredBinding& binding : reflected.bindings) {
            // Other sets are outside this table, and their binding numbers would pick unrelated
            // rows.
            if (binding.set != 0) {
                continue;
            }
            declared.insert(binding.binding);
            // Stops the test before an out-of-range binding is used as an index.
            ASSERT_LT(binding.binding, rows.size()) << name << " binding " << binding.binding;
            const ECS::RTBindingRow& row = rows[binding.binding];
            EXPECT_EQ(row.type, binding.type) << name << " reads " << row.name << " as another type";
            // A row may list several stages; it is enough that the shader's own stage bit is among
            // them.
            EXPECT_NE(row.stages & reflected.stage, 0u)
                << name << " reads " << row.name << " from a stage its row lacks";
        }
    }
    // The shaders read most of the set: a reflection that found nothing would pass the loop above.
    EXPECT_GE(declared.size(), 15u);
}

} // namespace
