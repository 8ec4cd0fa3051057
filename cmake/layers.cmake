# tvor_add_layer(<target> <folder> [deps...])
# A layer is a static library of every .cpp in its folder and the sub-folders
# that group its parts ("datafile/keys/key_sort.h"). A folder that holds
# no .cpp yet becomes an interface library, so the build works while layers grow.
#
# Each layer compiles against an include tree of its own: a folder in the
# build tree with a link to its own source folder and to those of the layers
# below it, so "compiler/..." resolves in the session but not in datafile, and
# a lower layer cannot include a higher one by accident. Whoever links a layer
# gets its tree too, so tests and tools see exactly the layers they link.
function(tvor_add_layer target dir)
  get_filename_component(_layer "${dir}" NAME)
  set(_visible ${_layer})
  foreach(_dep ${ARGN})
    if(TARGET ${_dep})
      get_target_property(_below ${_dep} TVOR_VISIBLE_LAYERS)
      if(_below)
        list(APPEND _visible ${_below})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _visible)
  set(_tree "${CMAKE_BINARY_DIR}/layer_include/${_layer}")
  file(REMOVE_RECURSE "${_tree}")
  file(MAKE_DIRECTORY "${_tree}")
  foreach(_name ${_visible})
    file(CREATE_LINK "${CMAKE_SOURCE_DIR}/src/${_name}" "${_tree}/${_name}" SYMBOLIC)
  endforeach()

  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
  if(_srcs)
    set(_scope PUBLIC)
    add_library(${target} STATIC ${_srcs})
  else()
    set(_scope INTERFACE)
    add_library(${target} INTERFACE)
  endif()
  target_include_directories(${target} ${_scope} "${_tree}")
  target_link_libraries(${target} ${_scope} ${ARGN})
  target_compile_definitions(${target} ${_scope}
    TVOR_BUILD_SHARE="${TVOR_BUILD_SHARE}"
    TVOR_INSTALL_SHARE="${CMAKE_INSTALL_PREFIX}/share/tvor"
    TVOR_VERSION_TEXT="${PROJECT_VERSION}")
  set_target_properties(${target} PROPERTIES TVOR_VISIBLE_LAYERS "${_visible}")
endfunction()

# tvor_add_unit_tests(<name> <folder> <layer>)
# One GoogleTest binary per test folder, every .cpp in it.
function(tvor_add_unit_tests name dir layer)
  file(GLOB _srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE ${layer} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    TVOR_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
    TVOR_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "TVOR_TEST=1")
endfunction()
