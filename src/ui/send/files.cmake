# The send tab: its view models, the device cards and the progress they show, the
# selected files, and the send side's questions.
list(APPEND ui_qml_files
  send/DeviceCard.qml
  send/DevicePlaceholderCard.qml
  send/DeviceTile.qml
  send/DeviceTypeFilter.qml
  send/PasswordPromptDialog.qml
  send/PlaceholderBar.qml
  send/ScanButton.qml
  send/SelectedFilesFooter.qml
  send/SelectedFilesHeader.qml
  send/SelectedFilesView.qml
  send/SendTab.qml
  send/TransferProgressBar.qml
  send/TransferProgressView.qml
  send/UploadFileGrid.qml
  send/UploadFileList.qml
  send/UploadFileThumbnail.qml
  send/UploadSummarySheet.qml
)
list(APPEND ui_sources
  send/device_tile_list_model.cpp send/device_tile_list_model.h
  send/duration_text.cpp send/duration_text.h
  send/leading_rows_model.cpp send/leading_rows_model.h
  send/progress_arc.cpp send/progress_arc.h
  send/selected_files_layout.cpp send/selected_files_layout.h
  send/selected_files_model.cpp send/selected_files_model.h
  send/send_page.cpp send/send_page.h
  send/send_prompts_ui.cpp send/send_prompts_ui.h
  send/send_tab_model.cpp send/send_tab_model.h
  send/send_texts.cpp send/send_texts.h
  send/tile_progress.cpp send/tile_progress.h
)
