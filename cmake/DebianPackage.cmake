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
# zlib for the engine; the shim's start script is a bash script. The C and C++ run-time
# libraries come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "zlib1g, bash")
# What linking with the static library needs, and the usual way to find it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zlib1g-dev, pkg-config")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xorriso, bash-completion")
# The shared library's shlibs entry and the ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
include(CPack)
