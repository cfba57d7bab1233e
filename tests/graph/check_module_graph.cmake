# Fails when a module reaches upward in the module graph:
#   shell -> canvas -> generation -> library -> app -> storage, ui
# A module may name itself and the modules below it in QML imports ("import Yunque.X"), C++
# includes of another module's headers and the libraries its CMakeLists.txt links. Files of
# another module are never named by address ("qrc:/Yunque/X/"): the shell registers and places
# pages, so only the shell and the shared controls of ui are exempt.
# Run as: cmake -DSOURCE_DIR=<folder holding src/> -P <this file>.

cmake_minimum_required(VERSION 3.16)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(modules shell canvas generation library app storage ui)
set(below_shell canvas generation library app storage ui)
set(below_canvas generation library app storage ui)
set(below_generation library app storage ui)
set(below_library app storage ui)
set(below_app storage ui)
set(below_storage "")
set(below_ui "")

# Which module owns each header name.
foreach(module IN LISTS modules)
  file(GLOB_RECURSE headers RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/src/${module}/*.h")
  foreach(header IN LISTS headers)
    get_filename_component(name "${header}" NAME)
    set(owner_${name} ${module})
  endforeach()
endforeach()

set(violations "")

# Records a violation when `module` names `other`, which is neither itself nor below it.
function(check_reach module other file line)
  if(NOT other STREQUAL module AND NOT other IN_LIST below_${module} AND other IN_LIST modules)
    list(APPEND violations "${file}: ${module} reaches up to ${other}: ${line}")
    set(violations "${violations}" PARENT_SCOPE)
  endif()
endfunction()

foreach(module IN LISTS modules)
  file(GLOB_RECURSE files "${SOURCE_DIR}/src/${module}/*.qml" "${SOURCE_DIR}/src/${module}/*.h"
       "${SOURCE_DIR}/src/${module}/*.cpp" "${SOURCE_DIR}/src/${module}/*.js")
  foreach(file IN LISTS files)
    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
    file(STRINGS "${file}" lines REGEX "import[ \t]+Yunque\\.|qrc:/Yunque/|#[ \t]*include[ \t]+\"")
    foreach(line IN LISTS lines)
      # A ";" in the line would split the report into list items.
      string(REPLACE ";" "" line "${line}")
      if(line MATCHES "^[ \t]*import[ \t]+Yunque\\.([A-Za-z]+)")
        string(TOLOWER "${CMAKE_MATCH_1}" other)
        check_reach(${module} "${other}" "${shown}" "${line}")
      endif()
      if(line MATCHES "qrc:/Yunque/([A-Za-z]+)/")
        string(TOLOWER "${CMAKE_MATCH_1}" other)
        if(NOT module STREQUAL "shell" AND NOT other STREQUAL module AND NOT other STREQUAL "ui")
          list(APPEND violations "${shown}: ${module} names a file of ${other} by address: ${line}")
        endif()
      endif()
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\"")
        get_filename_component(name "${CMAKE_MATCH_1}" NAME)
        if(DEFINED owner_${name})
          check_reach(${module} "${owner_${name}}" "${shown}" "${line}")
        endif()
      endif()
    endforeach()
  endforeach()

  # Links: every yunque_<module> library named in the module's own CMakeLists.txt. The shell's
  # folder also builds the program, which links everything, and is the top anyway.
  file(GLOB_RECURSE lists "${SOURCE_DIR}/src/${module}/CMakeLists.txt")
  foreach(list_file IN LISTS lists)
    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${list_file}")
    file(READ "${list_file}" text)
    string(REGEX MATCHALL "target_link_libraries\\([^)]*\\)" links "${text}")
    foreach(link IN LISTS links)
      string(REGEX MATCHALL "yunque_[a-z]+" targets "${link}")
      foreach(target IN LISTS targets)
        string(REGEX REPLACE "^yunque_" "" other "${target}")
        check_reach(${module} "${other}" "${shown}" "links ${target}")
      endforeach()
    endforeach()
  endforeach()
endforeach()

list(LENGTH violations count)
if(count GREATER 0)
  list(JOIN violations "\n" text)
  message(FATAL_ERROR "The module graph points upward in ${count} places:\n${text}")
endif()
message(STATUS "Module graph: no module reaches upward")
