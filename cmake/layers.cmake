# tvor_add_layer(<target> <folder> [deps...])
# A layer is a static library of every .cpp in its folder. A folder that holds
# no .cpp yet becomes an interface library, so the build works while layers grow.
function(tvor_add_layer target dir)
  file(GLOB _srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
  if(_srcs)
    add_library(${target} STATIC ${_srcs})
    target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC ${ARGN})
    target_compile_definitions(${target} PUBLIC
      TVOR_BUILD_SHARE="${TVOR_BUILD_SHARE}"
      TVOR_INSTALL_SHARE="${CMAKE_INSTALL_PREFIX}/share/tvor"
      TVOR_VERSION_TEXT="${PROJECT_VERSION}")
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${target} INTERFACE ${ARGN})
    target_compile_definitions(${target} INTERFACE
      TVOR_BUILD_SHARE="${TVOR_BUILD_SHARE}"
      TVOR_INSTALL_SHARE="${CMAKE_INSTALL_PREFIX}/share/tvor"
      TVOR_VERSION_TEXT="${PROJECT_VERSION}")
  endif()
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
