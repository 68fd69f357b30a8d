# The Windows build's libraries: the cross-built dependency prefix (tools/setup-deps.sh) and the system DLLs.
find_package(box2d CONFIG REQUIRED)
find_package(GTest CONFIG)

# The header-only libraries are the Linux build's own headers, linked into the prefix.
set(ORVEK_SHARED_HEADERS "${ORVEK_DEPS_PREFIX}/include/shared")
if(NOT EXISTS "${ORVEK_SHARED_HEADERS}/nlohmann/json.hpp" OR NOT EXISTS "${ORVEK_SHARED_HEADERS}/stb/stb_image.h")
  message(FATAL_ERROR "The shared headers are missing in ${ORVEK_SHARED_HEADERS}; run tools/setup-deps.sh.")
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${ORVEK_SHARED_HEADERS}")
add_library(Orvek::stb INTERFACE IMPORTED)
set_target_properties(Orvek::stb PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${ORVEK_SHARED_HEADERS}/stb")

# No import library for vulkan-1.dll comes with mingw-w64: one is made from a definition file that lists
# every function the headers declare (only those the program calls end up imported).
get_target_property(vulkan_include OrvekDeps::VulkanHeaders INTERFACE_INCLUDE_DIRECTORIES)
set(vulkan_def "${CMAKE_BINARY_DIR}/vulkan/vulkan-1.def")
set(vulkan_implib "${CMAKE_BINARY_DIR}/vulkan/libvulkan-1.a")
file(STRINGS "${vulkan_include}/vulkan/vulkan_core.h" vulkan_core_lines REGEX "VKAPI_CALL vk[A-Za-z0-9]+\\(")
file(STRINGS "${vulkan_include}/vulkan/vulkan_win32.h" vulkan_win32_lines REGEX "VKAPI_CALL vk[A-Za-z0-9]+\\(")
set(vulkan_exports "LIBRARY vulkan-1.dll\nEXPORTS\n")
foreach(line IN LISTS vulkan_core_lines vulkan_win32_lines)
  string(REGEX MATCH "VKAPI_CALL (vk[A-Za-z0-9]+)\\(" _ "${line}")
  string(APPEND vulkan_exports "  ${CMAKE_MATCH_1}\n")
endforeach()
file(CONFIGURE OUTPUT "${vulkan_def}" CONTENT "${vulkan_exports}")
find_program(DLLTOOL_PROGRAM NAMES ${CMAKE_DLLTOOL} x86_64-w64-mingw32-dlltool REQUIRED)
add_custom_command(OUTPUT "${vulkan_implib}"
  COMMAND "${DLLTOOL_PROGRAM}" -d "${vulkan_def}" -l "${vulkan_implib}" -D vulkan-1.dll
  DEPENDS "${vulkan_def}" COMMENT "dlltool vulkan-1.dll" VERBATIM)
add_custom_target(OrvekVulkanImport DEPENDS "${vulkan_implib}")
add_library(Orvek::VulkanLoader STATIC IMPORTED GLOBAL)
set_target_properties(Orvek::VulkanLoader PROPERTIES IMPORTED_LOCATION "${vulkan_implib}")
add_dependencies(Orvek::VulkanLoader OrvekVulkanImport)

# The Win32 services of the platform layer: DbgHelp's dumps and stack walks, WinMM's timer and MIDI input, the
# address waits.
add_library(Orvek::CorePlatform INTERFACE IMPORTED)
target_link_libraries(Orvek::CorePlatform INTERFACE dbghelp winmm ws2_32 bcrypt synchronization)
# The window library's Win32 surface needs nothing more.
add_library(Orvek::PresentPlatform INTERFACE IMPORTED)
# Winsock 2, WinHTTP and BCrypt.
add_library(Orvek::NetworkPlatform INTERFACE IMPORTED)
target_link_libraries(Orvek::NetworkPlatform INTERFACE ws2_32 winhttp bcrypt)
