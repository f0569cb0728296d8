# Settings of the browser build that every target shares, read before the libraries are found.
# The libraries come from scripts/build-web.sh's prefix (CMAKE_FIND_ROOT_PATH points there).

# The tests and benchmarks run on the desktop; the page has tests of its own (tests/web).
set(CORVANE_TESTS OFF CACHE BOOL "" FORCE)
set(CORVANE_BENCH OFF CACHE BOOL "" FORCE)

# Exceptions are caught as on the desktop. Not -fwasm-exceptions: its catch-all blocks also catch
# the exception that ends main() while the browser goes on calling the frames (an "unwind"), and
# would run the destructors of everything main() holds.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# The standard <coroutine> header, which this compiler's library keeps under experimental/.
include_directories(BEFORE SYSTEM ${CMAKE_CURRENT_LIST_DIR}/compat)
add_compile_options(-Wno-deprecated-experimental-coroutine)
# Likewise std::to_chars for floats, which it lacks.
add_compile_options("SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/compat/float-to-chars.h")

# $<LINK_LIBRARY:WHOLE_ARCHIVE,...> has no built-in meaning for Emscripten.
set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE "-Wl,--whole-archive" "<LINK_ITEM>" "-Wl,--no-whole-archive")
set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED TRUE)

# SDL2_image reads and writes PNG through its own stb_image and miniz here, yet its package file
# still asks for libpng.
if(NOT TARGET PNG::PNG)
  add_library(PNG::PNG INTERFACE IMPORTED)
endif()

# Static builds of the SDL libraries name their targets ...-static.
foreach(package SDL2 SDL2_image SDL2_ttf SDL2_mixer)
  find_package(${package} REQUIRED)
  if(NOT TARGET ${package}::${package} AND TARGET ${package}::${package}-static)
    add_library(${package}::${package} INTERFACE IMPORTED)
    set_target_properties(${package}::${package} PROPERTIES
      INTERFACE_LINK_LIBRARIES ${package}::${package}-static)
  endif()
endforeach()
