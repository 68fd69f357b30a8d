# Small helpers that every Orvek target goes through, so flags and layout stay in one place.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/lib")
set(ORVEK_SHADER_OUTPUT_DIR "${CMAKE_BINARY_DIR}/bin/shaders")

if(ORVEK_SANITIZE)
  # AngelScript keeps 8-byte values at 4-byte offsets on its script stack; x86-64 reads them fine.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=alignment -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(ORVEK_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(ORVEK_FUZZERS)
  # The libraries the fuzz targets link carry libFuzzer's coverage; only the targets link its main.
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ORVEK_FUZZERS needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address)
endif()

# Our own targets get the warnings; third-party code does not.
function(orvek_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -fno-omit-frame-pointer)
  if(ORVEK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PUBLIC ORVEK_VERSION_STRING="${PROJECT_VERSION}")
endfunction()

# Precompiled headers: the standard headers nearly every file includes, plus a library's heaviest third-party
# header (orvek_library's PCH argument). They are parsed once per target instead of once per file; the headers
# stay self-contained all the same (tools/check-headers.sh compiles each one alone).
set(ORVEK_PCH_COMMON <algorithm> <cstdint> <cstring> <functional> <memory> <mutex> <string> <unordered_map> <vector>)
function(orvek_target_pch target)
  if(ORVEK_PCH)
    target_precompile_headers(${target} PRIVATE ${ORVEK_PCH_COMMON} ${ARGN})
  endif()
endfunction()

# Unity build: a target's sources compile in batches of eight, so the headers they all include are parsed once per
# batch instead of once per file. A file's local names (anonymous namespaces, statics, using-declarations, macros
# left defined) then share one scope with its neighbours': they get names of their own, a helper two files need
# goes in a shared header, and a file that cannot share a scope (a single-header library's implementation, the
# Windows headers) is marked SKIP_UNITY_BUILD_INCLUSION.
function(orvek_target_unity target)
  # The fuzzers take single objects out of the archives; a batch would bring its neighbours' system libraries in.
  if(ORVEK_FUZZERS)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # GCC takes a batched file for a header and warns at each class holding a file-local type.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# Where the systems differ a file has two halves, FooPosix.cpp and FooWin32.cpp; each build keeps its own.
function(orvek_platform_sources list_var)
  if(WIN32)
    list(FILTER ${list_var} EXCLUDE REGEX "Posix\\.cpp$")
  else()
    list(FILTER ${list_var} EXCLUDE REGEX "Win32\\.cpp$")
  endif()
  set(${list_var} ${${list_var}} PARENT_SCOPE)
endfunction()

# orvek_library(<Name> DIR <source dir> INCLUDE <include root> [EXCLUDE <regex>] [DEPENDS <targets>...])
# One static library of every .cpp under DIR; an INTERFACE library while the folder has no sources yet.
function(orvek_library name)
  cmake_parse_arguments(ARG "" "DIR;INCLUDE;EXCLUDE" "DEPENDS;PCH" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp")
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  orvek_platform_sources(sources)
  # The Windows halves include <windows.h>, whose macros (near, far, ERROR, interface) would reach a neighbour.
  set(win32_sources ${sources})
  list(FILTER win32_sources INCLUDE REGEX "Win32\\.cpp$")
  if(win32_sources)
    set_source_files_properties(${win32_sources} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  set(target Orvek${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    orvek_target_defaults(${target})
    orvek_target_pch(${target} ${ARG_PCH})
    orvek_target_unity(${target})
    target_include_directories(${target} PUBLIC "${ARG_INCLUDE}")
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${ARG_INCLUDE}")
    target_link_libraries(${target} INTERFACE ${ARG_DEPENDS})
  endif()
  set_property(GLOBAL APPEND PROPERTY ORVEK_LIBRARIES ${target})
endfunction()

# The engine's libraries stand in layers, listed lowest first in Engine/CMakeLists.txt; tools/check-layers.py
# reads the same list. A library's code may include its own headers, those of every lower layer and those of
# the same-layer libraries it names after USES, and it links exactly those.
#
# orvek_layer_library(<Name> <Layer> [DIR <folder from the repository root>] [EXCLUDE <regex>]
#                     [USES <same-layer libraries>...] [DEPENDS <third-party targets>...]
#                     [PCH <heavy headers to precompile>...] [DEFINED_ELSEWHERE])
# DIR defaults to Engine/src/<Name>. DEFINED_ELSEWHERE only enters a library its own CMakeLists.txt builds.
function(orvek_layer_library name layer)
  cmake_parse_arguments(ARG "DEFINED_ELSEWHERE" "DIR;EXCLUDE" "USES;DEPENDS;PCH" ${ARGN})
  get_property(layers GLOBAL PROPERTY ORVEK_LAYERS)
  set(current_layer "")
  if(layers)
    list(GET layers -1 current_layer)
  endif()
  if(NOT current_layer STREQUAL layer)
    if(layer IN_LIST layers)
      message(FATAL_ERROR "Layer ${layer} appears twice in the layer list (at ${name}); keep a layer's libraries together")
    endif()
    set_property(GLOBAL APPEND PROPERTY ORVEK_LAYERS ${layer})
  endif()
  get_property(same_layer GLOBAL PROPERTY ORVEK_LAYER_${layer})
  foreach(peer IN LISTS ARG_USES)
    if(NOT peer IN_LIST same_layer)
      message(FATAL_ERROR "${name} USES ${peer}, which is not an earlier library of layer ${layer}")
    endif()
  endforeach()
  # Everything below this layer: the libraries of the layers listed before it.
  set(lower)
  foreach(lower_layer IN LISTS layers)
    if(lower_layer STREQUAL layer)
      break()
    endif()
    get_property(members GLOBAL PROPERTY ORVEK_LAYER_${lower_layer})
    list(APPEND lower ${members})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY ORVEK_LAYER_${layer} ${name})
  if(NOT ARG_DIR)
    set(ARG_DIR "Engine/src/${name}")
  endif()
  set_property(GLOBAL APPEND PROPERTY ORVEK_LAYER_FOLDERS "${CMAKE_SOURCE_DIR}/${ARG_DIR}")
  if(ARG_DEFINED_ELSEWHERE)
    return()
  endif()
  set(links ${ARG_DEPENDS})
  foreach(library IN LISTS lower ARG_USES)
    list(APPEND links Orvek${library})
  endforeach()
  set(library_args DIR "${CMAKE_SOURCE_DIR}/${ARG_DIR}" INCLUDE "${CMAKE_SOURCE_DIR}/Engine/src" DEPENDS ${links})
  if(ARG_EXCLUDE)
    list(APPEND library_args EXCLUDE "${ARG_EXCLUDE}")
  endif()
  if(ARG_PCH)
    list(APPEND library_args PCH ${ARG_PCH})
  endif()
  orvek_library(${name} ${library_args})
endfunction()

# Fails the configuration on a folder under root holding sources that no library of the layer list covers:
# its .cpp files would never be compiled and its headers would sit outside every layer.
function(orvek_require_libraries_for root)
  get_property(folders GLOBAL PROPERTY ORVEK_LAYER_FOLDERS)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${root}/*.cpp" "${root}/*.h")
  foreach(file IN LISTS files)
    set(covered FALSE)
    foreach(folder IN LISTS folders)
      string(FIND "${file}" "${folder}/" at)
      if(at EQUAL 0)
        set(covered TRUE)
        break()
      endif()
    endforeach()
    if(NOT covered)
      file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${file}")
      get_filename_component(folder "${relative}" DIRECTORY)
      message(FATAL_ERROR "${folder} holds sources (${relative}) but no library builds them: add its line to "
                          "the layer list in Engine/CMakeLists.txt")
    endif()
  endforeach()
endfunction()

# Executables link the engine's global allocation functions unless they are switched off.
function(orvek_executable target)
  orvek_target_defaults(${target})
  if(ORVEK_ENGINE_ALLOCATOR)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:OrvekGlobalNew>)
    # Tells the allocator tests that the replacement is meant to be there.
    target_compile_definitions(${target} PRIVATE ORVEK_ENGINE_ALLOCATOR=1)
  endif()
  if(NOT WIN32)
    # The crash report's stack walk names the executable's own functions.
    target_link_options(${target} PRIVATE -rdynamic)
  endif()
endfunction()
