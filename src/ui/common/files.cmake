# The theme, glyphs, texts, the components every room builds on, and the one
# navigator and messenger with the helpers every room opens its views through.
list(APPEND ui_qml_files
  common/AppButton.qml
  common/AppCard.qml
  common/AppCheckBox.qml
  common/AppDialog.qml
  common/AppProgressBar.qml
  common/AppSnackBar.qml
  common/AppSwitch.qml
  common/AppTextField.qml
  common/AppToolTip.qml
  common/BackgroundFill.qml
  common/BottomActionButton.qml
  common/BrokenImageIcon.qml
  common/ButtonHint.qml
  common/CloseIconButton.qml
  common/ConfirmDialog.qml
  common/ConfirmPromptDialog.qml
  common/FileCard.qml
  common/FileGridCell.qml
  common/FileImage.qml
  common/FileThumbnail.qml
  common/GlyphLabel.qml
  common/GradientBackdrop.qml
  common/IconButton.qml
  common/ListTile.qml
  common/MaxWidthContainer.qml
  common/OptionTile.qml
  common/OverwritePromptDialog.qml
  common/PeerLabel.qml
  common/PlainLabel.qml
  common/SettingsHintText.qml
  common/TabularLabel.qml
  common/SettingsSwitchTile.qml
  common/TextInputDialog.qml
  common/UnreadBadgeIcon.qml
  common/UploadSessionSheet.qml
)
list(APPEND ui_sources
  common/backdrop_painter.cpp common/backdrop_painter.h
  common/color_scheme.cpp common/color_scheme.h
  common/detached_task.cpp common/detached_task.h
  common/device_type_glyph.cpp common/device_type_glyph.h
  common/display_text.cpp common/display_text.h
  common/notice_text.cpp common/notice_text.h
  common/elevation_shadow.cpp common/elevation_shadow.h
  common/file_labels.cpp common/file_labels.h
  common/file_size_text.cpp common/file_size_text.h
  common/file_views.cpp common/file_views.h
  common/frame_throttle.cpp common/frame_throttle.h
  common/glyph.cpp common/glyph.h
  common/hct.cpp common/hct.h
  common/history_entry_subtitle.cpp common/history_entry_subtitle.h
  common/image_cache.cpp common/image_cache.h
  common/image_decode_cost.cpp common/image_decode_cost.h
  common/keyed_list_model.h
  common/page_spacing.cpp common/page_spacing.h
  common/portal_appearance_setting.cpp common/portal_appearance_setting.h
  common/portal_accent_color.cpp common/portal_accent_color.h
  common/portal_color_scheme.cpp common/portal_color_scheme.h
  common/route_list_model.cpp common/route_list_model.h
  common/responsive_layout.cpp common/responsive_layout.h
  common/screen_gradient.cpp common/screen_gradient.h
  common/short_date_time_format.cpp common/short_date_time_format.h
  common/system_color_scheme.h
  common/text_style.h
  common/theme.cpp common/theme.h
  common/thumbnail_provider.cpp common/thumbnail_provider.h
  common/transfer_session_watch.cpp common/transfer_session_watch.h
  common/ui_host.cpp common/ui_host.h
  common/user_prompts.cpp common/user_prompts.h
  common/view_helpers.cpp common/view_helpers.h
  common/view_url.cpp common/view_url.h
)
