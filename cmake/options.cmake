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
#
# A room's drivers/ folder is the room's own: the root of such a room is a
# folder of links to the room's other files instead, so that only the
# room's interface is exported. The drivers are found through a second
# root (tq_room_drivers_root) that the room's own sources and its
# benchmarks use; the tests see the whole tree.
function(tq_room_include_root room out_var)
  set(root ${PROJECT_BINARY_DIR}/include/${room})
  set(source ${PROJECT_SOURCE_DIR}/${room})
  if(IS_DIRECTORY ${source}/drivers)
    # Made afresh on each configure, which a file added to the room or
    # taken out of it brings on (CONFIGURE_DEPENDS).
    if(IS_SYMLINK ${root}/${room})
      file(REMOVE ${root}/${room})
    endif()
    file(REMOVE_RECURSE ${root}/${room})
    file(MAKE_DIRECTORY ${root}/${room})
    file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${source} ${source}/*)
    list(REMOVE_ITEM entries drivers)
    foreach(entry ${entries})
      file(CREATE_LINK ${source}/${entry} ${root}/${room}/${entry} SYMBOLIC)
    endforeach()
  elseif(NOT IS_SYMLINK ${root}/${room})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${source} ${root}/${room} SYMBOLIC)
  endif()
  set(${out_var} ${root} PARENT_SCOPE)
endfunction()

# The root that finds a room's drivers ("terminal/drivers/key_decoder.h").
function(tq_room_drivers_root room out_var)
  set(root ${PROJECT_BINARY_DIR}/include-drivers/${room})
  if(NOT IS_SYMLINK ${root}/${room}/drivers)
    file(MAKE_DIRECTORY ${root}/${room})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${room}/drivers ${root}/${room}/drivers SYMBOLIC)
  endif()
  set(${out_var} ${root} PARENT_SCOPE)
endfunction()

# A room of the architecture as a static library of the .cpp files in its
# folder; dependencies are the rooms below it: DEPS those its interface
# headers include (the rooms above see them too), PRIVATE_DEPS those only
# its sources use. ROOT names the room's folder when it is not the target's
# name without the tq_ prefix. A room with a drivers/ folder also gets the
# target TARGET_drivers, which puts them in sight of its benchmarks.
function(tq_add_room target)
  cmake_parse_arguments(ROOM "" "ROOT" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ROOM_ROOT)
    string(REGEX REPLACE "^tq_" "" ROOM_ROOT ${target})
  endif()
  tq_room_include_root(${ROOM_ROOT} root)
  if(ROOM_SOURCES)
    add_library(${target} STATIC ${ROOM_SOURCES})
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PUBLIC ${ROOM_DEPS} PRIVATE ${ROOM_PRIVATE_DEPS})
    tq_set_options(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${root})
    target_link_libraries(${target} INTERFACE ${ROOM_DEPS})
  endif()
  if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${ROOM_ROOT}/drivers)
    tq_room_drivers_root(${ROOM_ROOT} drivers_root)
    target_include_directories(${target} PRIVATE ${drivers_root})
    add_library(${target}_drivers INTERFACE)
    target_include_directories(${target}_drivers INTERFACE ${drivers_root})
    target_link_libraries(${target}_drivers INTERFACE ${target})
  endif()
endfunction()
