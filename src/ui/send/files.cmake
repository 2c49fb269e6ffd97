# The send tab: its view models, the device cards and the progress they show.
list(APPEND ui_qml_files
  send/DeviceCard.qml
  send/DevicePlaceholderCard.qml
  send/PlaceholderBar.qml
  send/ScanButton.qml
  send/TransferProgressBar.qml
  send/TransferProgressView.qml
)
list(APPEND ui_sources
  send/device_tile_list_model.cpp send/device_tile_list_model.h
  send/duration_text.cpp send/duration_text.h
  send/progress_arc.cpp send/progress_arc.h
  send/selected_files_layout.cpp send/selected_files_layout.h
  send/selected_files_model.cpp send/selected_files_model.h
  send/send_page.cpp send/send_page.h
  send/send_tab_model.cpp send/send_tab_model.h
  send/tile_progress.cpp send/tile_progress.h
)
