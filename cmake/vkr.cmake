# vkr_library(NAME DEPS...): a static library from every .cpp of the calling folder
# (not its subfolders), with the source root on the include path.
function(vkr_library name)
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# vkr_tool(NAME DEPS...): an executable from every .cpp of the calling folder.
function(vkr_tool name)
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${_sources})
  target_link_libraries(${name} PRIVATE ${ARGN})
endfunction()

# The test run shares the machine by two resources (scripts/test writes their file and
# hands it to ctest): `cpu`, a slot per core, taken by every test that computes, and
# `waiting`, taken by the tests that mostly wait on the wall clock (the program under its own
# X server, drives paced in real time), so that these run beside each other and beside the
# computing ones without more computing tests than cores. A ctest run without the file
# ignores both.
set(VKR_TEST_COMPUTES RESOURCE_GROUPS cpu:1)
set(VKR_TEST_WAITS RESOURCE_GROUPS waiting:1)
