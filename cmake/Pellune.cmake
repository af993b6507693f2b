# pellune_library(name dirs deps...): a static library of every .cpp/.h in the folders.
# A folder without sources yet still gives a target, so the layer order stays fixed.
# It compiles against its own folders and those of the libraries it is built on, and nothing
# else, so an include that points up does not compile.
function(pellune_library name dirs)
  set(sources)
  foreach(dir IN LISTS dirs)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  set(target pellune_${name})
  add_library(${target} STATIC ${sources} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  target_link_libraries(${target} PUBLIC ${ARGN} PRIVATE pellune_options)
  pellune_layer_includes(${target} "${dirs}" ${ARGN})
  pellune_autogen_follows_sources(${target} "${sources}")
endfunction()

# The platform's libraries see only the platform's folders, whatever they link. The desktop's
# keyring still implements the model's port, so its folder sees the layers it links.
set(PELLUNE_PLATFORM_REACHING_UP platform_desktop)

# Each library's include root is a folder of links to exactly the source folders it may include.
# Programs and tests outside the layers see all of src/.
function(pellune_layer_includes target dirs)
  set(visible ${dirs})
  foreach(dep IN LISTS ARGN)
    if(TARGET ${dep})
      get_target_property(below ${dep} PELLUNE_VISIBLE_DIRS)
      if(below)
        list(APPEND visible ${below})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES visible)
  list(SORT visible)
  set_target_properties(${target} PROPERTIES PELLUNE_VISIBLE_DIRS "${visible}" PELLUNE_LAYER ON)
  string(REGEX REPLACE "^pellune_" "" name ${target})
  if(name MATCHES "^platform_" AND NOT name IN_LIST PELLUNE_PLATFORM_REACHING_UP)
    list(FILTER visible INCLUDE REGEX "^src/platform/")
  endif()
  # Named after what it shows, so a root never keeps a link that was taken away.
  string(MD5 digest "${visible}")
  string(SUBSTRING ${digest} 0 12 digest)
  set(root ${CMAKE_BINARY_DIR}/include-roots/${name}-${digest})
  foreach(dir IN LISTS visible)
    string(REGEX REPLACE "^src/" "" rel ${dir})
    get_filename_component(parent ${root}/${rel} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${root}/${rel})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir} ${root}/${rel} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target}
    PRIVATE ${root}
    INTERFACE $<$<NOT:$<BOOL:$<TARGET_PROPERTY:PELLUNE_LAYER>>>:${CMAKE_SOURCE_DIR}/src>)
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
  pellune_whole_test(${target})
endfunction()

# The program once more as one process, its cases shuffled: what one case leaves behind must not
# change another's result. PELLUNE_TEST_SEED picks the order (0: a new one each run, its seed in
# the test's output).
set(PELLUNE_TEST_SEED 1 CACHE STRING "Seed of the shuffled order of the whole-program test runs")
function(pellune_whole_test target)
  add_test(NAME ${target}.whole COMMAND ${target} --gtest_shuffle --gtest_random_seed=${PELLUNE_TEST_SEED})
  set_tests_properties(${target}.whole PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PELLUNE_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    TIMEOUT 3000 ${ARGN})
endfunction()
