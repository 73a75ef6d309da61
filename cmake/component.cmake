# vok_component(NAME DIR): a static library of every .cpp directly in DIR, except the
# programs' mains (*_main.cpp). A folder without sources yet gives an interface target.
function(vok_component name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_main\\.cpp$")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
  endif()
endfunction()

# vok_link_whole(LIST LIB): appends LIB to LIST, linked whole when it is a static library.
function(vok_link_whole out lib)
  get_target_property(kind ${lib} TYPE)
  if(kind STREQUAL "STATIC_LIBRARY")
    list(APPEND ${out} "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  else()
    list(APPEND ${out} ${lib})
  endif()
  set(${out} ${${out}} PARENT_SCOPE)
endfunction()
