# Makes the installed `vdrive-sg` from scripts/vdrive-sg.sh: the same script with the places
# of the daemon and the preload library, relative to the script, filled in (it then takes no
# BUILD_DIR). Run by the build:
#   cmake -DIN=scripts/vdrive-sg.sh -DOUT=FILE -DDAEMON=REL -DLIBRARY=REL -P InstalledShimScript.cmake
file(READ ${IN} _text)
set(_marker "installed_daemon='' installed_library=''\n")
string(FIND "${_text}" "${_marker}" _at)
if(_at LESS 0)
  message(FATAL_ERROR "${IN}: no line '${_marker}' to fill in")
endif()
string(REPLACE "${_marker}" "installed_daemon='${DAEMON}' installed_library='${LIBRARY}'\n" _text
       "${_text}")
file(WRITE ${OUT}.tmp "${_text}")
file(CHMOD ${OUT}.tmp PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(RENAME ${OUT}.tmp ${OUT})
