#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace pelmora {

// The inbox's selection mode: which entries are chosen, in the order they were chosen,
// and the two counts the selection bar shows. The counts follow the selection only while
// the mode is on, so the bar keeps its numbers while it fades out.
class InboxSelection : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The inbox model owns its selection")
  Q_PROPERTY(bool active READ active NOTIFY activeChanged FINAL)
  Q_PROPERTY(QStringList selectedIds READ selectedIds NOTIFY selectedIdsChanged FINAL)
  Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectedIdsChanged FINAL)
  Q_PROPERTY(int shownSelectedCount READ shownSelectedCount NOTIFY shownCountsChanged FINAL)
  Q_PROPERTY(int shownTotalCount READ shownTotalCount NOTIFY shownCountsChanged FINAL)
  Q_PROPERTY(bool canSelectAll READ canSelectAll NOTIFY shownCountsChanged FINAL)

 public:
  explicit InboxSelection(QObject* parent = nullptr);

  bool active() const { return active_; }
  const QStringList& selectedIds() const { return ids_; }
  int selectedCount() const { return static_cast<int>(ids_.size()); }
  int shownSelectedCount() const { return shownSelected_; }
  int shownTotalCount() const { return shownTotal_; }
  bool canSelectAll() const { return shownSelected_ < shownTotal_; }
  Q_INVOKABLE bool isSelected(const QString& id) const { return ids_.contains(id); }

  // The entries the views show, in list order, asked for by select all and invert.
  void setShownIds(std::function<QStringList()> shownIds) { shownIds_ = std::move(shownIds); }
  // The views changed: they show `count` entries, and those with `goneIds` left them.
  // The counts follow while the mode is on.
  void shownChanged(int count, const QStringList& goneIds = {});
  // A selected entry that is no longer shown: the mode ends (the caller does this after
  // the change has been drawn).
  bool holdsHiddenIds() const { return active_ && !hidden_.isEmpty(); }

  // Starts the mode with nothing chosen, or with `firstId` alone.
  Q_INVOKABLE void enter(const QString& firstId = QString());
  Q_INVOKABLE void exit();
  // Tap: takes the entry out (ending the mode when none is left) or adds it.
  Q_INVOKABLE void toggle(const QString& id);
  // Long press, or drag start in the mode: adds the entry when it is not chosen yet.
  Q_INVOKABLE void add(const QString& id);
  Q_INVOKABLE void selectAll();
  // The shown entries not chosen, in list order; none left ends the mode.
  Q_INVOKABLE void invert();

 signals:
  void activeChanged(bool active);
  void selectedIdsChanged();
  void shownCountsChanged();
  // The mode began: the visible snack bar goes.
  void entered();

 private:
  void change(bool active, QStringList ids);
  void refreshShownCounts();

  bool active_ = false;
  QStringList ids_;
  QSet<QString> hidden_;  // selected and no longer shown
  std::function<QStringList()> shownIds_;
  int shownCount_ = 0;
  int shownSelected_ = 0;
  int shownTotal_ = 0;
};

}  // namespace pelmora
