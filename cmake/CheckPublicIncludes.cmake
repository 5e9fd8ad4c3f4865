# Fails when a front end of the engine (the folders in DIRS below ROOT) includes an
# engine-internal header: anything under engine/ but its public interface engine/include.
# Run by the build (target public_includes_check):
#   cmake -DROOT=<source dir> -DDIRS=tools,app,client -P CheckPublicIncludes.cmake
string(REPLACE "," ";" DIRS "${DIRS}")
set(_engine ${ROOT}/engine)
set(_public ${ROOT}/engine/include)
set(_bad)
foreach(dir IN LISTS DIRS)
  file(GLOB_RECURSE _files ${ROOT}/${dir}/*.c ${ROOT}/${dir}/*.cc ${ROOT}/${dir}/*.cpp
       ${ROOT}/${dir}/*.h ${ROOT}/${dir}/*.hpp ${ROOT}/${dir}/*.rc)
  foreach(f IN LISTS _files)
    file(STRINGS ${f} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    get_filename_component(_here ${f} DIRECTORY)
    foreach(line IN LISTS _lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*" "\\1" _inc "${line}")
      # Where the name leads: beside the including file, else from the engine's folder
      # (the include path the engine's own sources use), else from its public folder.
      set(_target)
      foreach(base IN ITEMS ${_here} ${_engine} ${_public})
        if(EXISTS ${base}/${_inc} AND NOT IS_DIRECTORY ${base}/${_inc})
          get_filename_component(_target ${base}/${_inc} ABSOLUTE)
          break()
        endif()
      endforeach()
      if(NOT _target)
        continue()
      endif()
      string(FIND "${_target}" "${_engine}/" _in_engine)
      string(FIND "${_target}" "${_public}/" _in_public)
      if(_in_engine EQUAL 0 AND NOT _in_public EQUAL 0)
        file(RELATIVE_PATH _rel ${ROOT} ${f})
        list(APPEND _bad "${_rel}: ${_inc}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(_bad)
  list(JOIN _bad "\n  " _text)
  message(FATAL_ERROR "engine-internal headers included outside the engine (only "
                      "engine/include/ is public):\n  ${_text}")
endif()
