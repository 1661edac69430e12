# External libraries, all from Debian packages installed by scripts/bootstrap.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# GIO: the desktop's view of the network (GNetworkMonitor) and its proxy settings
# (GProxyResolver, whose resolvers come from glib-networking).
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
find_package(EXPAT REQUIRED)
find_package(OpenSSL 3 REQUIRED)
# xmlrpc-epi ships no pkg-config file.
find_path(XMLRPC_EPI_INCLUDE_DIR xmlrpc-epi/xmlrpc.h REQUIRED)
find_library(XMLRPC_EPI_LIBRARY NAMES xmlrpc-epi REQUIRED)

if(VUMO_BUILD_CLIENT)
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS webview core base)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.0 gtk+-3.0)
  pkg_check_modules(XSS REQUIRED IMPORTED_TARGET xscrnsaver x11)
  pkg_check_modules(CANBERRA REQUIRED IMPORTED_TARGET libcanberra)
  pkg_check_modules(NOTIFY REQUIRED IMPORTED_TARGET libnotify)
endif()
