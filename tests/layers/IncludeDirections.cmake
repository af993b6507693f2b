# Every include under a source tree points down the layers: a folder includes itself and the
# folders its library is built on (CMakeLists.txt), the platform only the platform, and the screen
# folders one another in one order. A wrong include names its file and what it reached for.
#   cmake -DSOURCE_DIR=<tree> -P IncludeDirections.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "no source tree at '${SOURCE_DIR}'")
endif()

# What each folder may include besides itself.
set(below_platform/core "")
set(below_platform/net platform/core)
set(below_platform/graphics platform/core)
set(below_platform/contacts platform/core)
# The interface kit is built on the product's lower layers, yet includes only the platform's.
set(below_platform/ui platform/core platform/net platform/graphics platform/contacts)
set(below_platform/media ${below_platform/ui} platform/ui)
set(below_platform/location ${below_platform/ui} platform/ui)
set(below_platform/web ${below_platform/ui} platform/ui)
set(below_platform/mail ${below_platform/ui} platform/ui)
set(below_platform/addressbookui ${below_platform/ui} platform/ui)
set(below_platform/desktop ${below_platform/media} platform/media)
set(below_platform/facebook ${below_platform/web} platform/web)
# The engine module sees the web layer's interface and nothing of the client.
set(below_platform/webengine platform/web)
set(below_foundation platform/core platform/net platform/graphics)
set(below_model ${below_foundation} foundation platform/contacts)
set(below_store ${below_model} model)
set(below_session ${below_store} store)
set(below_content ${below_session} session platform/ui)
set(below_shell ${below_content} content platform/media platform/desktop platform/location)
# The screen folders, lowest first: the kit every screen may use, then the screens. A contact's
# details open a room's, so the rooms come below the contacts.
set(below_screenkit ${below_shell} shell platform/web platform/mail platform/addressbookui platform/facebook)
set(below_media ${below_screenkit} screenkit)
set(below_rooms ${below_media} media)
set(below_contacts ${below_rooms} rooms)
set(below_settings ${below_contacts} contacts)
set(below_chat ${below_settings} settings)
set(below_app ${below_chat} chat)

# Includes that break the order, each "file -> header". The list only shrinks.
set(known_upward)

# A screen opens another through the navigator it was handed, and reaches the application's
# parts through what it is handed, never through the application delegate.
set(delegate_header shell/PelluneDelegate.h)
set(screen_folders screenkit media rooms contacts settings chat)

# The layer folder of a path inside the tree: "platform/<part>" or the first folder.
function(layer_of path out)
  string(REGEX MATCH "^platform/[^/]+" layer "${path}")
  if(NOT layer)
    string(REGEX MATCH "^[^/]+/" layer "${path}")
    string(REGEX REPLACE "/$" "" layer "${layer}")
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT files)
set(faults "")
set(checked 0)
foreach(file IN LISTS files)
  layer_of("${file}" from)
  if(NOT DEFINED below_${from})
    list(APPEND faults "${file}: its folder has no place in the layers")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*$" "\\1" header "${line}")
    math(EXPR checked "${checked} + 1")
    if(header STREQUAL delegate_header AND from IN_LIST screen_folders)
      list(APPEND faults "${file}: ${from} includes ${header}, and a screen opens others through its navigator")
      continue()
    endif()
    if(header MATCHES "(^|/)\\.\\./")
      list(APPEND faults "${file}: reaches ${header} through a parent folder")
      continue()
    endif()
    layer_of("${header}" to)
    if(NOT DEFINED below_${to})
      continue() # a library's own header, <QtCore/...> and the like
    endif()
    if(to STREQUAL from OR to IN_LIST below_${from})
      continue()
    endif()
    if("${file} -> ${header}" IN_LIST known_upward)
      continue()
    endif()
    list(APPEND faults "${file}: ${from} includes ${header}, which is not below it")
  endforeach()
endforeach()

if(faults)
  list(LENGTH faults count)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "${count} include(s) against the layers:\n  ${text}")
endif()
message(STATUS "${checked} includes in the layers' order")
