# The about page, its licences, the network log and information page, the reset, and
# the welcome pages.
list(APPEND ui_sources
  about/about_icon.cpp about/about_icon.h
  about/device_facts.cpp about/device_facts.h
  about/info_text.cpp about/info_text.h
  about/network_log_text.cpp about/network_log_text.h
  about/wheel_pager.cpp about/wheel_pager.h
)

# The icon at 256, 512 and 1024 pixels, drawn from the one SVG at build time.
find_package(Qt6 6.4 REQUIRED COMPONENTS Svg)
add_executable(render_icon ${CMAKE_CURRENT_SOURCE_DIR}/about/render_icon.cpp)
target_link_libraries(render_icon PRIVATE Qt6::Gui Qt6::Svg pelmora_warnings)
set(about_icon_dir ${CMAKE_CURRENT_BINARY_DIR}/about)
set(about_icons ${about_icon_dir}/app_icon-256.png ${about_icon_dir}/app_icon-512.png ${about_icon_dir}/app_icon-1024.png)
add_custom_command(
  OUTPUT ${about_icons}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${about_icon_dir}
  COMMAND render_icon ${PROJECT_SOURCE_DIR}/assets/img/app_icon.svg ${about_icon_dir} 256 512 1024
  DEPENDS render_icon ${PROJECT_SOURCE_DIR}/assets/img/app_icon.svg
  COMMENT "Drawing the about page's icons"
  VERBATIM)
qt_add_resources(pelmora_ui pelmora_about_icons PREFIX /pelmora/about BASE ${about_icon_dir} FILES ${about_icons})

# The licences of the libraries the program is built on, from their Debian packages'
# copyright files on the build machine: "name|package" per library.
set(about_licences
  "Qt 6 (Core, Gui, Network, Widgets, D-Bus)|qt6-base-dev"
  "Qt Quick and Qt QML|qt6-declarative-dev"
  "Qt SVG|qt6-svg-dev"
  "QCoro|qcoro-qt6-dev"
  "OpenSSL|libssl-dev"
  "http-parser|libhttp-parser-dev"
  "JSON for Modern C++|nlohmann-json3-dev"
  "Avahi|libavahi-client-dev"
  "QtKeychain|qtkeychain-qt6-dev"
  "ICU|libicu-dev"
  "Material Icons|fonts-material-design-icons-iconfont"
  "Noto fonts|fonts-noto-core"
  "Noto CJK fonts|fonts-noto-cjk"
)
set(licence_dir ${CMAKE_CURRENT_BINARY_DIR}/licences)
file(MAKE_DIRECTORY ${licence_dir})
set(licence_files)
set(licence_index "[")
set(licence_separator "")
foreach(entry ${about_licences})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 library)
  list(GET parts 1 package)
  set(copyright /usr/share/doc/${package}/copyright)
  if(NOT EXISTS ${copyright})
    message(WARNING "No ${copyright}: the licences page leaves ${library} out")
    continue()
  endif()
  configure_file(${copyright} ${licence_dir}/${package}.txt COPYONLY)
  list(APPEND licence_files ${licence_dir}/${package}.txt)
  string(APPEND licence_index "${licence_separator}\n  {\"name\": \"${library}\", \"package\": \"${package}\"}")
  set(licence_separator ",")
endforeach()
string(APPEND licence_index "\n]\n")
file(WRITE ${licence_dir}/index.json.in "${licence_index}")
configure_file(${licence_dir}/index.json.in ${licence_dir}/index.json COPYONLY)
qt_add_resources(pelmora_ui pelmora_licences PREFIX /pelmora/licences BASE ${licence_dir}
  FILES ${licence_dir}/index.json ${licence_files})
list(APPEND ui_sources
  about/about_model.cpp about/about_model.h
  about/device_info_model.cpp about/device_info_model.h
  about/licences_model.cpp about/licences_model.h
  about/network_log_model.cpp about/network_log_model.h
  about/welcome_gate_model.cpp about/welcome_gate_model.h
  about/welcome_screen_model.cpp about/welcome_screen_model.h
  about/welcome_wheel_area.cpp about/welcome_wheel_area.h
)
list(APPEND ui_qml_files
  about/AboutTab.qml
  about/LicenceTextPage.qml
  about/LicencesPage.qml
  about/NetworkLogPage.qml
  about/NetworkLogTabButton.qml
  about/PageAppBar.qml
  about/WelcomeGate.qml
  about/WelcomePage.qml
  about/WelcomeScreen.qml
)
