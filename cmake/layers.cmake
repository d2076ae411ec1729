# The layers of the code (docs/design.md), as CMakeLists.txt declares them.
#
#   ondrel_layer(NAME [USES LAYER...] [QT] [UNITS DIR/NAME...] [GLOB PATTERN...])
#
# declares the layer NAME above the layers it USES (given from the bottom up:
# a layer may use only those declared before it). Its files are the units
# listed, each DIR/NAME.cpp and DIR/NAME.h that exists (a header goes with
# its source), and the files the GLOB patterns find. It sets, in the scope
# of the caller:
#   ONDREL_LAYERS                  the layers in the order declared
#   ONDREL_LAYER_<NAME>_FILES      its files, relative to the source folder
#   ONDREL_LAYER_<NAME>_SOURCES    the .cpp files among them
#   ONDREL_LAYER_<NAME>_USES       every layer below it that it may include
#   ONDREL_LAYER_<NAME>_RANK       0 for a layer using none, else one above
#                                  the highest it uses
#   ONDREL_LAYER_<NAME>_QT         whether it may include Qt headers
#
# ondrel_layers_placed(DIR...) then fails the configuration when a .cpp or .h
# of those folders is in no layer or in two, and ondrel_layer_check(TARGET)
# adds the target that checks every layer's includes (cmake/check_layers.cmake)
# at each build; the layer libraries depend on it.

function(ondrel_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "QT" "" "USES;UNITS;GLOB")
  if(name IN_LIST ONDREL_LAYERS)
    message(FATAL_ERROR "layer ${name} is declared twice")
  endif()
  set(files)
  foreach(unit IN LISTS arg_UNITS)
    set(found OFF)
    foreach(ext cpp h)
      if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${unit}.${ext})
        list(APPEND files ${unit}.${ext})
        set(found ON)
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "layer ${name} lists ${unit}, but there is no ${unit}.cpp or ${unit}.h")
    endif()
  endforeach()
  if(arg_GLOB)
    file(GLOB globbed CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${arg_GLOB})
    list(APPEND files ${globbed})
  endif()
  list(SORT files)
  set(sources ${files})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")

  set(uses)
  set(rank 0)
  foreach(below IN LISTS arg_USES)
    if(NOT below IN_LIST ONDREL_LAYERS)
      message(FATAL_ERROR "layer ${name} uses ${below}, which is not declared before it")
    endif()
    list(APPEND uses ${below} ${ONDREL_LAYER_${below}_USES})
    if(NOT ONDREL_LAYER_${below}_RANK LESS rank)
      math(EXPR rank "${ONDREL_LAYER_${below}_RANK} + 1")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES uses)

  set(ONDREL_LAYERS ${ONDREL_LAYERS} ${name} PARENT_SCOPE)
  set(ONDREL_LAYER_${name}_FILES ${files} PARENT_SCOPE)
  set(ONDREL_LAYER_${name}_SOURCES ${sources} PARENT_SCOPE)
  set(ONDREL_LAYER_${name}_USES ${uses} PARENT_SCOPE)
  set(ONDREL_LAYER_${name}_RANK ${rank} PARENT_SCOPE)
  set(ONDREL_LAYER_${name}_QT ${arg_QT} PARENT_SCOPE)
endfunction()

# Every .cpp and .h of the folders given belongs to exactly one layer: a new
# file must be placed in a layer's list before it builds.
function(ondrel_layers_placed)
  set(patterns)
  foreach(dir IN LISTS ARGN)
    list(APPEND patterns ${dir}/*.cpp ${dir}/*.h)
  endforeach()
  file(GLOB present CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${patterns})
  set(problems)
  foreach(layer IN LISTS ONDREL_LAYERS)
    foreach(file IN LISTS ONDREL_LAYER_${layer}_FILES)
      if(DEFINED placed_${file})
        list(APPEND problems "${file} is in two layers, ${placed_${file}} and ${layer}")
      endif()
      set(placed_${file} ${layer})
    endforeach()
  endforeach()
  foreach(file IN LISTS present)
    if(NOT DEFINED placed_${file})
      list(APPEND problems "${file} is in no layer: list it in one of the ondrel_layer() calls of CMakeLists.txt")
    endif()
  endforeach()
  if(problems)
    foreach(problem IN LISTS problems)
      message(NOTICE "layer check: ${problem}")
    endforeach()
    message(FATAL_ERROR "layer check: every .cpp and .h of ${ARGN} belongs to one layer")
  endif()
endfunction()

# The target TARGET runs cmake/check_layers.cmake over every layer's files
# whenever one of them (or a layer's list) changes. The lists reach it through
# a file written here from the same variables the libraries are built from.
function(ondrel_layer_check target)
  set(content "# Written by CMakeLists.txt (ondrel_layer): the layers and their files.\n")
  string(APPEND content "set(ONDREL_LAYERS \"${ONDREL_LAYERS}\")\n")
  set(depends)
  foreach(layer IN LISTS ONDREL_LAYERS)
    foreach(var FILES USES RANK QT)
      string(APPEND content "set(ONDREL_LAYER_${layer}_${var} \"${ONDREL_LAYER_${layer}_${var}}\")\n")
    endforeach()
    foreach(file IN LISTS ONDREL_LAYER_${layer}_FILES)
      list(APPEND depends ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    endforeach()
  endforeach()
  set(lists ${CMAKE_CURRENT_BINARY_DIR}/layers.cmake)
  # Written only when it changes, so that a new configuration alone does not
  # run the check again.
  set(old "")
  if(EXISTS ${lists})
    file(READ ${lists} old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE ${lists} "${content}")
  endif()
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/layer_check.stamp)
  set(script ${CMAKE_CURRENT_SOURCE_DIR}/cmake/check_layers.cmake)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DONDREL_SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR} -DONDREL_LAYERS_FILE=${lists} -P ${script}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${script} ${lists} ${depends}
    COMMENT "Checking the includes of the layers"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${stamp})
endfunction()
