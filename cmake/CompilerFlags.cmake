# Every compiler-specific flag of the project lives here, so that MSVC can
# build the Windows side from the same files as g++, clang and mingw-w64.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

# qx_warnings(target): high warning level, clean builds.
function(qx_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /permissive- /utf-8)
  else()
    target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic -Wshadow -Wconversion
      -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
      -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
    if(QX_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()

# Sanitizer builds: QX_SANITIZE is "address,undefined", "thread" or empty.
set(QX_SANITIZE "" CACHE STRING "Sanitizers for native builds (e.g. address,undefined or thread)")
if(QX_SANITIZE AND NOT MSVC)
  add_compile_options(-fsanitize=${QX_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${QX_SANITIZE})
endif()

# Fuzzing: every library is built with coverage for libFuzzer.
option(QX_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(QX_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(WIN32)
  # Unicode Win32 API, no min/max macros, Windows 7 API level.
  add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601 WINVER=0x0601)
  if(MINGW)
    # Everything static: no runtime DLLs to copy beside the executable.
    add_link_options(-static -static-libgcc -static-libstdc++)
  endif()
endif()
