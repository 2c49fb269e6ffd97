# The inbox tab: device chips, entries, selection, saving and sharing received files.
list(APPEND ui_qml_files
  inbox/DeviceFilterChip.qml
  inbox/InboxChipRow.qml
  inbox/InboxEntryActions.qml
  inbox/InboxEntryDrag.qml
  inbox/InboxGridEntry.qml
  inbox/InboxGridSlot.qml
  inbox/InboxListEntry.qml
  inbox/InboxMenu.qml
  inbox/InboxMenuItem.qml
  inbox/InboxPageHeader.qml
  inbox/InboxReceiveCardView.qml
  inbox/InboxSelectionBar.qml
  inbox/InboxTab.qml
  inbox/MenuSeparatorLine.qml
  inbox/UnreadDot.qml
)
list(APPEND ui_sources
  inbox/inbox_entry_lookup.cpp inbox/inbox_entry_lookup.h
  inbox/inbox_grid.cpp inbox/inbox_grid.h
  inbox/inbox_grid_rows.cpp inbox/inbox_grid_rows.h
  inbox/inbox_groups.cpp inbox/inbox_groups.h
  inbox/inbox_list_models.cpp inbox/inbox_list_models.h
  inbox/inbox_model.cpp inbox/inbox_model.h
  inbox/inbox_notice.h
  inbox/inbox_prompts.h
  inbox/inbox_prompts_ui.cpp inbox/inbox_prompts_ui.h
  inbox/inbox_receive_card.cpp inbox/inbox_receive_card.h
  inbox/inbox_saver.cpp inbox/inbox_saver.h
  inbox/inbox_selection.cpp inbox/inbox_selection.h
  inbox/receive_prompts_ui.cpp inbox/receive_prompts_ui.h
  inbox/safe_file_copy.cpp inbox/safe_file_copy.h
)
