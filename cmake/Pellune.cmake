# pellune_library(name dirs deps...): a static library of every .cpp/.h in the folders.
# A folder without sources yet still gives a target, so the layer order stays fixed.
function(pellune_library name dirs)
  set(sources)
  foreach(dir IN LISTS dirs)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  set(target pellune_${name})
  add_library(${target} STATIC ${sources} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARGN} PRIVATE pellune_options)
  pellune_autogen_follows_sources(${target} "${sources}")
endfunction()

# AUTOMOC only learns of files from its previous run's depfile, so a header added to a folder
# later would never be moc'ed in an existing build tree. When a target's file list changes (the
# globs re-run cmake), its moc stamp is dropped so the moc step runs again.
function(pellune_autogen_follows_sources target sources)
  set(list_file ${CMAKE_BINARY_DIR}/autogen-inputs/${target}.txt)
  set(previous "")
  if(EXISTS ${list_file})
    file(READ ${list_file} previous)
  endif()
  if(NOT previous STREQUAL "${sources}")
    file(WRITE ${list_file} "${sources}")
    file(REMOVE ${CMAKE_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()
# pellune_test(folder deps...): one GoogleTest program of every .cpp in tests/<folder>.
function(pellune_test folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target test_${folder})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARGN} pellune_testsupport pellune_options)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    # One variable per property: a list value would not survive the discovery script.
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ENVIRONMENT_MODIFICATION "PELLUNE_SOURCE_DIR=set:${CMAKE_SOURCE_DIR}"
               TIMEOUT 120)
endfunction()
