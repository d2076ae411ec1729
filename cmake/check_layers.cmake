# The layer check, run at every build before the layer libraries compile
# (cmake/layers.cmake adds it):
#   cmake -DONDREL_SOURCE_DIR=DIR -DONDREL_LAYERS_FILE=FILE -P check_layers.cmake
# FILE gives the layers and their files (ONDREL_LAYERS, ONDREL_LAYER_<NAME>_*).
# Every #include "DIR/FILE.h" of a layer's file that names a file of another
# layer must name one the layer uses (one below it), and only the layers
# allowed Qt include <Q...> headers. Each fault is one line on standard error:
#   layer check: browser/foo.h (catalogue) includes extraction/bar.h (extraction), a higher layer
# and the check then fails.
cmake_minimum_required(VERSION 3.25)

if(NOT ONDREL_SOURCE_DIR OR NOT ONDREL_LAYERS_FILE)
  message(FATAL_ERROR "usage: cmake -DONDREL_SOURCE_DIR=DIR -DONDREL_LAYERS_FILE=FILE -P check_layers.cmake")
endif()
include(${ONDREL_LAYERS_FILE})

foreach(layer IN LISTS ONDREL_LAYERS)
  foreach(file IN LISTS ONDREL_LAYER_${layer}_FILES)
    set(layer_of_${file} ${layer})
  endforeach()
endforeach()

set(faults 0)
foreach(layer IN LISTS ONDREL_LAYERS)
  foreach(file IN LISTS ONDREL_LAYER_${layer}_FILES)
    get_filename_component(dir ${file} DIRECTORY)
    file(STRINGS ${ONDREL_SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(included ${CMAKE_MATCH_1})
        # A name without its folder is found beside the file first.
        if(DEFINED layer_of_${dir}/${included})
          set(included ${dir}/${included})
        endif()
        if(NOT DEFINED layer_of_${included})
          continue()
        endif()
        set(other ${layer_of_${included}})
        if(other STREQUAL layer OR other IN_LIST ONDREL_LAYER_${layer}_USES)
          continue()
        endif()
        if(ONDREL_LAYER_${other}_RANK GREATER ONDREL_LAYER_${layer}_RANK)
          set(why "a higher layer")
        else()
          set(why "a layer beside it that it does not link")
        endif()
        message(NOTICE "layer check: ${file} (${layer}) includes ${included} (${other}), ${why}")
        math(EXPR faults "${faults} + 1")
      elseif(NOT ONDREL_LAYER_${layer}_QT AND line MATCHES "^[ \t]*#[ \t]*include[ \t]*<(Q[^>]*)>")
        message(NOTICE "layer check: ${file} (${layer}) includes <${CMAKE_MATCH_1}>, a Qt header outside the windows")
        math(EXPR faults "${faults} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "layer check: ${faults} include(s) the layers do not allow; "
                      "the layers and their files are the ondrel_layer() calls of CMakeLists.txt (docs/design.md)")
endif()
