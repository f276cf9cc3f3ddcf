# Every library comes from Debian; scripts/install-deps installs them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)

pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0 gio-2.0)
pkg_check_modules(TOMCRYPT REQUIRED IMPORTED_TARGET libtomcrypt)
pkg_check_modules(TOMMATH REQUIRED IMPORTED_TARGET libtommath)
pkg_check_modules(PCSCLITE REQUIRED IMPORTED_TARGET libpcsclite)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(LIBPROXY REQUIRED IMPORTED_TARGET libproxy-1.0)
# The browser window reaches WebKit under wxWebView for what wx 3.2 does not offer.
pkg_check_modules(WEBKIT2GTK REQUIRED IMPORTED_TARGET webkit2gtk-4.0)
# wx draws with GTK 3; the account dialogs reach a few of its calls directly.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)

# LibTomCrypt is used with LibTomMath as its big-number provider.
add_library(tolvane_tomcrypt INTERFACE)
target_compile_definitions(tolvane_tomcrypt INTERFACE LTM_DESC)
target_link_libraries(tolvane_tomcrypt INTERFACE PkgConfig::TOMCRYPT PkgConfig::TOMMATH)

find_package(wxWidgets 3.2 REQUIRED COMPONENTS webview core base)
add_library(tolvane_wx INTERFACE)
target_include_directories(tolvane_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(tolvane_wx INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(tolvane_wx INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(tolvane_wx INTERFACE ${wxWidgets_LIBRARIES})
