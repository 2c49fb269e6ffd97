# The application root and the home page with its navigation, drop region and the
# tabs' places.
list(APPEND ui_qml_files
  home/AppRoot.qml
  home/DropOverlay.qml
  home/FloatingActionButton.qml
  home/HomeAppBar.qml
  home/HomeBottomBar.qml
  home/HomeNavigationList.qml
  home/HomeNavigationRail.qml
  home/HomePage.qml
  home/NavigationDestination.qml
  home/NavigationDivider.qml
  home/RouteView.qml
  home/TabPlaceholder.qml
)
list(APPEND ui_sources
  home/drop_rules.cpp home/drop_rules.h
  home/dropped_files.cpp home/dropped_files.h
  home/home_destination_list.cpp home/home_destination_list.h
  home/home_page_model.cpp home/home_page_model.h
  home/home_tab.h
  home/tab_models.h
)
