/*
 * Checks how a physical device is chosen and when ray tracing counts as supported, using plain
 * structs filled in by hand, so the cases need no particular GPU. Device and CapableReport build
 * records that meet the needs, and the tests then take something away and look at the verdict.
 * SelectBestDevice answers with an index into the given list, or -1 if no entry is acceptable.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Renderer/RayTracing/RTCapabilities.h"
#include "Renderer/Vulkan/DeviceSelection.h"

using namespace Orvek::Renderer;

namespace {

constexpr VkQueueFlags kGraphics = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT;

// Gives the description what the default requirements ask for: API version, swapchain extension
// and one family with graphics. What remains to decide is the type, which alone rules out a
// virtual GPU, and the ray tracing flag.
PhysicalDeviceDescription Device(const std::string& name, VkPhysicalDeviceType type, bool rayTracing = false)
{
    PhysicalDeviceDescription d;
    d.name = name;
    d.type = type;
    d.apiVersion = VK_API_VERSION_1_3;
    d.extensions = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
    d.queueFamilies = {kGraphics};
    d.rayTracingSupported = rayTracing;
    return d;
}

constexpr VkPhysicalDeviceType kDiscrete = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
constexpr VkPhysicalDeviceType kIntegrated = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
constexpr VkPhysicalDeviceType kCpu = VK_PHYSICAL_DEVICE_TYPE_CPU;
constexpr VkPhysicalDeviceType kVirtual = VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU;

struct SelectionCase {
    const char* what;
    std::vector<PhysicalDeviceDescription> devices;
    // Index into devices, or -1 when none may be chosen.
    int32_t expected;
};

TEST(DeviceSelection, ChoosesByTypeThenRayTracingThenEnumerationOrder)
{
    // Most rows put the expected winner behind a weaker device, so simply taking the first entry
    // would fail them. The row with two identical GPUs settles ties in favour of the lower index.
    const std::vector<SelectionCase> cases = {
        {"no devices", {}, -1},
        {"two identical discrete GPUs: the first", {Device("a", kDiscrete), Device("b", kDiscrete)}, 0},
        {"discrete without ray tracing beats integrated with it",
         {Device("igpu", kIntegrated, true), Device("dgpu", kDiscrete)},
         1},
        {"capable discrete beats plain discrete", {Device("a", kDiscrete), Device("b", kDiscrete, true)}, 1},
        {"any GPU beats a CPU, even one that ray traces", {Device("cpu", kCpu, true), Device("igpu", kIntegrated)}, 1},
        {"a CPU alone is accepted", {Device("cpu", kCpu)}, 0},
        {"a virtual GPU is never chosen", {Device("virt", kVirtual)}, -1},
        {"a CPU is chosen over a virtual GPU", {Device("virt", kVirtual), Device("cpu", kCpu)}, 1},
    };
    for (const SelectionCase& c : cases) {
        EXPECT_EQ(SelectBestDevice(c.devices, DeviceRequirements{}), c.expected) << c.what;
    }
}

TEST(DeviceSelection, RefusesDevicesLackingWhatTheRendererNeeds)
{
    PhysicalDeviceDescription noSwapchain = Device("no swapchain", kDiscrete);
    // Another extension is listed, so this device fails for lack of the swapchain one, while the
    // next reports no extensions at all.
    noSwapchain.extensions = {"VK_KHR_maintenance1"};
    PhysicalDeviceDescription noExtensions = Device("no extensions", kDiscrete);
    noExtensions.extensions.clear();
    PhysicalDeviceDescription oldApi = Device("Vulkan 1.1", kDiscrete);
    oldApi.apiVersion = VK_API_VERSION_1_1;
    PhysicalDeviceDescription computeOnly = Device("compute only", kDiscrete);
    computeOnly.queueFamilies = {VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT};
    PhysicalDeviceDescription emptyFamily = Device("graphics family without queues", kDiscrete);
    // The first family offers nothing and the second just transfer, so no family can take graphics
    // work.
    emptyFamily.queueFamilies = {0, VK_QUEUE_TRANSFER_BIT};

    for (const PhysicalDeviceDescription& device : {noSwapchain, noExtensions, oldApi, computeOnly, emptyFamily}) {
        EXPECT_FALSE(IsDeviceSuitable(device, DeviceRequirements{})) << device.name;
        // A usable integrated GPU later in the list is taken instead.
        EXPECT_EQ(SelectBestDevice({device, Device("igpu", kIntegrated)}, DeviceRequirements{}), 1) << device.name;
    }

    DeviceRequirements headless;
    // Dropping the swapchain need admits the first device, but an empty extension list is refused
    // even then.
    headless.needsSwapchain = false;
    EXPECT_TRUE(IsDeviceSuitable(noSwapchain, headless));
    EXPECT_FALSE(IsDeviceSuitable(noExtensions, headless));
}

TEST(DeviceSelection, ScoresAndTypeNames)
{
    // Ray tracing lifts a discrete GPU from 10000 to 11000, while an integrated one that has it
    // reaches 1100. The type therefore outweighs the bonus, as the selection cases above expect.
    EXPECT_EQ(ScorePhysicalDevice(Device("d", kDiscrete)), 10000);
    EXPECT_EQ(ScorePhysicalDevice(Device("d", kDiscrete, true)), 11000);
    EXPECT_EQ(ScorePhysicalDevice(Device("i", kIntegrated, true)), 1100);
    EXPECT_LT(ScorePhysicalDevice(Device("c", kCpu, true)), ScorePhysicalDevice(Device("i", kIntegrated)));
    EXPECT_STREQ(PhysicalDeviceTypeName(kIntegrated), "Integrated GPU");
    EXPECT_STREQ(PhysicalDeviceTypeName(kDiscrete), "Discrete GPU");
    EXPECT_STREQ(PhysicalDeviceTypeName(kVirtual), "Virtual GPU");
    EXPECT_STREQ(PhysicalDeviceTypeName(kCpu), "CPU");
    EXPECT_STREQ(PhysicalDeviceTypeName(VK_PHYSICAL_DEVICE_TYPE_OTHER), "Unknown");
}

RTCapabilities::DeviceReport CapableReport()
{
    RTCapabilities::DeviceReport report;
    // The order matters to the tests below: one erases index 2, the deferred host operations, and
    // another pops the last two entries.
    report.extensions = {"VK_KHR_acceleration_structure",
                         "VK_KHR_ray_tracing_pipeline",
                         "VK_KHR_deferred_host_operations",
                         "VK_KHR_buffer_device_address",
                         "VK_KHR_spirv_1_4",
                         "VK_KHR_shader_float_controls"};
    report.apiVersion = VK_API_VERSION_1_3;
    report.accelerationStructureFeature = true;
    report.rayTracingPipelineFeature = true;
    report.bufferDeviceAddressFeature = true;
    return report;
}

TEST(RTCapabilities, SupportedOnlyWithEveryExtensionAndFeature)
{
    EXPECT_TRUE(RTCapabilities::Evaluate(CapableReport()).supported);

    RTCapabilities::DeviceReport noDeferred = CapableReport();
    noDeferred.extensions.erase(noDeferred.extensions.begin() + 2);
    // The separate flags still tell what is there, so a caller can see which part is lacking
    // although supported is false.
    const RTCapabilities caps = RTCapabilities::Evaluate(noDeferred);
    EXPECT_FALSE(caps.supported);
    EXPECT_TRUE(caps.hasAccelerationStructure);
    EXPECT_TRUE(caps.hasRayTracingPipeline);
    EXPECT_FALSE(caps.hasDeferredHostOperations);
    EXPECT_TRUE(caps.hasBufferDeviceAddress);
    // The recursion depth stays 0 when ray tracing is unsupported.
    EXPECT_EQ(caps.maxRayRecursionDepth, 0u);

    // The two promoted extensions are core from 1.2; an older device that lacks one cannot start ray tracing.
    RTCapabilities::DeviceReport modernWithoutSpirv14 = CapableReport();
    // The two calls remove shader_float_controls and then spirv_1_4. The report still says Vulkan
    // 1.3, so it passes.
    modernWithoutSpirv14.extensions.pop_back();
    modernWithoutSpirv14.extensions.pop_back();
    EXPECT_TRUE(RTCapabilities::Evaluate(modernWithoutSpirv14).supported);
    // Differs from the passing report in its API version alone, so the version decides the
    // verdict.
    RTCapabilities::DeviceReport oldWithoutSpirv14 = modernWithoutSpirv14;
    oldWithoutSpirv14.apiVersion = VK_API_VERSION_1_1;
    EXPECT_FALSE(RTCapabilities::Evaluate(oldWithoutSpirv14).supported);

    // Listing the extensions is not enough when a feature that will be switched on is missing.
    for (bool RTCapabilities::DeviceReport::*feature : {&RTCapabilities::DeviceReport::accelerationStructureFeature,
                                                        &RTCapabilities::DeviceReport::rayTracingPipelineFeature,
                                                        &RTCapabilities::DeviceReport::bufferDeviceAddressFeature}) {
        // A fresh report in each pass leaves exactly one feature switched off, reached through the
        // pointer to member.
        RTCapabilities::DeviceReport report = CapableReport();
        report.*feature = false;
        EXPECT_FALSE(RTCapabilities::Evaluate(report).supported);
    }
}

TEST(RTCapabilities, RequiredExtensionListAndNullDevice)
{
    const std::vector<const char*>& names = RTCapabilities::Get();
    // The list has the same six names, in the same order, as CapableReport.
    ASSERT_EQ(names.size(), 6u);
    EXPECT_STREQ(names[0], "VK_KHR_acceleration_structure");
    EXPECT_STREQ(names[3], "VK_KHR_buffer_device_address");
    EXPECT_STREQ(names[5], "VK_KHR_shader_float_controls");
    // A null handle yields an unsupported result with the acceleration structure flag false, so
    // Query can be called before a device has been picked.
    EXPECT_FALSE(RTCapabilities::Query(VK_NULL_HANDLE).supported);
    EXPECT_FALSE(RTCapabilities::Query(VK_NULL_HANDLE).hasAccelerationStructure);
}

} // namespace
