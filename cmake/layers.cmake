# Include roots that show a layer only what it may use. Each root is a folder in the build tree
# holding symbolic links to source folders (or single headers) under their own relative paths; a
# layer's target puts its root on its public include path, so the layers it links bring theirs.
# An include of a layer above is then not found.

set(TRIMORA_INCLUDE_ROOTS ${PROJECT_BINARY_DIR}/include-roots)

# trimora_include_root(NAME PATH...): the root NAME with a link to each PATH of the source tree
# (a folder or a file). Its folder, ${TRIMORA_INCLUDE_ROOTS}/NAME, is also stored in
# TRIMORA_ROOT_<NAME> in the caller's scope.
function(trimora_include_root name)
  set(root ${TRIMORA_INCLUDE_ROOTS}/${name})
  file(REMOVE_RECURSE ${root})
  foreach(path IN LISTS ARGN)
    cmake_path(GET path PARENT_PATH parent)
    file(MAKE_DIRECTORY ${root}/${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
  endforeach()
  set(TRIMORA_ROOT_${name} ${root} PARENT_SCOPE)
endfunction()

# trimora_layer(TARGET ROOT SOURCES...): a static library of one layer with -fvisibility=hidden,
# its include root and the public headers on its include path.
function(trimora_layer target root)
  add_library(${target} STATIC ${ARGN})
  target_compile_options(${target} PRIVATE -fvisibility=hidden)
  target_include_directories(${target} PUBLIC ${root} ${PROJECT_SOURCE_DIR}/include)
endfunction()
