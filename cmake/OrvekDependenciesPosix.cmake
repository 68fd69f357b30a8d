# The Linux build's libraries, from Debian's packages.
find_package(Vulkan REQUIRED)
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

add_library(Orvek::VulkanLoader INTERFACE IMPORTED)
target_link_libraries(Orvek::VulkanLoader INTERFACE Vulkan::Vulkan)

# What the platform layer of each library links: crash stack walks (libdw, libunwind), ALSA MIDI, dlopen.
add_library(Orvek::CorePlatform INTERFACE IMPORTED)
# libunwind also exports the C++ exception unwinder; libgcc_s must come first so exceptions keep using it.
target_link_libraries(Orvek::CorePlatform INTERFACE PkgConfig::LIBDW gcc_s PkgConfig::LIBUNWIND PkgConfig::ALSA
                                                    ${CMAKE_DL_LIBS})
# The renderer's own X connection for the surface.
add_library(Orvek::PresentPlatform INTERFACE IMPORTED)
target_link_libraries(Orvek::PresentPlatform INTERFACE PkgConfig::XCB)
# The multiplayer session's X25519 and the web clients' libcurl.
add_library(Orvek::NetworkPlatform INTERFACE IMPORTED)
target_link_libraries(Orvek::NetworkPlatform INTERFACE OpenSSL::Crypto CURL::libcurl)
