# The devices tab, the paired-device and add-device dialogs and the pairing request page.
list(APPEND ui_qml_files
  devices/AddDeviceDialog.qml
  devices/AnswerButton.qml
  devices/DevicesTab.qml
  devices/FavoriteDeviceDialog.qml
  devices/NearbyDeviceList.qml
  devices/PairedDevicesListHeader.qml
  devices/PairingRequestPage.qml
  devices/ReorderableItemList.qml
  devices/ReorderableRow.qml
)
list(APPEND ui_sources
  devices/add_device_model.cpp devices/add_device_model.h
  devices/device_address.cpp devices/device_address.h
  devices/devices_tab_model.cpp devices/devices_tab_model.h
  devices/favorite_device_editor.cpp devices/favorite_device_editor.h
  devices/nearby_device_list_model.cpp devices/nearby_device_list_model.h
  devices/pairing_request_model.cpp devices/pairing_request_model.h
  devices/reorder_drag.cpp devices/reorder_drag.h
)
# Probing and pairing are discovery's and the transfer engine's.
target_link_libraries(pelmora_ui PUBLIC pelmora_discovery pelmora_transfer)
