# Compiler settings shared by every target of the project.
function(tq_set_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
  if(TQ_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(TQ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Each room has an include root of its own in the build tree: a folder that
# holds one link, named after the room, to the room's sources. Headers keep
# their spelling ("terminal/console.h"), and a room sees the headers of the
# rooms it links and no others, so an include that points up or sideways
# fails to compile instead of holding by discipline.
function(tq_room_include_root room out_var)
  set(root ${PROJECT_BINARY_DIR}/include/${room})
  if(NOT IS_SYMLINK ${root}/${room})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${room} ${root}/${room} SYMBOLIC)
  endif()
  set(${out_var} ${root} PARENT_SCOPE)
endfunction()

# A room of the architecture as a static library of the .cpp files in its
# folder; dependencies are the rooms below it. ROOT names the room's folder
# when it is not the target's name without the tq_ prefix.
function(tq_add_room target)
  cmake_parse_arguments(ROOM "" "ROOT" "SOURCES;DEPS" ${ARGN})
  if(NOT ROOM_ROOT)
    string(REGEX REPLACE "^tq_" "" ROOM_ROOT ${target})
  endif()
  tq_room_include_root(${ROOM_ROOT} root)
  if(ROOM_SOURCES)
    add_library(${target} STATIC ${ROOM_SOURCES})
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PUBLIC ${ROOM_DEPS})
    tq_set_options(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${root})
    target_link_libraries(${target} INTERFACE ${ROOM_DEPS})
  endif()
endfunction()
