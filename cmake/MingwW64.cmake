# Cross-builds the Windows x86-64 program with Debian's mingw-w64 (posix threads, so std::thread and
# std::mutex work). libgcc and libstdc++ are linked statically: the executables need no mingw DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ORVEK_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${ORVEK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVEK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVEK_MINGW_TRIPLE}-windres)
set(CMAKE_DLLTOOL ${ORVEK_MINGW_TRIPLE}-dlltool)

# Only the mingw sysroot and the cross-built dependency prefix are searched for libraries and headers;
# programs (glslc, spirv-val) come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${ORVEK_MINGW_TRIPLE})
if(DEFINED ENV{ORVEK_MINGW_PREFIX})
  list(APPEND CMAKE_FIND_ROOT_PATH "$ENV{ORVEK_MINGW_PREFIX}")
elseif(DEFINED ENV{ORVEK_DEPS_CACHE})
  list(APPEND CMAKE_FIND_ROOT_PATH "$ENV{ORVEK_DEPS_CACHE}/current-mingw")
else()
  list(APPEND CMAKE_FIND_ROOT_PATH "$ENV{HOME}/.cache/orvek-deps/current-mingw")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static takes the static forms of libgcc, libstdc++ and winpthread; the system DLLs stay import libraries.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
