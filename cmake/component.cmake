# vok_component(NAME DIR): a static library of every .cpp directly in DIR, except the
# programs' mains (*_main.cpp).
function(vok_component name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_main\\.cpp$")
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
endfunction()

# vok_link_whole(LIST LIB): appends the static library LIB to LIST, linked whole.
function(vok_link_whole out lib)
  list(APPEND ${out} "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  set(${out} ${${out}} PARENT_SCOPE)
endfunction()
