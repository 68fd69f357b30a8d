# System packages and the dependency cache made by tools/setup-deps.sh.
# The Windows build has its own prefix of the same libraries, cross-built.
set(deps_current current)
if(WIN32)
  set(deps_current current-mingw)
endif()
set(ORVEK_DEPS_PREFIX "$ENV{HOME}/.cache/orvek-deps/${deps_current}" CACHE PATH "Prefix of the built dependency cache")
if(DEFINED ENV{ORVEK_DEPS_CACHE})
  set(ORVEK_DEPS_PREFIX "$ENV{ORVEK_DEPS_CACHE}/${deps_current}" CACHE PATH "" FORCE)
endif()
if(NOT EXISTS "${ORVEK_DEPS_PREFIX}/lib/cmake/OrvekDeps/OrvekDepsConfig.cmake")
  message(FATAL_ERROR "The dependency cache is missing (${ORVEK_DEPS_PREFIX}); run tools/setup-deps.sh first.")
endif()
find_package(OrvekDeps REQUIRED CONFIG PATHS "${ORVEK_DEPS_PREFIX}/lib/cmake/OrvekDeps" NO_DEFAULT_PATH)
# Jolt is built in release: its users must not switch on Jolt's debug code (asserts, debug-only members)
# in their debug builds, or the two sides disagree on symbols and layouts.
set_property(TARGET OrvekDeps::Jolt APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS JPH_NO_DEBUG)

find_package(Threads REQUIRED)
find_package(glfw3 REQUIRED)
if(WIN32)
  include(OrvekDependenciesWin32)
else()
  include(OrvekDependenciesPosix)
endif()

# Vulkan with the newer headers first (the system's lack the device-generated-commands extension).
add_library(Orvek::Vulkan INTERFACE IMPORTED)
target_link_libraries(Orvek::Vulkan INTERFACE OrvekDeps::VulkanHeaders Orvek::VulkanLoader)

find_program(GLSLC_PROGRAM glslc REQUIRED)
find_program(SPIRV_VAL_PROGRAM spirv-val REQUIRED)
