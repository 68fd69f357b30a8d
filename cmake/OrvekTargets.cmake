# Small helpers that every Orvek target goes through, so flags and layout stay in one place.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/lib")
set(ORVEK_SHADER_OUTPUT_DIR "${CMAKE_BINARY_DIR}/bin/shaders")

if(ORVEK_SANITIZE)
  # AngelScript keeps 8-byte values at 4-byte offsets on its script stack; x86-64 reads them fine.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=alignment -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Our own targets get the warnings; third-party code does not.
function(orvek_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -fno-omit-frame-pointer)
  target_compile_definitions(${target} PUBLIC ORVEK_VERSION_STRING="${PROJECT_VERSION}")
endfunction()

# orvek_library(<Name> DIR <source dir> INCLUDE <include root> [EXCLUDE <regex>] [DEPENDS <targets>...])
# One static library of every .cpp under DIR; an INTERFACE library while the folder has no sources yet.
function(orvek_library name)
  cmake_parse_arguments(ARG "" "DIR;INCLUDE;EXCLUDE" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp")
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  set(target Orvek${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    orvek_target_defaults(${target})
    target_include_directories(${target} PUBLIC "${ARG_INCLUDE}")
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${ARG_INCLUDE}")
    target_link_libraries(${target} INTERFACE ${ARG_DEPENDS})
  endif()
  set_property(GLOBAL APPEND PROPERTY ORVEK_LIBRARIES ${target})
endfunction()

# Executables link the engine's global allocation functions unless they are switched off.
function(orvek_executable target)
  orvek_target_defaults(${target})
  if(ORVEK_ENGINE_ALLOCATOR)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:OrvekGlobalNew>)
  endif()
  target_link_options(${target} PRIVATE -rdynamic)
endfunction()
