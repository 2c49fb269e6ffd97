# The settings page's models, its dialogs' forms and the accent and language pickers.
list(APPEND ui_sources
  settings/accent_color.cpp settings/accent_color.h
  settings/accent_color_dialog_model.cpp settings/accent_color_dialog_model.h
  settings/accent_swatches.cpp settings/accent_swatches.h
  settings/color_wheel.cpp settings/color_wheel.h
  settings/device_name_editor.cpp settings/device_name_editor.h
  settings/language_file_export.cpp settings/language_file_export.h
  settings/language_options.cpp settings/language_options.h
  settings/language_picker_model.cpp settings/language_picker_model.h
  settings/language_section_model.cpp settings/language_section_model.h
  settings/password_section_model.cpp settings/password_section_model.h
  settings/port_discovery_dialog_model.cpp settings/port_discovery_dialog_model.h
  settings/port_discovery_form.cpp settings/port_discovery_form.h
  settings/settings_dialogs.cpp settings/settings_dialogs.h
  settings/settings_links.cpp settings/settings_links.h
  settings/settings_page_model.cpp settings/settings_page_model.h
  settings/theme_mode_choice.cpp settings/theme_mode_choice.h
  settings/upload_options_model.cpp settings/upload_options_model.h
)
# The page restarts the server and discovery and writes the login start.
target_link_libraries(pelmora_ui PUBLIC pelmora_transfer pelmora_discovery pelmora_platform)
list(APPEND ui_qml_files
  settings/AccentColorDialog.qml
  settings/DialogField.qml
  settings/FirewallOutcomeDialog.qml
  settings/LanguageEntry.qml
  settings/LanguageOption.qml
  settings/LanguagePicker.qml
  settings/LanguageSection.qml
  settings/PasswordSection.qml
  settings/PortDiscoveryDialog.qml
  settings/SettingsPage.qml
  settings/SettingsSection.qml
  settings/ThemeModeChoice.qml
  settings/UploadOptionsSection.qml
)
