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
