# The Debian package of an installation (cpack -G DEB, or cpack --preset package): the
# programs, the shim, the engine library with its header and package files, man pages and
# completion, in one package. Library dependencies are worked out by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME rvkit)
set(CPACK_PACKAGE_VENDOR "Brenk")
set(CPACK_PACKAGE_CONTACT "Brenk developers <brenk@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "CD and DVD recording engine, its command-line tool and an emulated recorder")
set(CPACK_PACKAGE_DESCRIPTION
    "RvKit speaks SCSI MMC to CD and DVD recorders, builds ISO 9660, Joliet and UDF images\n\
and records them as new sessions. The package holds rvkit, the command-line tool;\n\
vdrive, an emulated MMC recorder recording onto disc files; the vdrive SG device shim,\n\
which makes virtual recorders look like Linux SCSI CD/DVD devices to any program; and the\n\
engine as a shared and a static library (rvkit.h, pkg-config rvkit, find_package(RvKit)).")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds zlib (for the engine) and the C and C++ run-time libraries from the
# programs and libraries themselves; the shim's start script is a bash script.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "bash")
# What linking with the static library needs, and the usual way to find it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zlib1g-dev, pkg-config")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xorriso, bash-completion")
# The shared library's shlibs entry; ldconfig from maintainer scripts that leave the host
# alone when the package goes into another root (dpkg --root, chrootless scripts).
set(_control ${CMAKE_BINARY_DIR}/packaging/control)
file(WRITE ${_control}/shlibs
     "librvkit ${PROJECT_VERSION_MAJOR} rvkit (>= ${PROJECT_VERSION})\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_control}/shlibs
    ${CMAKE_SOURCE_DIR}/packaging/debian/postinst ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
