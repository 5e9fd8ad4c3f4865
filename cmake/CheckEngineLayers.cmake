# Fails when a file of the engine includes a header of a layer above its own. The layers,
# lowest first: platform, core, device, disc, fs, record, api (engine/<layer>/). A layer
# may use its own headers and those of the layers below it.
#   cmake -DENGINE=<source dir>/engine -P CheckEngineLayers.cmake
set(_layers platform core device disc fs record api)
set(_bad)
foreach(layer IN LISTS _layers)
  list(FIND _layers ${layer} _rank)
  file(GLOB_RECURSE _files ${ENGINE}/${layer}/*.cpp ${ENGINE}/${layer}/*.h)
  foreach(f IN LISTS _files)
    file(STRINGS ${f} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
    foreach(line IN LISTS _lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z_]+)/.*" "\\1" _to "${line}")
      list(FIND _layers ${_to} _to_rank)
      if(_to_rank GREATER _rank)
        file(RELATIVE_PATH _rel ${ENGINE} ${f})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*" "" _what "${line}")
        list(APPEND _bad "${_rel} (${layer}) includes ${_what} (${_to})")
      endif()
    endforeach()
  endforeach()
endforeach()
if(_bad)
  list(LENGTH _bad _count)
  list(JOIN _bad "\n  " _text)
  message(FATAL_ERROR "Includes that look up the engine's layers "
                      "(platform < core < device < disc < fs < record < api), ${_count} in all:"
                      "\n  ${_text}")
endif()
