# System packages and the dependency cache made by tools/setup-deps.sh.
set(ORVEK_DEPS_PREFIX "$ENV{HOME}/.cache/orvek-deps/current" CACHE PATH "Prefix of the built dependency cache")
if(DEFINED ENV{ORVEK_DEPS_CACHE})
  set(ORVEK_DEPS_PREFIX "$ENV{ORVEK_DEPS_CACHE}/current" CACHE PATH "" FORCE)
endif()
if(NOT EXISTS "${ORVEK_DEPS_PREFIX}/lib/cmake/OrvekDeps/OrvekDepsConfig.cmake")
  message(FATAL_ERROR "The dependency cache is missing (${ORVEK_DEPS_PREFIX}); run tools/setup-deps.sh first.")
endif()
find_package(OrvekDeps REQUIRED CONFIG PATHS "${ORVEK_DEPS_PREFIX}/lib/cmake/OrvekDeps" NO_DEFAULT_PATH)
# Jolt is built in release: its users must not switch on Jolt's debug code (asserts, debug-only members)
# in their debug builds, or the two sides disagree on symbols and layouts.
set_property(TARGET OrvekDeps::Jolt APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS JPH_NO_DEBUG)

find_package(Threads REQUIRED)
find_package(Vulkan REQUIRED)
find_package(glfw3 REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw)
pkg_check_modules(LIBUNWIND REQUIRED IMPORTED_TARGET libunwind)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)

# Box2D 2.4 ships a CMake package on Debian; fall back to the bare library.
find_package(box2d CONFIG QUIET)
if(NOT TARGET box2d::box2d)
  find_library(BOX2D_LIBRARY box2d REQUIRED)
  add_library(box2d::box2d UNKNOWN IMPORTED)
  set_target_properties(box2d::box2d PROPERTIES IMPORTED_LOCATION "${BOX2D_LIBRARY}")
endif()

# stb lives in /usr/include/stb on Debian.
find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
add_library(Orvek::stb INTERFACE IMPORTED)
set_target_properties(Orvek::stb PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${STB_INCLUDE_DIR}")

# Vulkan with the newer headers first (the system's lack the device-generated-commands extension).
add_library(Orvek::Vulkan INTERFACE IMPORTED)
target_link_libraries(Orvek::Vulkan INTERFACE OrvekDeps::VulkanHeaders Vulkan::Vulkan)

find_program(GLSLC_PROGRAM glslc REQUIRED)
find_program(SPIRV_VAL_PROGRAM spirv-val REQUIRED)
